// text/vector_mask.h: a mask for the vector loops that read units sixteen
// bytes at a time and keep only those before a stop.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// A mask that keeps the first `bytes` bytes (0 to 16) of a vector and clears the rest.
inline __m128i first_bytes(unsigned bytes) {
    alignas(16) static constexpr unsigned char keep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 - bytes));
}
#endif
