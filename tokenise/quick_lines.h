// tokenise/quick_lines.h: the token/tag lines that verticalising writes,
// told by a lighter scan than the token reader's.
//
// Nearly every line of a verticalised text is short and has one of two
// shapes: a word form and a user code, then no tag or a single tag. A line of
// at most 32 units with at most one tag, and no blank, CR or "/" in its user
// code or tag, is told from bit masks of its units; every other line is left
// to the token reader.
// The lines told, and where their fields lie, are exactly the reader's.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KEL_QUICK_WIDE 1
#endif

#include "corpus/token.h"
#include "text/vector_mask.h"

// Reads the next line in place as read_token_lines(line, 1, in) does: true
// when it was read (the next line is a plain line that lies whole in the
// stream's buffer).
bool read_quick_line(token_line* line, stream in);

// The quick scan of the line that begins with the "s" at bytes, where 64
// bytes may be read: its units, with its fields noted in *line (all but bytes
// and after), or 0 when it leaves the line to the reader. wide asks for the
// wider vector pass where the processor has it. For tests that compare the
// scan with the reader.
unsigned quick_scan_line(const unsigned char* bytes, token_line* line, bool wide);

// Whether the processor has the wider vector pass.
bool quick_wide_pass();

namespace quick_detail {

inline constexpr unsigned window_units = 32;  // units of a line's masks
inline constexpr std::ptrdiff_t window_bytes = 2 * window_units;

// Bit i stands for unit i of the window.
struct masks {
    std::uint32_t blanks, tabs, lfs;
    std::uint32_t stops;  // CR or "/": with a blank, what ends a tag
    std::uint32_t odd;    // the terminator or FFFF
    std::uint32_t wild;   // "#" or "*"
};

// Where a line told lies: units 0 when it is left to the reader.
struct told {
    unsigned units, form_at, form_units, tags_at, tag_units;
    bool wild;  // the word form holds "#" or "*"
};

#if defined(__SSE2__)
// The masks of 16 units at p, 16 bits each, from the units as bytes.
// Without `all`, only blanks, TABs, odd and wild are filled (the others are 0).
template <bool all = true>
[[gnu::always_inline]] inline masks masks_16(const unsigned char* p) {
    const __m128i v = units_as_bytes(p);
    auto bits = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
    auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const std::uint32_t odd = bits(_mm_or_si128(is(0), is(-1))), wild = bits(_mm_or_si128(is('#'), is('*')));
    if constexpr (!all) return {bits(is(' ')), bits(is('\t')), 0, 0, odd, wild};
    return {bits(is(' ')), bits(is('\t')), bits(is('\n')), bits(_mm_or_si128(is('\r'), is('/'))), odd, wild};
}
template <bool all = true>
[[gnu::always_inline]] inline masks masks_narrow(const unsigned char* p) {
    const masks low = masks_16<all>(p), high = masks_16<all>(p + 32);
    return {low.blanks | high.blanks << 16, low.tabs | high.tabs << 16, low.lfs | high.lfs << 16,
            low.stops | high.stops << 16, low.odd | high.odd << 16, low.wild | high.wild << 16};
}
#else
template <bool all = true>
inline masks masks_narrow(const unsigned char* p) {
    masks m{0, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < window_units; ++i) {
        const unit c = unit_at(p + 2 * i);
        const std::uint32_t bit = std::uint32_t{1} << i;
        if (c == u' ') m.blanks |= bit;
        if (c == u'\t') m.tabs |= bit;
        if (c == u'\n') m.lfs |= bit;
        if (c == u'\r' || c == u'/') m.stops |= bit;
        if (c == 0 || c == 0xFFFF) m.odd |= bit;
        if (c == u'#' || c == u'*') m.wild |= bit;
    }
    return m;
}
#endif

#if defined(KEL_QUICK_WIDE)
// The same 32 units at a time with the wider vector unit.
template <bool all = true>
[[gnu::target("avx2"), gnu::always_inline]] inline masks masks_wide(const unsigned char* p) {
    const __m256i v = units_as_bytes_wide(p);
    auto bits = [](__m256i m) __attribute__((target("avx2"))) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
    };
    auto is = [&v](char c) __attribute__((target("avx2"))) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); };
    const std::uint32_t odd = bits(_mm256_or_si256(is(0), is(-1))), wild = bits(_mm256_or_si256(is('#'), is('*')));
    if constexpr (!all) return {bits(is(' ')), bits(is('\t')), 0, 0, odd, wild};
    return {bits(is(' ')), bits(is('\t')), bits(is('\n')), bits(_mm256_or_si256(is('\r'), is('/'))), odd, wild};
}
#endif

// Tells the line from its "s" at p by its masks m. A plain line, as the
// reader reads it: "s", up to 7 units and a blank, "w", up to 7 units and a
// blank, the word form up to a TAB, up to 3 units and a blank, then no tag or
// one tag of 1 to 9 units, then CR LF; no unit of it the terminator or FFFF.
// Each field ends at the first blank (the word form at the first TAB) after
// the field before it, so the first LF ends such a line when every field
// ends before its CR. Told here are the lines whose user code and tag hold
// no blank, CR or "/": after the TAB, the first two of those are the blank
// after the user code and the CR. The tests are gathered without a branch:
// which lines pass is as good as random to the processor.
[[gnu::always_inline]] inline told tell(const masks& m, const unsigned char* p) {
    auto at = [p](unsigned i) { return unit_at(p + 2 * i); };
    // Every mask has stops past the window, so that each search finds one.
    constexpr std::uint64_t past = ~std::uint64_t{0} << window_units;
    auto next = [](std::uint64_t mask, unsigned from) {
        return from + static_cast<unsigned>(__builtin_ctzll(mask >> from));
    };
    const std::uint64_t blanks = m.blanks | past, ends = blanks | m.stops;
    const unsigned lf = static_cast<unsigned>(__builtin_ctzll(m.lfs | past));  // at least 1: unit 0 is the "s"
    const unsigned cr = lf - 1;
    const unsigned s_end = static_cast<unsigned>(__builtin_ctzll(blanks));
    const unsigned w_end = next(blanks, s_end + 1);
    const unsigned f_end = next(m.tabs | past, w_end + 1);
    const unsigned u_end = next(ends, f_end + 1);
    const unsigned tag_units = cr - (u_end + 1);
    bool bad = lf >= window_units;
    bad |= (m.odd & ((std::uint64_t{2} << lf) - 1)) != 0;
    bad |= at(cr) != u'\r';
    bad |= s_end > sentence_no_width;
    bad |= at((s_end & 15) + 1) != u'w';  // (a place within the window when s_end is too great anyway)
    bad |= w_end - (s_end + 2) > word_no_width - 1;
    bad |= u_end - (f_end + 1) > user_code_width - 1 || at(u_end & 31) != u' ';
    bad |= tag_units > tag_width - 1;
    bad |= next(ends, u_end + 1) != cr;
    if (bad) return {0, 0, 0, 0, 0, false};
    const unsigned form_units = f_end - (w_end + 1);
    const bool wild = (m.wild >> (w_end + 1) & ((std::uint64_t{1} << form_units) - 1)) != 0;
    return {lf + 1, w_end + 1, form_units, u_end + 1, tag_units, wild};
}

// The vector unit's ways of comparing a line's units with those of a shape.
// A policy gives the masks of the 32 units at p (without `all`, only blanks,
// TABs, odd and wild) and the 32 bytes at p that equal those at q (a bit for each
// byte).
struct narrow_units {
    template <bool all>
    [[gnu::always_inline]] static masks masks_of(const unsigned char* p) { return masks_narrow<all>(p); }
    [[gnu::always_inline]] static std::uint32_t same_bytes(const unsigned char* p, const unsigned char* q) {
#if defined(__SSE2__)
        auto eq = [](const unsigned char* a, const unsigned char* b) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            return static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i*>(b)))));
        };
        return eq(p, q) | eq(p + 16, q + 16) << 16;
#else
        std::uint32_t same = 0;
        for (unsigned i = 0; i < 32; ++i) same |= static_cast<std::uint32_t>(p[i] == q[i]) << i;
        return same;
#endif
    }
};
#if defined(KEL_QUICK_WIDE)
struct wide_units {
    template <bool all>
    [[gnu::target("avx2")]] static masks masks_of(const unsigned char* p) { return masks_wide<all>(p); }
    [[gnu::target("avx2")]] static std::uint32_t same_bytes(const unsigned char* p, const unsigned char* q) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(q)))));
    }
};
#endif

// The bytes from a line's start that shapes::tell_line may read.
inline constexpr std::ptrdiff_t shape_bytes = 128;

// The shapes of the last lines told, so that a line of the same shape is told
// with fewer tests: a shape is the place of the two blanks that end the
// numbers, and the units from the TAB after the word form through the LF.
// A line whose blanks up to the second are those of a shape and whose units
// from its first TAB after them are that shape's has the fields of the line
// that the shape was taken from, where its word form holds neither the
// terminator nor FFFF (so that, as there, its TAB ends it). Any other line is
// told by tell() alone, and its shape kept in place of one of the two.
class shapes {
public:
    // As tell(masks, p), where shape_bytes bytes may be read at p.
    template <class Units>
    [[gnu::always_inline]] told tell_line(const unsigned char* p) {
        const masks m = Units::template masks_of<false>(p);
        constexpr std::uint64_t past = ~std::uint64_t{0} << window_units;
        const unsigned f_end = form_at_ + static_cast<unsigned>(__builtin_ctzll((m.tabs | past) >> form_at_));
        const unsigned char* tail_at = p + 2 * f_end;
        bool bad = (m.blanks & head_mask_) != head_blanks_;
        bad |= unit_at(p + 2 * s_end_ + 2) != u'w';
        // (A line with a wildcard before its TAB is told by tell() alone.)
        bad |= ((m.odd | m.wild) & ((std::uint64_t{1} << f_end) - 1)) != 0;
        bad |= f_end >= window_units;
        if (!bad) {
            for (unsigned k = 0; k < 2; ++k) {
                const tail& t = tails_[k];
                if ((Units::same_bytes(tail_at, t.units) & t.mask) == t.mask)
                    return {f_end + t.count, form_at_, f_end - form_at_, f_end + t.tags_at, t.tag_units, false};
            }
        }
        const masks all = Units::template masks_of<true>(p);
        const told l = tell(all, p);
        if (l.units != 0) keep(all, p, l);
        return l;
    }

private:
    struct alignas(32) tail {
        unsigned char units[32] = {};  // from the TAB through the LF, low byte first
        // A bit for each byte of them. No shape yet: the first unit, which no
        // TAB meets.
        std::uint32_t mask = 3;
        unsigned count = 0, tags_at = 0, tag_units = 0;  // units of them; the tag's place from the TAB, and units
    };
    void keep(const masks& m, const unsigned char* p, const told& l) {
        const unsigned s_end = static_cast<unsigned>(__builtin_ctz(m.blanks)), w_end = l.form_at - 1;
        s_end_ = s_end;
        form_at_ = l.form_at;
        head_mask_ = (std::uint64_t{2} << w_end) - 1;
        head_blanks_ = std::uint64_t{1} << s_end | std::uint64_t{1} << w_end;
        tail& t = tails_[next_tail_];
        next_tail_ ^= 1;
        const unsigned f_end = l.form_at + l.form_units;
        t.count = l.units - f_end;
        std::memcpy(t.units, p + 2 * f_end, sizeof t.units);
        t.mask = static_cast<std::uint32_t>((std::uint64_t{1} << (2 * t.count)) - 1);
        t.tags_at = l.tags_at - f_end;
        t.tag_units = l.tag_units;
    }

    // The head of a line: its blanks up to the second, in the bits of head_mask_.
    unsigned s_end_ = 0, form_at_ = 0;
    std::uint64_t head_mask_ = 1, head_blanks_ = 1;  // none yet: unit 0, the "s", is no blank
    tail tails_[2];
    unsigned next_tail_ = 0;
};
static_assert(2 * (window_units + 1 + 16) <= shape_bytes, "a shape's units lie within the bytes read");

}  // namespace quick_detail
