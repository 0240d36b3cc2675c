// text/vector_mask.h: a mask for the vector loops that read units sixteen
// bytes at a time and keep only those before a stop, and the units of a line
// as bytes for the loops that seek ASCII units in them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// A mask that keeps the first `bytes` bytes (0 to 16) of a vector and clears the rest.
inline __m128i first_bytes(unsigned bytes) {
    alignas(16) static constexpr unsigned char keep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 - bytes));
}

// The sixteen units at p (low byte first) as sixteen bytes. The signed
// saturation keeps the units from 0 to 7F and FFFF as they are (FFFF as FF)
// and takes every other unit to 7F or to 80 to FE, so a byte equals one of
// the ASCII units, 00 or FF exactly when its unit is that unit, the
// terminator or FFFF.
inline __m128i units_as_bytes(const unsigned char* p) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    return _mm_packs_epi16(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
}
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

// The same of the 32 units at p, with the wider vector unit. The pack works
// on each half of the two vectors alone: its 64-bit quarters come as units
// 0-7, 16-23, 8-15, 24-31 and are put in order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i units_as_bytes_wide(const unsigned char* p) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p);
    return _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_loadu_si256(q), _mm256_loadu_si256(q + 1)), 0xD8);
}
#endif
