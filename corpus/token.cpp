// corpus/token.cpp: the token record, its reader and its writer.
//
// load_token reads unit by unit and looks back at most one unit; lines it
// passes over are skipped without being kept, whatever their length. A token
// line that lies whole in the stream's buffer is read there, and a plain one
// (below) in a single pass without any look back.
// write_token assembles a whole line and writes it with one call.
#include "corpus/token.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "corpus/units.h"
#include "platform/process.h"
#include "text/charclass.h"
#include "text/vector_mask.h"
#include "text/messages.h"

namespace {
// The C library's memset, reached through a pointer the compiler cannot see
// through: it neither turns malloc and memset back into calloc (which takes
// the allocator's slow path for every one of the many small blocks a run makes
// and frees) nor inlines the fill as a string instruction, which costs several
// times the library's vector fill on a record of this size.
void* (*volatile fill_bytes)(void*, int, std::size_t) = std::memset;
}  // namespace

token* new_token() {
    void* block = std::malloc(sizeof(token));
    if (!block) {
        err_memory();
        fatal_stop();
    }
    fill_bytes(block, 0, sizeof(token));
    return static_cast<token*>(block);
}

token* copy_token(const token* t) {
    token* c = new_token();
    std::memcpy(c, t, sizeof(token));
    return c;
}

void clear_token_tags(token* t) {
    std::memset(t->tags, 0, sizeof t->tags);
    std::memset(t->probs, 0, sizeof t->probs);
}

int token_has_tag(const token* t, const unit* tag) {
    for (int i = 0; i < tag_slots; ++i)
        if (ustrsame(t->tags[i], tag)) return 1;
    return 0;
}

namespace {

[[noreturn]] void rewind_failed() {
    err_printf("File rewind error in load_token, program aborts!");
    fatal_stop();
}

// The units of a token line come from the stream's buffer (buffered_units)
// or, where the buffer ends inside the line, from the stream itself; there a
// refused step back ends the program.
struct from_stream : stream_units {
    void unget() {
        if (!stream_units::unget()) rewind_failed();
    }
};

// Reads a number field ("s" or "w" part) of `width` units ended by a blank.
// When no blank comes within `width` units the last one read is lost. Gives 1
// at the end of the file.
template <class Units>
int read_number_field(unit* field, int width, Units& in) {
    for (int i = 0; i < width; ++i) {
        unit c = in.get();
        if (c == end_of_file_unit) return 1;
        if (c == u' ') {
            field[i] = 0;
            break;
        }
        field[i] = c;
    }
    field[width - 1] = 0;
    return 0;
}

// Reads one probability after "/"; see load_token. Gives 1 when the tag list
// ends (end of the file or CR after the value), else 0.
template <class Units>
int read_probability(std::uint8_t& prob, Units& in) {
    unit d1 = in.get();
    if (d1 == end_of_file_unit) return 1;
    unit d2 = in.get();
    if (d2 == end_of_file_unit) return 1;
    unsigned value;
    if (is_uspace(d2)) {
        in.unget();
        value = static_cast<unsigned>(d1 - 48);
    } else {
        value = static_cast<unsigned>((d1 - 48) * 10 + (d2 - 48));
    }
    unit after = in.get();
    // A third digit belongs to the value (100 to 255 are written in full), so
    // such a value reads back whole instead of breaking the tag list.
    if (is_ascii_digit(d1) && is_ascii_digit(d2) && is_ascii_digit(after)) {
        value = value * 10 + (after - 48);
        after = in.get();
    }
    prob = static_cast<std::uint8_t>(value);
    return after == u'\r' || after == end_of_file_unit;
}

// Reads the rest of a token/tag line after its "s" into the empty record t.
// Gives false when it is no token/tag line.
template <class Units>
bool read_token_line(token* t, Units& in) {
    // Sentence number, "w", word number.
    if (read_number_field(t->sentence_no, sentence_no_width, in) != 0 || in.get() != u'w' ||
        read_number_field(t->word_no, word_no_width, in) != 0)
        return false;
    // Word form up to TAB. An over-long one keeps its first 99 units and the
    // rest is passed over up to the TAB, or up to the CR that ends the line,
    // which then holds no user code and no tags. The end-of-file unit ends a
    // field, and reading goes on with the next one (at the real end of the
    // file that next one meets the end too).
    bool list_ended = false;
    for (int i = 0;; ++i) {
        unit c = in.get();
        if (c == u'\t' || c == end_of_file_unit) break;
        if (i < wordform_width - 1) {
            t->wordform[i] = c;
        } else if (c == u'\r') {
            list_ended = true;
            break;
        }
    }
    // User code up to a blank.
    for (int i = 0; i < user_code_width && !list_ended; ++i) {
        unit c = in.get();
        if (c == u' ' || c == end_of_file_unit) {
            t->user_code[i] = 0;
            break;
        }
        t->user_code[i] = c;
    }
    t->user_code[user_code_width - 1] = 0;
    // Tags; each ends at a blank, CR, "/" or the end of the file. An
    // over-long tag keeps its first 9 units and the rest of it is passed over.
    for (int slot = 0; slot < tag_slots && !list_ended; ++slot) {
        unit* tag = t->tags[slot];
        for (int i = 0;; ++i) {
            unit c = in.get();
            if (c == u' ') break;
            if (c == u'\r' || c == end_of_file_unit) {
                list_ended = true;
                break;
            }
            if (c == u'/') {
                if (read_probability(t->probs[slot], in) != 0) list_ended = true;
                break;
            }
            if (i < tag_width - 1) tag[i] = c;
        }
    }
    // The rest of the line through its LF.
    for (;;) {
        unit c = in.get();
        if (c == u'\n' || c == end_of_file_unit) break;
    }
    return true;
}

// ---- plain lines ----
// A plain line is the line that write_token gives for a record whose fields
// hold neither the terminator nor FFFF and whose tag list has no empty slot:
// "s", up to 7 units, blank, "w", up to 7 units, blank, up to 99 units, TAB,
// up to 3 units, blank, then nothing or 1 to 25 tags of 1 to 9 units with one
// blank between two, each with an optional "/" and a value of 1 to 255 in
// decimal without leading zeros; then CR LF. Read unit by unit, such a line
// gives exactly these fields and ends at its LF; written again, its record
// gives the same units. So it is read in one pass with no look back, and
// comment restoration copies it as it stands.

// A unit that never stands inside a field of a plain line: the terminator
// (the field would end there when written) or FFFF (the reader takes it for
// the end of the file).
inline bool not_plain(unit c) { return static_cast<unit>(c + 1) <= 1; }

// Whether c is one of the units Ends.
template <unit... Ends>
bool is_end(unit c) {
    return ((c == Ends) || ...);
}

// Passes over one field of plain units from q up to the first unit of Ends
// (only units below "0" end a field); with Fill, stores the units to dst,
// which holds at least `most` + 1 units. Gives the place of that unit, or
// null when more than `most` units, a unit that is not plain or the end of
// the units (at end) come first.
template <bool Fill, unit... Ends>
[[gnu::always_inline]] inline const unsigned char* scan_field(const unsigned char* q, const unsigned char* end, int most, unit* dst) {
#if defined(__SSE2__)
    // The fields after the word form are short (at most 9 units), and the
    // first eight units of one are looked at together: a stop is a unit of
    // Ends, the terminator or FFFF, and the first stop decides.
    if (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i bad = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), _mm_cmpeq_epi16(v, _mm_set1_epi16(-1)));
        __m128i field_end = _mm_setzero_si128();
        ((field_end = _mm_or_si128(field_end, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(Ends))))), ...);
        unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(field_end));
        if (unsigned stops = ends | static_cast<unsigned>(_mm_movemask_epi8(bad))) {
            int at = __builtin_ctz(stops);  // bytes before the first stop
            if (at > 2 * most || !(ends >> at & 1)) return nullptr;
            if constexpr (Fill) {
                __m128i kept = _mm_and_si128(v, first_bytes(static_cast<unsigned>(at)));
                if (most >= 7)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), kept);
                else
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), kept);  // a field of 4 units
            }
            return q + at;
        }
        if (most < 8) return nullptr;
        if constexpr (Fill) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        q += 16, dst += 8, most -= 8;
    }
#endif
    // Whole units only: bytes of an odd length end with half a unit.
    const std::ptrdiff_t whole = (end - q) & ~std::ptrdiff_t{1};
    const unsigned char* limit = whole > 2 * most ? q + 2 * most + 2 : q + whole;
    for (; q < limit; q += 2) {
        unit c = unit_at(q);
        if (static_cast<unit>(c - u'0') >= 0xFFFF - u'0') {  // below "0", or FFFF
            if (is_end<Ends...>(c)) return q;
            if (not_plain(c)) return nullptr;
        }
        if constexpr (Fill) *dst++ = c;
    }
    return nullptr;
}

// As scan_field, for the word form, which a TAB ends. Its length varies from
// line to line, so that a loop unit by unit would guess its end wrong on most
// lines; where the vector unit allows, it is searched eight units at a time.
template <bool Fill>
const unsigned char* scan_wordform(const unsigned char* q, const unsigned char* end, unit* dst) {
    int most = wordform_width - 1;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi16(u'\t'), zero = _mm_setzero_si128(), ffff = _mm_set1_epi16(-1);
    // Whole blocks of eight units that lie within the field (99 units: 12
    // blocks and a rest of 3) and within the bytes given.
    for (; most >= 8 && end - q >= 16; q += 16, dst += 8, most -= 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, ffff)));
        if (int stops = _mm_movemask_epi8(stop)) {
            int at = __builtin_ctz(static_cast<unsigned>(stops));  // bytes before the first stop
            if constexpr (Fill)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                                 _mm_and_si128(v, first_bytes(static_cast<unsigned>(at))));
            return unit_at(q + at) == u'\t' ? q + at : nullptr;
        }
        if constexpr (Fill) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    }
#endif
    return scan_field<Fill, u'\t'>(q, end, most, dst);
}

// Scans the head of a plain line, from the unit after its "s" in the bytes
// [p, end) through its word form: gives the place of the TAB after the word
// form, which begins at *form, or null when the bytes do not begin so. With
// Fill, stores the fields into the empty record t (which may then hold part
// of them after a null).
template <bool Fill>
const unsigned char* scan_plain_head(const unsigned char* p, const unsigned char* end, token* t,
                                     const unsigned char** form) {
    const unsigned char* q = scan_field<Fill, u' '>(p, end, sentence_no_width - 1, t->sentence_no);
    if (!q || end - q < 4 || unit_at(q + 2) != u'w') return nullptr;
    q = scan_field<Fill, u' '>(q + 4, end, word_no_width - 1, t->word_no);
    if (!q) return nullptr;
    *form = q + 2;
    return scan_wordform<Fill>(q + 2, end, t->wordform);
}

// What the scan of a line's tail found of its tags: where the first begins
// (the CR when there is none), its length in units and their number.
struct plain_tags {
    const unsigned char* at;
    unsigned first_units, n;
};

// Scans the tail of a plain line, from the unit after the TAB of its word
// form: user code, tags, CR LF. Gives the place after its LF or null, and
// stores as scan_plain_head does; with `found`, notes its tags there.
template <bool Fill>
const unsigned char* scan_plain_tail(const unsigned char* q, const unsigned char* end, token* t,
                                     plain_tags* found = nullptr) {
    q = scan_field<Fill, u' '>(q, end, user_code_width - 1, t->user_code);
    if (!q || end - q < 4) return nullptr;
    q += 2;
    if (found) *found = {q, 0, 0};
    if (unit_at(q) != u'\r') {
        for (int slot = 0;; ++slot) {
            const unsigned char* tag = q;
            q = scan_field<Fill, u' ', u'\r', u'/'>(q, end, tag_width - 1, t->tags[slot]);
            if (!q || q == tag) return nullptr;
            if (found && slot == 0) found->first_units = static_cast<unsigned>(q - tag) / 2;
            unit c = unit_at(q);
            if (c == u'/') {
                // 1 to 255, without leading zeros, then a blank or CR. The
                // bytes may end right after the line (a line scanned again
                // by itself), so every unit read lies before end.
                if (end - q < 6) return nullptr;
                unsigned value = static_cast<unsigned>(unit_at(q + 2) - u'0');
                if (value - 1 > 8) return nullptr;
                q += 4;
                for (int more = 0; more < 2 && end - q >= 2; ++more, q += 2) {
                    unsigned d = static_cast<unsigned>(unit_at(q) - u'0');
                    if (d > 9) break;
                    value = value * 10 + d;
                }
                if (end - q < 2) return nullptr;
                c = unit_at(q);
                if (value > 255 || (c != u' ' && c != u'\r')) return nullptr;
                if constexpr (Fill) t->probs[slot] = static_cast<std::uint8_t>(value);
            }
            if (c == u'\r') {
                if (found) found->n = static_cast<unsigned>(slot) + 1;
                break;
            }
            if (slot == tag_slots - 1) return nullptr;  // the rest of the line after 25 tags is dropped
            q += 2;
        }
    }
    if (end - q < 4 || unit_at(q + 2) != u'\n') return nullptr;
    return q + 4;
}

// ---- a line's first units as bit masks ----
// Bit i of a mask stands for unit i of the line (unit 0 is its "s"). One
// vector pass over the line's first units gives where its blanks, its TABs
// and the units that end a tag (blank, CR, "/") lie, and whether any unit
// there is the terminator or FFFF, which no plain line holds. Each field is
// then found with one bit search instead of unit by unit.
struct line_stops {
    // Blanks, TABs and the ends of a tag; each mask has a bit at `units` too,
    // so that every search within the units looked at finds a stop.
    std::uint64_t blanks = 0, tabs = 0, tag_ends = 0;
    // Every unit but "0" to "9", with a stop at `units` as the others have.
    std::uint64_t non_digits = 0;
    unsigned units = 0;        // the units looked at, at most 63
    bool odd = false;          // one of the units looked at is the terminator or FFFF
};

// Puts the masks of the pass into m with the stops at m.units. The pass
// never sets a bit after m.units (it ends there, or the units after the
// bytes are none of those sought); a real stop at m.units, the last of 64
// units, lies past the units looked at as the stop there does.
inline void put_stops(line_stops& m, std::uint64_t blanks, std::uint64_t tabs, std::uint64_t tag_ends,
                      std::uint64_t digits) {
    const std::uint64_t stop = std::uint64_t{1} << m.units;
    m.blanks = blanks | stop;
    m.tabs = tabs | stop;
    m.tag_ends = tag_ends | stop;
    m.non_digits = ~digits | stop;
}

// The masks of the first `units` units (at most 63) at src, where 128 bytes
// may be read (the vector pass reads them in whole blocks). The pass ends
// with the first 32, 48 or 64 units that hold an LF, where a plain line of
// that length ends.
[[gnu::always_inline]] inline line_stops mask_units(const unsigned char* src, unsigned units) {
    line_stops m;
    std::uint64_t blanks = 0, tabs = 0, tag_ends = 0, digits = 0;
    m.units = units;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  slash = _mm_set1_epi8('/'), lf = _mm_set1_epi8('\n'), ffff = _mm_set1_epi8(-1),
                  zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    // The least and the greatest byte met: 00 and FF stand for the
    // terminator and FFFF.
    __m128i least = _mm_set1_epi8(1), greatest = _mm_setzero_si128();
    // Sixteen units as sixteen bytes, each of which equals one of those
    // sought exactly when its unit does. Gives where the LFs lie.
    auto block = [&](unsigned k) {
        const __m128i v = units_as_bytes(src + 2 * k);
        const __m128i b = _mm_cmpeq_epi8(v, blank);
        const __m128i e = _mm_or_si128(b, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, slash)));
        blanks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(b))} << k;
        tabs |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)))} << k;
        tag_ends |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(e))} << k;
        const __m128i d = _mm_sub_epi8(v, zero);
        const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        digits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(is_digit))} << k;
        least = _mm_min_epu8(least, v);
        greatest = _mm_max_epu8(greatest, v);
        return _mm_cmpeq_epi8(v, lf);
    };
    // Nearly every line is longer than 16 units: the first 32 go together.
    const __m128i lf0 = block(0), lf1 = block(16);
    if (_mm_movemask_epi8(_mm_or_si128(lf0, lf1)) != 0) {
        if (m.units > 32) m.units = 32;
    } else if (_mm_movemask_epi8(block(32)) != 0) {
        if (m.units > 48) m.units = 48;
    } else {
        block(48);
    }
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(least, _mm_setzero_si128()), _mm_cmpeq_epi8(greatest, ffff));
    m.odd = _mm_movemask_epi8(odd) != 0;
#else
    for (unsigned i = 0; i < m.units; ++i) {
        unit c = unit_at(src + 2 * i);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c == u' ') blanks |= bit;
        if (c == u'\t') tabs |= bit;
        if (c == u' ' || c == u'\r' || c == u'/') tag_ends |= bit;
        if (is_ascii_digit(c)) digits |= bit;
        if (not_plain(c)) m.odd = true;
        if (c == u'\n' && i < 48) {
            const unsigned cut = i < 32 ? 32 : 48;
            if (m.units > cut) m.units = cut;
        }
    }
#endif
    put_stops(m, blanks, tabs, tag_ends, digits);
    return m;
}

// The masks of the units from p, those before end and at most 63: where 64
// units lie before end, straight from the bytes, else from a copy filled up
// with units that are none of those sought (0101).
[[gnu::always_inline]] inline line_stops mask_line(const unsigned char* p, const unsigned char* end) {
    const std::size_t bytes = static_cast<std::size_t>(end - p);
    if (bytes >= 128) return mask_units(p, 63);
#if defined(__SSE2__)
    alignas(16) unsigned char copy[128];
    std::memset(copy, 1, sizeof copy);
    std::memcpy(copy, p, bytes);
    return mask_units(copy, static_cast<unsigned>(bytes / 2));
#else
    return mask_units(p, static_cast<unsigned>(bytes / 2));
#endif
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KEL_WIDE_MASKS 1
// The same pass 32 units at a time with the wider vector unit, for the
// processors that have it (lines_pass tells which is used).
struct wide_block {
    std::uint32_t blanks, tabs, tag_ends, digits, lfs;
    std::uint32_t odd;  // the terminator or FFFF (as 00 or FF)
};

// The units the pass seeks, 32 bytes of each. Not constants to the compiler:
// a loop over many lines reads them from memory once, before it, instead of
// their being put together anew for each line.
struct alignas(32) wide_rows {
    unsigned char blank[32], tab[32], cr[32], slash[32], lf[32], zero[32], nine[32];
};
wide_rows sought = [] {
    wide_rows r;
    std::memset(r.blank, ' ', 32);
    std::memset(r.tab, '\t', 32);
    std::memset(r.cr, '\r', 32);
    std::memset(r.slash, '/', 32);
    std::memset(r.lf, '\n', 32);
    std::memset(r.zero, '0', 32);
    std::memset(r.nine, 9, 32);
    return r;
}();

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i row(const unsigned char* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// The rows of sought as the pass takes them: a loop over many lines reads
// them once, before it.
struct wide_sought {
    __m256i blank, tab, cr, slash, lf, zero, nine, ones;
};
[[gnu::target("avx2"), gnu::always_inline]] inline wide_sought sought_rows() {
    return {row(sought.blank), row(sought.tab),  row(sought.cr),   row(sought.slash),
            row(sought.lf),    row(sought.zero), row(sought.nine), _mm256_set1_epi8(-1)};
}

// The masks of 32 units at `at`.
[[gnu::target("avx2"), gnu::always_inline]] inline wide_block mask_32(const unsigned char* at, const wide_sought& r) {
    const __m256i v = units_as_bytes_wide(at);
    const __m256i b = _mm256_cmpeq_epi8(v, r.blank);
    const __m256i cr = _mm256_cmpeq_epi8(v, r.cr), slash = _mm256_cmpeq_epi8(v, r.slash);
    const __m256i e = _mm256_or_si256(b, _mm256_or_si256(cr, slash));
    const __m256i d = _mm256_sub_epi8(v, r.zero);
    const __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(d, r.nine), d);
    const __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_cmpeq_epi8(v, r.ones));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(b)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, r.tab))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(e)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(digits)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, r.lf))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(odd))};
}

// As mask_units; the pass ends with the first 32 or 64 units that hold an LF.
[[gnu::target("avx2"), gnu::always_inline]] inline line_stops mask_units_wide(const unsigned char* src,
                                                                              unsigned units,
                                                                              const wide_sought& r) {
    line_stops m;
    m.units = units;
    const wide_block low = mask_32(src, r);
    std::uint64_t blanks = low.blanks, tabs = low.tabs, tag_ends = low.tag_ends, digits = low.digits;
    std::uint32_t odd = low.odd;
    if (low.lfs != 0) {
        if (m.units > 32) m.units = 32;
    } else {
        const wide_block high = mask_32(src + 64, r);
        odd |= high.odd;
        blanks |= std::uint64_t{high.blanks} << 32;
        tabs |= std::uint64_t{high.tabs} << 32;
        tag_ends |= std::uint64_t{high.tag_ends} << 32;
        digits |= std::uint64_t{high.digits} << 32;
    }
    m.odd = odd != 0;
    put_stops(m, blanks, tabs, tag_ends, digits);
    return m;
}

// As mask_line, through the wider pass.
[[gnu::target("avx2"), gnu::always_inline]] inline line_stops mask_line_wide(const unsigned char* p,
                                                                             const unsigned char* end) {
    const std::size_t bytes = static_cast<std::size_t>(end - p);
    if (bytes >= 128) return mask_units_wide(p, 63, sought_rows());
    alignas(32) unsigned char copy[128];
    std::memset(copy, 1, sizeof copy);
    std::memcpy(copy, p, bytes);
    return mask_units_wide(copy, static_cast<unsigned>(bytes / 2), sought_rows());
}

#define KEL_WIDEST_TARGET "avx2,avx512f,avx512bw,bmi,bmi2"

// The same pass over all 64 units at once with the vector unit of 512 bits,
// whose compares of 16-bit units give the bit masks straight. Its rows are
// those of sought, each byte widened to a unit.
struct widest_sought {
    __m512i blank, tab, cr, slash, lf, zero, nine, ones;
};
[[gnu::target(KEL_WIDEST_TARGET), gnu::always_inline]] inline __m512i widest_row(const unsigned char* bytes) {
    return _mm512_cvtepu8_epi16(row(bytes));
}
[[gnu::target(KEL_WIDEST_TARGET), gnu::always_inline]] inline widest_sought widest_rows() {
    return {widest_row(sought.blank), widest_row(sought.tab),  widest_row(sought.cr),
            widest_row(sought.slash), widest_row(sought.lf),   widest_row(sought.zero),
            widest_row(sought.nine),  _mm512_set1_epi16(-1)};
}

// The 64-bit mask of the units of `low` and then those of `high`.
[[gnu::target(KEL_WIDEST_TARGET), gnu::always_inline]] inline std::uint64_t units_mask(__mmask32 low, __mmask32 high) {
    return _cvtmask64_u64(_mm512_kunpackd(high, low));
}

// As mask_units_wide. Every mask is made of all 64 units first and the
// units after the first 32 are then cleared where those hold an LF: masks
// that waited for the LF's would hold up each line's scan.
[[gnu::target(KEL_WIDEST_TARGET), gnu::always_inline]] inline line_stops mask_units_widest(const unsigned char* src,
                                                                                          unsigned units,
                                                                                          const widest_sought& r) {
    const __m512i low = _mm512_loadu_si512(src), high = _mm512_loadu_si512(src + 64);
    auto equal = [&](const __m512i& sought) __attribute__((target(KEL_WIDEST_TARGET))) {
        return units_mask(_mm512_cmpeq_epi16_mask(low, sought), _mm512_cmpeq_epi16_mask(high, sought));
    };
    const std::uint64_t blanks = equal(r.blank), tabs = equal(r.tab);
    const std::uint64_t tag_ends = blanks | equal(r.cr) | equal(r.slash);
    const std::uint64_t digits = units_mask(_mm512_cmple_epu16_mask(_mm512_sub_epi16(low, r.zero), r.nine),
                                            _mm512_cmple_epu16_mask(_mm512_sub_epi16(high, r.zero), r.nine));
    const std::uint64_t odd =
        equal(r.ones) | units_mask(_mm512_testn_epi16_mask(low, low), _mm512_testn_epi16_mask(high, high));
    line_stops m;
    m.units = units;
    std::uint64_t keep = ~std::uint64_t{0};
    if (_mm512_cmpeq_epi16_mask(low, r.lf) != 0) {
        keep = 0xFFFFFFFF;
        if (m.units > 32) m.units = 32;
    }
    m.odd = (odd & keep) != 0;
    put_stops(m, blanks & keep, tabs & keep, tag_ends & keep, digits & keep);
    return m;
}

// As mask_line, through the widest pass.
[[gnu::target(KEL_WIDEST_TARGET), gnu::always_inline]] inline line_stops mask_line_widest(const unsigned char* p,
                                                                                         const unsigned char* end) {
    const std::size_t bytes = static_cast<std::size_t>(end - p);
    if (bytes >= 128) return mask_units_widest(p, 63, widest_rows());
    alignas(64) unsigned char copy[128];
    std::memset(copy, 1, sizeof copy);
    std::memcpy(copy, p, bytes);
    return mask_units_widest(copy, static_cast<unsigned>(bytes / 2), widest_rows());
}
#endif

// Whether the processor has the wider or the widest pass (and the bit
// instructions that the code built with them uses).
bool has_pass(mask_pass pass) {
#if defined(KEL_WIDE_MASKS)
    __builtin_cpu_init();
    const bool wide =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    switch (pass) {
        case mask_pass::narrow: return true;
        case mask_pass::wide: return wide;
        case mask_pass::widest: return wide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }
    return false;
#else
    return pass == mask_pass::narrow;
#endif
}

// The widest pass the processor has.
mask_pass best_pass() {
    return has_pass(mask_pass::widest) ? mask_pass::widest : has_pass(mask_pass::wide) ? mask_pass::wide
                                                                                         : mask_pass::narrow;
}

// The pass that read_token_lines uses: the widest, unless a test chose another.
mask_pass lines_pass = best_pass();

// The place of the first stop of mask at `from` or after it; from is at most
// the units looked at, where every mask has a stop.
[[gnu::always_inline]] inline unsigned next_stop(std::uint64_t mask, unsigned from) {
    return from + static_cast<unsigned>(__builtin_ctzll(mask >> from));
}

// Puts the `units` units at src into the empty field dst of `width` units,
// where `room` units may be read at src: a short field whose eight units can
// be read goes in one masked store, which leaves the rest of them empty.
template <int width>
[[gnu::always_inline]] inline void put_units(unit* dst, const unsigned char* src, unsigned units, unsigned room) {
#if defined(__SSE2__)
    if constexpr (width >= 8) {
        if (room >= 8 && units <= 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_and_si128(v, first_bytes(2 * units)));
            return;
        }
    } else if constexpr (width == 4) {
        if (room >= 4) {  // a user code: its four units in one masked store
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_and_si128(v, first_bytes(2 * units)));
            return;
        }
    }
#endif
    std::memcpy(dst, src, 2 * std::size_t{units});
}

// Scans a plain line of at most 63 units that begins at p with its "s",
// through its masks m: gives its units, or 0 when that cannot be told from the
// masks (the line is longer, not plain, or ends after the units looked at);
// the scans field by field then decide. Stores as scan_plain_head does, and
// notes in *line where its fields lie (all but line->bytes).
template <bool Fill>
[[gnu::always_inline]] inline unsigned scan_masked_line(const line_stops& m, const unsigned char* p, token* t,
                                                        token_line* line) {
    if (m.odd) return 0;
    const unsigned n = m.units;
    auto at = [p](unsigned i) { return unit_at(p + 2 * i); };
    // Sentence number, "w", word number, word form, user code: each ends at
    // the first blank (the word form at the first TAB), and every place read
    // lies within the units looked at. No unit of them is the terminator or
    // FFFF, and within 63 units the word form never holds more than 99.
    // The two numbers end at the first two blanks after unit 0: the second
    // comes after the "w" that follows the first.
    const std::uint64_t blanks = m.blanks & ~std::uint64_t{1};
    const unsigned s_end = static_cast<unsigned>(__builtin_ctzll(blanks));
    if (s_end > sentence_no_width || s_end + 2 >= n || at(s_end + 1) != u'w') return 0;
    const unsigned w_end = static_cast<unsigned>(__builtin_ctzll(blanks & (blanks - 1)));
    if (w_end - (s_end + 2) > word_no_width - 1 || w_end >= n) return 0;
    const unsigned f_end = next_stop(m.tabs, w_end + 1);
    if (f_end >= n) return 0;
    const unsigned u_end = next_stop(m.blanks, f_end + 1);
    if (u_end - (f_end + 1) > user_code_width - 1 || u_end + 1 >= n) return 0;
    if constexpr (Fill) {
        put_units<sentence_no_width>(t->sentence_no, p + 2, s_end - 1, n - 1);
        put_units<word_no_width>(t->word_no, p + 2 * (s_end + 2), w_end - (s_end + 2), n - (s_end + 2));
        put_units<wordform_width>(t->wordform, p + 2 * (w_end + 1), f_end - (w_end + 1), n - (w_end + 1));
        put_units<user_code_width>(t->user_code, p + 2 * (f_end + 1), u_end - (f_end + 1), n - (f_end + 1));
    }
    unsigned q = u_end + 1;  // the first tag, or the CR
    const unsigned tags_at = q;
    unsigned first_units = 0, n_tags = 0;
    if (at(q) != u'\r') {
        for (int slot = 0;; ++slot) {
            // A tag of 1 to 9 units up to a blank, CR or "/"; the place after
            // that stop is read too, where the line's LF is at the latest.
            const unsigned stop = next_stop(m.tag_ends, q);
            if (stop - q - 1 > tag_width - 2 || stop + 1 >= n) return 0;
            if constexpr (Fill) put_units<tag_width>(t->tags[slot], p + 2 * q, stop - q, n - q);
            if (slot == 0) first_units = stop - q;
            q = stop;
            unit c = at(q);
            if (c == u'/') {
                // 1 to 255, without leading zeros, then a blank or CR: its
                // digits end at the first unit that is none; only one of
                // three digits can pass 255.
                const unsigned v_end = next_stop(m.non_digits, q + 1), digits = v_end - (q + 1);
                if (digits - 1 > 2 || v_end + 1 >= n || at(q + 1) == u'0') return 0;
                const unsigned d0 = at(q + 1) - 48u;
                unsigned value = d0;
                if (Fill || digits == 3) {
                    for (unsigned i = q + 2; i < v_end; ++i) value = value * 10 + (at(i) - 48u);
                    if (value > 255) return 0;
                }
                q = v_end;
                c = at(q);
                if (c != u' ' && c != u'\r') return 0;
                if constexpr (Fill) t->probs[slot] = static_cast<std::uint8_t>(value);
            }
            if (c == u'\r') {
                n_tags = static_cast<unsigned>(slot) + 1;
                break;
            }
            if (slot == tag_slots - 1) return 0;  // the rest of the line after 25 tags is dropped
            ++q;
        }
    }
    if (q + 1 >= n || at(q + 1) != u'\n') return 0;
    line->units = q + 2;
    line->form_at = w_end + 1;
    line->form_units = f_end - (w_end + 1);
    line->tags_at = tags_at;
    line->first_tag_units = static_cast<std::uint8_t>(first_units);
    line->n_tags = static_cast<std::uint8_t>(n_tags);
    return q + 2;
}

// Notes in *line where the plain line [bytes, after) and its fields lie.
void note_line(token_line* line, const unsigned char* bytes, const unsigned char* after, const unsigned char* form,
               const unsigned char* form_end, const plain_tags& found) {
    line->bytes = bytes;
    line->units = static_cast<unsigned>((after - bytes) / 2);
    line->form_at = static_cast<unsigned>((form - bytes) / 2);
    line->form_units = static_cast<unsigned>((form_end - form) / 2);
    line->tags_at = static_cast<unsigned>((found.at - bytes) / 2);
    line->first_tag_units = static_cast<std::uint8_t>(found.first_units);
    line->n_tags = static_cast<std::uint8_t>(found.n);
}

// Scans the line field by field from its "s" at bytes: gives its units, or
// 0 when it is not plain, and notes it as scan_masked_line does.
template <bool Fill>
unsigned scan_plain_fields(const unsigned char* bytes, const unsigned char* end, token* t, token_line* line) {
    const unsigned char* form;
    const unsigned char* form_end = scan_plain_head<Fill>(bytes + 2, end, t, &form);
    if (!form_end) return 0;
    plain_tags found;
    const unsigned char* after = scan_plain_tail<Fill>(form_end + 2, end, t, &found);
    if (!after) return 0;
    note_line(line, bytes, after, form, form_end, found);
    return line->units;
}

// Scans a whole plain line from its "s" at bytes in [bytes, end): gives its
// units, or 0 when it is not plain. Stores as scan_plain_head does and notes
// in *line where its fields lie (line->bytes too, when the scans field by
// field decide). Most lines are told from their mask; the others, and every
// doubt, go to the scans field by field.
template <bool Fill>
[[gnu::always_inline]] inline unsigned scan_plain_line(const unsigned char* bytes, const unsigned char* end, token* t,
                                                       token_line* line) {
    if (unsigned units = scan_masked_line<Fill>(mask_line(bytes, end), bytes, t, line)) return units;
    return scan_plain_fields<Fill>(bytes, end, t, line);
}

// What the reader passed over, for token_lines_passed_over (restoration hook).
std::uint64_t lines_passed_over = 0;

// Reads the next token/tag line into the record t, as load_token describes;
// false when the data has ended. t is empty, unless `line` is given: then a
// plain line at the start of the buffer is read in place and t is left alone,
// and any other line is read into t, which is emptied first.
bool fill_token(token* t, stream in, token_line* line = nullptr) {
    bool empty = !line;
    std::size_t n;
    const unsigned char* bytes = stream_buffered(in, &n);
    if (n >= 4 && unit_at(bytes) == u's') {
        const unsigned char* end = bytes + n;
        token_line unused;
        unsigned units = line ? scan_plain_line<false>(bytes, end, t, line) : scan_plain_line<true>(bytes, end, t, &unused);
        if (units) {
            stream_consume(in, 2 * std::size_t{units});
            if (line) {
                line->bytes = bytes;
                line->after = n - 2 * std::size_t{units};
            }
            return true;
        }
        empty = false;  // the scan may have stored part of the line
    }
    if (!empty) fill_bytes(t, 0, sizeof *t);
    // Find the next line that begins with "s".
    for (;;) {
        unit c = read_unit(in);
        if (c == end_of_file_unit) return false;
        if (c == u's') break;
        ++lines_passed_over;  // (restoration hook)
        if (c == byte_order_mark) continue;
        if (c == u'\r') {
            if (unread_unit(in) != 0) rewind_failed();
        }
        if (skip_line_crlf(in) != 0) return false;
    }
    buffered_units buffered(in);
    bool is_line = read_token_line(t, buffered);
    if (!buffered.dry) {
        stream_consume(in, buffered.at);
    } else {
        std::memset(t, 0, sizeof *t);
        from_stream direct{{in}};
        is_line = read_token_line(t, direct);
    }
    return is_line;
}

}  // namespace

std::uint64_t token_lines_passed_over() { return lines_passed_over; }

token* load_token(stream in) {
    token* t = new_token();
    if (fill_token(t, in)) return t;
    std::free(t);
    return nullptr;
}

bool read_token(token* t, stream in) {
    fill_bytes(t, 0, sizeof *t);
    return fill_token(t, in);
}

bool read_token_in_place(token* t, token_line* line, stream in) {
    line->bytes = nullptr;
    return fill_token(t, in, line);
}

namespace {

token unused_record;  // the scans without stores store nothing into it

// Notes the plain line of `units` units at *p in line and moves *p past it.
[[gnu::always_inline]] inline void take_line(token_line& line, const unsigned char** p, unsigned units,
                                             const unsigned char* end) {
    line.bytes = *p;
    *p += 2 * std::size_t{units};
    line.after = static_cast<std::size_t>(end - *p);
}

// Takes up to `most` plain lines from the start of [p, end) into lines, as
// read_token_lines does; gives their number and moves *p past them. Where 64
// units lie after a line's start, masks(p) gives its masks straight from the
// buffer; the loop over such lines leaves the copies of the last lines of the
// buffer and the scans field by field outside, which so keeps its constants
// in registers.
template <class Masks>
[[gnu::always_inline]] inline unsigned take_lines_with(token_line* lines, unsigned most, const unsigned char** at,
                                                       const unsigned char* end, Masks masks) {
    const unsigned char* p = *at;
    token_line *line = lines, *const lines_end = lines + most;  // the next line to note, and where they end
    while (line != lines_end && end - p >= 4 && unit_at(p) == u's') {
        unsigned units;
        while (end - p >= 128 && (units = scan_masked_line<false>(masks(p), p, &unused_record, line)) != 0) {
            take_line(*line, &p, units, end);
            if (++line == lines_end || unit_at(p) != u's') break;
        }
        if (line == lines_end || end - p < 4 || unit_at(p) != u's') break;
        if ((units = scan_plain_line<false>(p, end, &unused_record, line)) == 0) break;
        take_line(*line++, &p, units, end);
    }
    *at = p;
    return static_cast<unsigned>(line - lines);
}

unsigned take_lines(token_line* lines, unsigned most, const unsigned char** at, const unsigned char* end) {
    return take_lines_with(lines, most, at, end, [](const unsigned char* p) { return mask_units(p, 63); });
}

#if defined(KEL_WIDE_MASKS)
// The same through the wider pass, which can only be put into code built
// for the processors that have it.
[[gnu::target("avx2,bmi,bmi2")]] unsigned take_lines_wide(token_line* lines, unsigned most, const unsigned char** at,
                                                          const unsigned char* end) {
    const wide_sought rows = sought_rows();
    return take_lines_with(lines, most, at, end, [&rows](const unsigned char* p) __attribute__((target("avx2,bmi,bmi2"))) {
        return mask_units_wide(p, 63, rows);
    });
}

[[gnu::target(KEL_WIDEST_TARGET)]] unsigned take_lines_widest(token_line* lines, unsigned most,
                                                             const unsigned char** at, const unsigned char* end) {
    const widest_sought rows = widest_rows();
    return take_lines_with(lines, most, at, end,
                           [&rows](const unsigned char* p) __attribute__((target(KEL_WIDEST_TARGET))) {
                               return mask_units_widest(p, 63, rows);
                           });
}
#endif

}  // namespace

unsigned read_token_lines(token_line* lines, unsigned most, stream in) {
    std::size_t n;
    const unsigned char* bytes = stream_buffered(in, &n);
    const unsigned char* p = bytes;
#if defined(KEL_WIDE_MASKS)
    const unsigned got = lines_pass == mask_pass::widest ? take_lines_widest(lines, most, &p, bytes + n)
                         : lines_pass == mask_pass::wide ? take_lines_wide(lines, most, &p, bytes + n)
                                                         : take_lines(lines, most, &p, bytes + n);
#else
    const unsigned got = take_lines(lines, most, &p, bytes + n);
#endif
    if (got != 0) stream_consume(in, static_cast<std::size_t>(p - bytes));
    return got;
}

bool has_mask_pass(mask_pass pass) { return has_pass(pass); }

bool token_lines_pass(mask_pass pass) {
    if (!has_pass(pass)) return false;
    lines_pass = pass;
    return true;
}

bool token_lines_wide(bool on) {
    lines_pass = on ? best_pass() : mask_pass::narrow;
    return lines_pass != mask_pass::narrow;
}

void token_from_line(token* t, const token_line& line) {
    fill_bytes(t, 0, sizeof *t);
    // The line is plain and the reader noted where its word form and its
    // tags lie: the fields are copied from there, each up to the unit that
    // ends it. The bytes after the line may be read as the line may.
    const unsigned char* p = line.bytes;
    const unsigned room = static_cast<unsigned>((line.readable_end() - p) / 2);
    auto put = [&]<int width>(unit(&dst)[width], unsigned from, unsigned to) {
        put_units<width>(dst, p + 2 * from, to - from, room - from);
    };
    unsigned s_end = 1;  // the blank after the sentence number
    while (unit_at(p + 2 * s_end) != u' ') ++s_end;
    put(t->sentence_no, 1, s_end);
    put(t->word_no, s_end + 2, line.form_at - 1);
    const unsigned code_at = line.form_at + line.form_units + 1;
    put(t->wordform, line.form_at, code_at - 1);
    put(t->user_code, code_at, line.tags_at - 1);
    // Each tag up to a blank, "/" or the CR; after "/", the digits of its
    // probability up to a blank or the CR.
    unsigned q = line.tags_at;
    for (unsigned slot = 0; slot < line.n_tags; ++slot, ++q) {
        const unsigned tag_at = q;
        unit c;
        while ((c = unit_at(p + 2 * q)) != u' ' && c != u'\r' && c != u'/') ++q;
        put(t->tags[slot], tag_at, q);
        if (c == u'/') {
            unsigned value = 0;
            while (is_ascii_digit(c = unit_at(p + 2 * ++q))) value = value * 10 + (c - u'0');
            t->probs[slot] = static_cast<std::uint8_t>(value);
        }
    }
}

std::size_t plain_line_run(const unsigned char* tagged, std::size_t tagged_n, const unsigned char* source,
                           std::size_t source_n, std::size_t* source_bytes) {
    const unsigned char *t = tagged, *t_end = tagged + tagged_n;
    const unsigned char *s = source, *s_end = source + source_n;
    static token unused;  // the scans store nothing into it
    for (;;) {
        if (t_end - t < 4 || s_end - s < 4 || unit_at(t) != u's' || unit_at(s) != u's') break;
        token_line tl;
        if (!scan_plain_line<false>(t, t_end, &unused, &tl)) break;
        // A source line that begins with the very units of the tagged line
        // through its TAB has the same plain head, and only its tail is
        // scanned; else the whole line is.
        const std::size_t head = 2 * (std::size_t{tl.form_at} + tl.form_units + 1);
        const unsigned char* s_next;
        if (static_cast<std::size_t>(s_end - s) >= head && std::memcmp(s, t, head) == 0) {
            s_next = scan_plain_tail<false>(s + head, s_end, &unused);
        } else {
            token_line sl;
            if (!scan_plain_line<false>(s, s_end, &unused, &sl) || sl.form_units != tl.form_units ||
                std::memcmp(s + 2 * sl.form_at, t + 2 * tl.form_at, 2 * std::size_t{tl.form_units}) != 0)
                break;
            s_next = s + 2 * std::size_t{sl.units};
        }
        if (!s_next) break;
        t += 2 * std::size_t{tl.units};
        s = s_next;
    }
    *source_bytes = static_cast<std::size_t>(s - source);
    return static_cast<std::size_t>(t - tagged);
}

#if defined(KEL_WIDE_MASKS)
namespace {
// scan_token_line's masks from the wider pass.
[[gnu::target("avx2,bmi,bmi2")]] unsigned scan_wide_masked(const unsigned char* bytes, const unsigned char* end,
                                                           token* t, token_line* line, bool store) {
    return store ? scan_masked_line<true>(mask_line_wide(bytes, end), bytes, t, line)
                 : scan_masked_line<false>(mask_line_wide(bytes, end), bytes, t, line);
}
// And from the widest.
[[gnu::target(KEL_WIDEST_TARGET)]] unsigned scan_widest_masked(const unsigned char* bytes, const unsigned char* end,
                                                              token* t, token_line* line, bool store) {
    return store ? scan_masked_line<true>(mask_line_widest(bytes, end), bytes, t, line)
                 : scan_masked_line<false>(mask_line_widest(bytes, end), bytes, t, line);
}
}  // namespace
#endif

std::size_t scan_token_line(const unsigned char* bytes, std::size_t n, token* t, token_line* line, line_scan how,
                            bool store) {
    line->bytes = nullptr;
    if (n < 4 || unit_at(bytes) != u's') return 0;
    const unsigned char* end = bytes + n;
    unsigned units = 0;
    switch (how) {
        case line_scan::masks:
            units = store ? scan_masked_line<true>(mask_line(bytes, end), bytes, t, line)
                          : scan_masked_line<false>(mask_line(bytes, end), bytes, t, line);
            break;
        case line_scan::widest_masks:
#if defined(KEL_WIDE_MASKS)
            if (has_pass(mask_pass::widest)) {
                units = scan_widest_masked(bytes, end, t, line, store);
                break;
            }
#endif
            return scan_token_line(bytes, n, t, line, line_scan::wide_masks, store);
        case line_scan::wide_masks:
#if defined(KEL_WIDE_MASKS)
            if (has_pass(mask_pass::wide)) {
                units = scan_wide_masked(bytes, end, t, line, store);
                break;
            }
#endif
            return scan_token_line(bytes, n, t, line, line_scan::masks, store);
        case line_scan::fields:
            units = store ? scan_plain_fields<true>(bytes, end, t, line) : scan_plain_fields<false>(bytes, end, t, line);
            break;
        case line_scan::units: {
            buffered_units in(bytes + 2, n - 2);
            if (!read_token_line(t, in) || in.dry) return 0;
            return in.at + 2;
        }
    }
    if (units == 0) return 0;
    line->bytes = bytes;
    return 2 * std::size_t{units};
}

int token_line_failed() {
    std::printf("Error writing token/tag line to file!\n");
    close_all_streams();
    return 1;
}

namespace {

// Appends the word form (at most 99 units before its terminator) at p and
// gives the place after it. Its length varies from line to line, so it is
// copied eight units at a time where the vector unit allows: a block goes
// whole, and the units after the terminator are overwritten by what the line
// puts next.
unit* put_wordform(unit* p, const unit* form) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= wordform_width - 1; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(form + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        if (int zeros = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())))
            return p + i + __builtin_ctz(static_cast<unsigned>(zeros)) / 2;
    }
#endif
    for (; i < wordform_width - 1 && form[i] != 0; ++i) p[i] = form[i];
    return p + i;
}

// Appends the units of the field s before its terminator, at most width - 1
// of them, at p and gives the place after them. The fields after the word
// form are short: with the vector unit, the first eight units (four of a
// user code) go whole and the units after the terminator are overwritten by
// what the line puts next.
template <int width>
unit* put_field(unit* p, const unit* s) {
    int n = 0;
#if defined(__SSE2__)
    static_assert(width == 4 || width == 8 || width == 10);
    __m128i v;
    if constexpr (width == 4) {
        v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())));
    if constexpr (width == 4) zeros &= 0xFF;
    if (zeros != 0) {
        n = static_cast<int>(__builtin_ctz(zeros) / 2);
        return p + (n < width - 1 ? n : width - 1);
    }
    n = width - 1 < 8 ? width - 1 : 8;
#endif
    for (; n < width - 1 && s[n] != 0; ++n) p[n] = s[n];
    return p + n;
}

// "/" and the probability v, as put_probability puts them, for every v: four
// units in one word laid out as four units in memory, the units after the
// last digit 0.
constexpr auto probability_units = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 1; v < 256; ++v) {
        unit u[4] = {};
        put_probability(u, v);
        for (int i = 0; i < 4; ++i) {
            int place = std::endian::native == std::endian::little ? i : 3 - i;
            table[v] |= static_cast<std::uint64_t>(u[i]) << (16 * place);
        }
    }
    return table;
}();

// Appends "/" and the probability v (1 to 255) at p as put_probability does,
// in one store of four units; those after the last digit are overwritten by
// what the line puts next.
unit* put_probability_units(unit* p, unsigned v) {
    std::memcpy(p, &probability_units[v], sizeof probability_units[v]);
    return p + 2 + (v >= 10) + (v >= 100);
}

}  // namespace

unsigned format_token_line(const token* t, unit* line) {
    unit* p = line;
    *p++ = u's';
    p = put_field<sentence_no_width>(p, t->sentence_no);
    *p++ = u' ';
    *p++ = u'w';
    p = put_field<word_no_width>(p, t->word_no);
    *p++ = u' ';
    p = put_wordform(p, t->wordform);
    *p++ = u'\t';
    p = put_field<user_code_width>(p, t->user_code);
    *p++ = u' ';
    for (int slot = 0; slot < tag_slots && t->tags[slot][0] != 0; ++slot) {
        if (slot > 0) *p++ = u' ';
        p = put_field<tag_width>(p, t->tags[slot]);
        if (unsigned v = t->probs[slot]; v != 0) p = put_probability_units(p, v);
    }
    *p++ = u'\r';
    *p++ = u'\n';
    return static_cast<unsigned>(p - line);
}

int write_token(const token* t, stream out) {
    // Straight into the stream's buffer when the longest line fits there;
    // else assembled here and written.
    if (unit* room = unit_room(out, token_line_max)) {
        stream_commit(out, 2 * std::size_t{format_token_line(t, room)});
        return 0;
    }
    unit line[token_line_max];
    return write_units(line, format_token_line(t, line), out) == 1 ? 0 : token_line_failed();
}
