// markov/line_tags.h: the tags of a token line read in place.
//
// A line read in place is plain (see corpus/token.h): after its word form
// come a TAB, the user code, a blank, then the tags with one blank between
// two, each with an optional "/" and 1 to 3 digits, then CR LF. The reader
// tells where the tags begin, so they are split at blanks from there,
// without any of the checks that the reader has already made.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corpus/token.h"
#include "corpus/units.h"
#include "platform/stream.h"

// Units of a line read in place up to and including the TAB after its word form.
inline unsigned line_prefix_units(const token_line& line) { return line.form_at + line.form_units + 1; }

// The tags of a token line, one after another, in a copy of the line after
// whose end a name's room (20 bytes) can be read.
class line_tags {
public:
    // From the first tag at `first` (or the CR that ends the line).
    explicit line_tags(const unsigned char* first) : p_(first) {}
    // The next tag: where its units lie, how many and its probability (0 for
    // none). false after the last one.
    bool next(const unsigned char*& tag, unsigned& units, std::uint8_t& prob) {
        if (unit_at(p_) == u'\r') return false;
        tag = p_;
        if (!end_within_eight()) {
            // Blank, "/" and CR all lie below "0", where few units of a tag do.
            for (unit c = unit_at(p_); c > u'/' || (c != u' ' && c != u'/' && c != u'\r'); c = unit_at(p_)) p_ += 2;
        }
        units = static_cast<unsigned>(p_ - tag) / 2;
        prob = probability_at(p_);
        if (unit_at(p_) == u' ') p_ += 2;
        return true;
    }

    // The probability written at p, right after a tag (0 when there is no
    // "/"); p is left after it.
    // A line read in place writes 1 to 3 digits; more are read all the same.
    static std::uint8_t probability_at(const unsigned char*& p) {
        if (unit_at(p) != u'/') return 0;
        unsigned value = unit_at(p + 2) - unsigned{u'0'};
        p += 4;
        for (unit c; is_ascii_digit(c = unit_at(p)); p += 2) value = value * 10 + (c - u'0');
        return static_cast<std::uint8_t>(value);
    }

private:
    // Looks at the first eight units of a tag together: true with p_ at the
    // blank, "/" or CR that ends it among them, else false with p_ where the
    // search goes on.
    bool end_within_eight() {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u' ')), _mm_cmpeq_epi16(v, _mm_set1_epi16(u'/'))),
            _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\r')));
        if (const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop))) {
            p_ += __builtin_ctz(stops);  // both bytes of a unit that stops are marked: an even count
            return true;
        }
        p_ += 16;
#endif
        return false;
    }

    const unsigned char* p_;  // the next tag, or the CR that ends the line
};

// Where the first tag of a line read in place begins (at its CR when it has none).
inline const unsigned char* first_tag_of(const token_line& line) { return line.bytes + 2 * std::size_t{line.tags_at}; }

// Whether a tag of `units` units at `tag` is exactly "NULL".
inline bool units_are_null(const unsigned char* tag, unsigned units) {
    return units == 4 && unit_at(tag) == u'N' && unit_at(tag + 2) == u'U' && unit_at(tag + 4) == u'L' &&
           unit_at(tag + 6) == u'L';
}
