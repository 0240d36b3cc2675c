// tokenise/verticalise.cpp: the verticaliser, raw text to a token file.
//
// One pass over the input, unit by unit as read_unit would give them: each
// unit is written as soon as it is known to belong to the current token, so
// memory does not grow with a token. Separators end tokens; a punctuation unit
// is a token of its own; "<" opens markup, copied whole up to and including
// the next ">". Separators after a ">" are skipped, so a token ending in ">"
// goes on with the next unit. The units are taken from the input stream's
// buffer and runs of word units and of markup are copied to the output in one
// piece; token lines are assembled from prepared pieces (the line end, the
// sentence part of the prefix, the word numbers below 1000).
#include "tokenise/verticalise.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cleanup.h"
#include "platform/stream.h"
#include "text/charclass.h"
#include "text/ustring.h"

namespace {

constexpr unit cr = 0x000D, lf = 0x000A, tab = 0x0009;
constexpr unit open_markup = u'<', close_markup = u'>';

// The counters are signed 32-bit; they wrap rather than overflow.
std::int32_t next_number(std::int32_t n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}

// The classes of the units below 80, taken once from the suite's own tests,
// so that the common units cost no call; others ask the tests themselves.
constexpr unsigned char separator_bit = 1, punct_bit = 2, open_bit = 4, close_bit = 8;
struct ascii_classes {
    unsigned char bits[0x80];
    ascii_classes() {
        for (unit u = 0; u < 0x80; ++u)
            bits[u] = static_cast<unsigned char>((is_uspace(u) ? separator_bit : 0) | (is_upunct(u) ? punct_bit : 0) |
                                                 (u == open_markup ? open_bit : 0) | (u == close_markup ? close_bit : 0));
    }
};
const ascii_classes ascii;

// The class bits of any unit: separator and punctuation by the suite's tests,
// "<" and ">" marked apart.
[[gnu::noinline]] unsigned wide_classes(unit u) {
    return (is_uspace(u) ? separator_bit : 0u) | (is_upunct(u) ? punct_bit : 0u);
}
inline unsigned classes(unit u) { return u < 0x80 ? ascii.bits[u] : wide_classes(u); }
bool in_markup(unit u) { return u != close_markup && u != end_of_file_unit; }

// The input side: units are taken straight from the stream's buffer. Where it
// holds no whole unit, read_unit and peek_unit take over at the same place,
// so the stream is read exactly as they alone would read it. The token loop
// keeps the cursor in a local in_cursor; unit_input holds the stream's side.
class unit_input {
public:
    explicit unit_input(stream s) : s_(s) { fetch(); }
    unit_input(const unit_input&) = delete;
    unit_input& operator=(const unit_input&) = delete;

    // The buffered units not yet handed to the stream's reader: [start(), end()).
    const unsigned char* start() const { return start_; }
    const unsigned char* end() const { return end_; }
    // read_unit and peek_unit with the units before the cursor p taken; the
    // buffer is then fetched anew.
    unit read_at(const unsigned char* p) {
        leave(p);
        unit u = read_unit(s_);
        fetch();
        return u;
    }
    int peek_at(const unsigned char* p, unit* u) {
        leave(p);
        unit v;
        int r = peek_unit(s_, &v);
        fetch();
        *u = v;
        return r;
    }
    // Takes the units before the cursor p.
    void leave(const unsigned char* p) {
        stream_consume(s_, static_cast<std::size_t>(p - start_));
        start_ = p;
    }

private:
    void fetch() {
        std::size_t n;
        start_ = stream_buffered(s_, &n);
        end_ = start_ + n;
    }

    stream s_;
    const unsigned char* start_ = nullptr;  // the stream's read position
    const unsigned char* end_ = nullptr;
};

// The input cursor of the token loop, a local of it so that it stays in registers.
struct in_cursor {
    unit_input& in;
    const unsigned char* p;  // the next unit in the buffer
    const unsigned char* end;

    explicit in_cursor(unit_input& i) : in(i), p(i.start()), end(i.end()) {}
    ~in_cursor() { in.leave(p); }
    in_cursor(const in_cursor&) = delete;
    in_cursor& operator=(const in_cursor&) = delete;

    unit get() {
        if (end - p >= 2) {
            unit u = unit_at(p);
            p += 2;
            return u;
        }
        unit u = in.read_at(p);
        p = in.start();
        end = in.end();
        return u;
    }
    // The next unit without taking it, as peek_unit, or -1 when stepping back failed.
    long peek() {
        if (end - p >= 2) return unit_at(p);
        unit u;
        int r = in.peek_at(p, &u);
        p = in.start();
        end = in.end();
        return r != 0 ? -1 : u;
    }
    // Gives the unit just taken back when it came from the buffer (false
    // when it came through read_unit).
    bool step_back() {
        if (p - in.start() < 2) return false;
        p -= 2;
        return true;
    }
};

// The output side: units are assembled in a block of the output's own, handed
// to the stream when the cursor passes the end of its part, with the piece
// that overfilled it. Each part ends where the stream's bytes reach a whole
// number of its write-out pieces, so that a hand-over has the stream write out
// the block in one go and keep only the few bytes past that end: the same bytes
// reach the file as when they go through the stream bit by bit, and a failed
// write shows at a hand-over. The token loop keeps the cursor (where the next
// units go) in a local variable so that a unit costs no call and no reload;
// after each piece it asks through the part's end whether the cursor passed
// it. The spare room after the part takes the rest of what overfilled it, and
// lets short pieces be stored with a fixed-size copy (the longest, a token line
// of the common tokens, reaches less than 100 bytes past a cursor inside the
// part). Memory stays the same however long a token is. A failed hand-over is
// a failed write.
class unit_output {
public:
    static constexpr std::size_t block = 2 * stream_detail::buf_size;
    static constexpr std::size_t spare = 1 << 9;  // room always free after the cursor

    explicit unit_output(stream s) : s_(s) {}
    unit_output(const unit_output&) = delete;
    unit_output& operator=(const unit_output&) = delete;

    // The cursor of an empty block.
    unsigned char* start() {
        // The stream holds what follows its last write-out (all of its buffer when full).
        size_ = block - (stream_detail::buf_size - stream_room_left(s_));
        return own_;
    }
    // A cursor past this must be handed over.
    const unsigned char* full() const { return own_ + size_; }
    // Hands over everything before the cursor t and starts the next block;
    // gives its cursor, or null when the write failed.
    unsigned char* hand_over(unsigned char* t) { return flush(t) ? start() : nullptr; }
    // Hands over everything before the cursor t.
    bool flush(unsigned char* t) {
        auto n = static_cast<std::size_t>(t - own_);
        return n == 0 || stream_write(own_, 1, n, s_) == n;
    }

private:
    stream s_;
    std::size_t size_ = 0;  // bytes of the part
    unsigned char own_[block + spare];
};

// The output cursor of the token loop: a copy of it in a local variable of the
// loop is kept in a register.
struct out_cursor {
    unit_output& out;
    unsigned char* t;
    const unsigned char* full;

    explicit out_cursor(unit_output& o) : out(o), t(o.start()), full(o.full()) {}
    // Takes the n bytes (at most `spare`) just written at t.
    bool commit(std::size_t n) {
        t += n;
        if (t <= full) return true;
        t = out.hand_over(t);
        full = out.full();
        return t != nullptr;
    }
    // A piece of at most 64 bytes from a source of 64 readable bytes.
    bool put_short(const unsigned char* b, std::size_t bytes) {
        std::memcpy(t, b, 64);
        return commit(bytes);
    }
    bool put(unit u) {
        t[0] = static_cast<unsigned char>(u & 0xFF);
        t[1] = static_cast<unsigned char>(u >> 8);
        return commit(2);
    }
    bool flush() { return out.flush(t); }
};

// Moves the word units that follow in the input's buffer straight to the
// output, as the token loop would one by one (each written and the next one
// looked at). A word unit is no separator (the end-of-file unit is one), no
// punctuation and no "<". Letters and digits of ASCII go eight at a time where
// the buffer holds eight. Gives the classes of the unit that ended the run, or
// unknown_class when the buffer ended first, or run_failed after a failed write.
constexpr unsigned unknown_class = 0x100, run_failed = 0x200;
#if defined(__SSE2__)
// One bit for each of the 16 units of lo and hi, set where the unit is an
// ASCII letter or digit. The units are packed into bytes first: from 100 to
// 7FFF they become FF, from 8000 on 00, neither of them a letter or digit.
// With bit 20 set, A-Z fall on a-z and 10-19 (word units too) on the digits.
// Bytes of b within [first, first + n): the range moved to the n lowest signed values.
inline __m128i in_byte_range(__m128i b, int first, int n) {
    __m128i moved = _mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(-0x80 - first)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-0x80 + n)));
}
inline unsigned packed_letters_and_digits(__m128i packed) {
    __m128i t = _mm_or_si128(packed, _mm_set1_epi8(0x20));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(in_byte_range(t, 'a', 26), in_byte_range(t, '0', 10))));
}
inline unsigned letters_and_digits(__m128i lo, __m128i hi) { return packed_letters_and_digits(_mm_packus_epi16(lo, hi)); }

// The classes of 64 units, one bit for each: ASCII letters and digits (as
// letters_and_digits), ASCII separators, and units from 80 on.
struct unit_masks {
    std::uint64_t word = 0, separator = 0, wide = 0;
};
inline unit_masks mask_units(const unsigned char* p) {
    unit_masks m;
    for (int k = 0; k < 4; ++k) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k + 16));
        // Packed two ways: from 80 to 7FFF the first has the high bit, from 8000 on the second.
        __m128i b = _mm_packus_epi16(lo, hi);
        __m128i wide = _mm_or_si128(b, _mm_packs_epi16(lo, hi));
        __m128i separator = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8(cr))),
                                         in_byte_range(b, tab, 3));  // TAB, LF, VT
        const int shift = 16 * k;
        m.word |= static_cast<std::uint64_t>(packed_letters_and_digits(b)) << shift;
        m.separator |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(separator))) << shift;
        m.wide |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(wide))) << shift;
    }
    return m;
}

// One bit for each of the 64 units at p that is ">".
inline std::uint64_t close_mask(const unsigned char* p) {
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k + 16));
        __m128i close = _mm_packs_epi16(_mm_cmpeq_epi16(lo, _mm_set1_epi16(close_markup)),
                                        _mm_cmpeq_epi16(hi, _mm_set1_epi16(close_markup)));
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(close))) << (16 * k);
    }
    return m;
}
#endif
[[gnu::always_inline]] inline unsigned copy_word_units(in_cursor& in, out_cursor& out) {
    const unsigned char* p = in.p;
    const unsigned char* const end = in.end;
    unsigned stop = unknown_class;
    for (;;) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            std::size_t bytes = 2 * static_cast<std::size_t>(__builtin_ctz(~letters_and_digits(v, v) | 0x100u));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.t), v);
            p += bytes;
            if (!out.commit(bytes)) {
                stop = run_failed;
                break;
            }
            if (bytes < 16) break;
        }
#endif
        if (stop == run_failed || end - p < 2) break;
        unit u = unit_at(p);
        unsigned kind = classes(u);
        if (kind & (separator_bit | punct_bit | open_bit)) {
            stop = kind;
            break;
        }
        if (!out.put(u)) {
            stop = run_failed;
            break;
        }
        p += 2;
    }
    in.p = p;
    return stop;
}

// Moves the markup units that follow in the input's buffer, up to the next
// ">" or end-of-file unit, straight to the output, eight at a time where the
// buffer holds eight. False after a failed write.
[[gnu::always_inline]] inline bool copy_markup_units(in_cursor& in, out_cursor& out) {
    const unsigned char* p = in.p;
    const unsigned char* const end = in.end;
    bool ok = true;
#if defined(__SSE2__)
    while (ok && end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(close_markup))),
                                    _mm_cmpeq_epi16(v, _mm_set1_epi16(-1)));
        auto bytes = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(stop)) | 0x10000u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.t), v);
        p += bytes;
        ok = out.commit(bytes);
        if (bytes < 16) {
            in.p = p;
            return ok;
        }
    }
#endif
    for (; ok && end - p >= 2 && in_markup(unit_at(p)); p += 2) ok = out.put(unit_at(p));
    in.p = p;
    return ok;
}

// Units of a short text in file order.
struct unit_text {
    unsigned char b[64] = {};
    std::size_t n = 0;
    void add(unit u) {
        b[n++] = static_cast<unsigned char>(u & 0xFF);
        b[n++] = static_cast<unsigned char>(u >> 8);
    }
    void add_ascii(const char* s, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) add(widen_byte(s[i]));
    }
};

// TAB, a code, CR LF: the end of a token line.
class line_end {
public:
    void make(const unit* code) {
        code_ = code;
        fits_ = ustrlen(code) <= 28;
        if (!fits_) return;
        text_.add(tab);
        for (const unit* c = code; *c; ++c) text_.add(*c);
        text_.add(cr);
        text_.add(lf);
    }
    const unit_text& text() const { return text_; }
    // At most 32 bytes: stored with one fixed-size copy.
    bool is_short() const { return fits_ && text_.n <= 32; }
    // Stores a short line end at t, 32 bytes, and gives its length.
    [[gnu::always_inline]] std::size_t store_short(unsigned char* t) const {
        std::memcpy(t, text_.b, 32);
        return text_.n;
    }
    [[gnu::always_inline]] bool put(out_cursor& out) const {
        if (fits_) {
            std::size_t n = store_short(out.t);
            if (n > 32) std::memcpy(out.t + 32, text_.b + 32, 32);
            return out.commit(n);
        }
        if (!out.put(tab)) return false;
        for (const unit* c = code_; *c; ++c)
            if (!out.put(*c)) return false;
        return out.put(cr) && out.put(lf);
    }

private:
    const unit* code_ = nullptr;
    bool fits_ = false;
    unit_text text_;
};

// Appends n in decimal, zero-padded to at least `width` digits, as "%0*d" does.
void put_number(unit_text& t, std::int32_t n, int width) {
    char text[16];
    if (n < 0) {
        int k = std::snprintf(text, sizeof text, "%0*d", width, static_cast<int>(n));
        t.add_ascii(text, static_cast<std::size_t>(k));
        return;
    }
    int k = 0;
    auto v = static_cast<std::uint32_t>(n);
    do {
        text[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = k; i < width; ++i) t.add(u'0');
    while (k > 0) t.add(widen_byte(text[--k]));
}

// The prefix "s%05d w%03d " of each token line, widened. The sentence part is
// made again only when the sentence number changes, and the word numbers
// below 1000 come from a table; both are stored straight at the cursor.
class line_prefix {
public:
    line_prefix() {
        for (int w = 0; w < 1000; ++w) {
            unit_text t;
            put_number(t, w, 3);
            t.add(u' ');
            std::memcpy(words_[w], t.b, sizeof words_[w]);
        }
        next_sentence(1);
    }
    [[gnu::always_inline]] bool put(std::int32_t sentence, std::int32_t word, out_cursor& out) {
        if (word >= 0 && word < 1000) {
            store(sentence, word, out.t);
            return out.commit(0);
        }
        store_head(sentence, out.t);
        unit_text w;
        put_number(w, word, 3);
        w.add(u' ');
        return out.put_short(w.b, w.n);
    }

    // The sentence part "s%05d w" of a sentence number, and the "%03d " of a
    // word number below 1000: 8 bytes.
    const unit_text& head(std::int32_t sentence) {
        if (sentence != sentence_) next_sentence(sentence);
        return head_;
    }
    const unsigned char* word_part(std::int32_t word) const { return words_[word]; }

    // Stores the prefix of a word number below 1000 at t, with fixed-size
    // copies (at most 40 bytes), and moves t past it.
    [[gnu::always_inline]] void store(std::int32_t sentence, std::int32_t word, unsigned char*& t) {
        store_head(sentence, t);
        std::memcpy(t, words_[word], sizeof words_[word]);
        t += sizeof words_[word];
    }

private:
    [[gnu::always_inline]] void store_head(std::int32_t sentence, unsigned char*& t) {
        if (sentence != sentence_) next_sentence(sentence);
        // The sentence part is at most 14 units ("s", 11 digits and sign, " w").
        std::memcpy(t, head_.b, 32);
        t += head_.n;
    }

    // Makes the sentence part for `sentence`: below 100000 written whole,
    // else the digits of the one before counted up by one where it is the
    // next, else written anew.
    [[gnu::noinline]] void next_sentence(std::int32_t sentence) {
#if defined(__SSE2__)
        if (sentence >= 0 && sentence <= 99999) {
            put_five_digit_head(static_cast<std::uint32_t>(sentence));
            sentence_ = sentence;
            return;
        }
#endif
        bool next = head_.n != 0 && sentence_ >= 0 && sentence > 0 && sentence == next_number(sentence_);
        sentence_ = sentence;
        if (next) {
            // The digits lie between "s" and " w"; a carry out of the first one
            // needs one more digit.
            for (std::size_t i = head_.n - 6; i >= 2; i -= 2) {
                if (head_.b[i] != '9') {
                    ++head_.b[i];
                    return;
                }
                head_.b[i] = '0';
            }
        }
        head_.n = 0;
        head_.add(u's');
        put_number(head_, sentence, 5);
        head_.add_ascii(" w", 2);
    }

#if defined(__SSE2__)
    // "s%05d w" of a number below 100000, 16 bytes stored at once: put()
    // reads them back right away, which a store of single bytes would stall.
    // The first three digits and the last two come from the word table.
    void put_five_digit_head(std::uint32_t n) {
        std::uint64_t first, last;
        std::memcpy(&first, words_[n / 100], sizeof first);  // "ddd "
        std::memcpy(&last, words_[n % 100], sizeof last);     // "0dd "
        std::uint64_t lo = u's' | (first & 0xFFFFFFFFFFFFu) << 16;
        std::uint64_t hi = (last >> 16 & 0xFFFFFFFFu) | static_cast<std::uint64_t>(u' ') << 32 |
                           static_cast<std::uint64_t>(u'w') << 48;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(head_.b),
                         _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
        head_.n = 16;
    }
#endif

    unit_text head_;  // "s%05d w" of sentence_
    std::int32_t sentence_ = 1;
    unsigned char words_[1000][8];  // "%03d " of each word number below 1000
};

// The token code: the user code followed by one blank, widened.
unit* make_token_code(const char* user_code) {
    std::size_t n = std::strlen(user_code);
    char* text = static_cast<char*>(std::malloc(n + 2));
    if (!text) return nullptr;
    std::memcpy(text, user_code, n);
    text[n] = ' ';
    text[n + 1] = '\0';
    unit* code = ustr_from_ascii(text);
    std::free(text);
    return code;
}

// What one call owns; every failure goes through fail().
struct run_state {
    unit* token_code = nullptr;   // user code and one blank
    unit* markup_code = nullptr;  // "*VE NULL"
    line_end token_end, markup_end;

    ~run_state() {
        std::free(token_code);
        std::free(markup_code);
    }
    vert_result fail(vert_result result) {
        close_all_streams();
        return result;
    }
};

#if defined(__SSE2__)
// For the loops that keep the output cursor t and the part's end in locals:
// hands the block over where t passed the end; false when the write failed.
[[gnu::always_inline]] inline bool hand_over_when_full(out_cursor& out, unsigned char*& t, const unsigned char*& full) {
    if (t <= full) return true;
    out.t = t;
    bool ok = out.commit(0);
    t = out.t;
    full = out.full;
    return ok;
}

// The bytes that cut_block reads: the block and the 16 units after its last
// word that a fixed-size copy takes.
constexpr std::ptrdiff_t block_bytes = 2 * (64 + 16);

// The tokens of the 64 units at p at once, from their masks, where each ends
// before the first unit from 80 on and before the last unit, so that the unit
// after it is known: words of ASCII letters and digits (each followed by a
// separator, punctuation or "<"), ASCII punctuation, and markup up to its
// ">"; separators between them are skipped. The tokens start where a word
// does and at every other unit that is no separator; a start that is none of
// them stops the block there. Nothing waits on the token before but the
// cursors, and the parts of the line stay in registers. The word number is
// at most 1000 - 64, so that every word of the block has one from the table.
// Moves `at` past the tokens taken; false after a failed write.
[[gnu::noinline]] bool cut_block(const unsigned char*& at, out_cursor& out, line_prefix& prefix, const run_state& st,
                                 std::int32_t& sentence_number, std::int32_t& word_number) {
    const line_end& token_end = st.token_end;
    const unsigned char* const p = at;
    unsigned char* t = out.t;
    const unsigned char* full = out.full;
    std::int32_t sentence = sentence_number, word = word_number;
    const unit_masks m = mask_units(p);
    const std::uint64_t known = (m.wide - 1) & ~m.wide & (~std::uint64_t{0} >> 1);
    const std::uint64_t words = m.word & known;
    const std::uint64_t others = known & ~m.word & ~m.separator;
    std::uint64_t starts = (words & ~(words << 1)) | others;
    // The last unit of each token but markup (and of the runs past the known units).
    const std::uint64_t ends = (m.word & ~(m.word >> 1)) | others | std::uint64_t{1} << 63;
    const auto limit = static_cast<unsigned>(__builtin_ctzll(~known));
    const unsigned char* stop = p + 2 * std::size_t{limit};
    // The token that holds the last known unit, and those after it, are left:
    // the unit after it is not known.
    if (limit != 0 && !(m.separator >> (limit - 1) & 1)) {
        std::uint64_t before = starts & ((std::uint64_t{2} << (limit - 1)) - 1);
        if (before != 0) {
            auto last = static_cast<unsigned>(63 - __builtin_clzll(before));
            starts &= (std::uint64_t{1} << last) - 1;
            stop = p + 2 * std::size_t{last};
        }
    }
    const __m128i end_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token_end.text().b));
    const __m128i end_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token_end.text().b + 16));
    const std::size_t end_n = token_end.text().n;
    std::int32_t head_sentence = sentence;
    const unit_text* head = &prefix.head(sentence);
    __m128i head_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head->b));
    __m128i head_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head->b + 16));
    std::size_t head_n = head->n;
    bool ok = true;
    // The token line of the `units` units at q, with the line end given.
    auto put_line = [&](const unsigned char* q, unsigned units, __m128i end_lo, __m128i end_hi,
                        std::size_t end_n) __attribute__((always_inline)) {
        if (sentence != head_sentence) {
            head_sentence = sentence;
            head = &prefix.head(sentence);
            head_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head->b));
            head_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head->b + 16));
            head_n = head->n;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), head_lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), head_hi);
        t += head_n;
        std::memcpy(t, prefix.word_part(word), 8);
        t += 8;
        if (units <= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)));
        } else {
            std::memcpy(t, q, 2 * std::size_t{units});
        }
        t += 2 * std::size_t{units};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), end_lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), end_hi);
        t += end_n;
        ok = hand_over_when_full(out, t, full);
        return ok;
    };
    while (starts != 0) {
        auto s = static_cast<unsigned>(__builtin_ctzll(starts));
        starts &= starts - 1;
        const unsigned char* q = p + 2 * std::size_t{s};
        // A word runs to the next end; any other start is one unit, and
        // needs to be punctuation (or "<", taken below). A word needs a
        // separator, punctuation or "<" after it.
        unsigned is_word = static_cast<unsigned>(words >> s) & 1;
        unsigned units = static_cast<unsigned>(__builtin_ctzll(ends >> s)) + 1;
        unsigned wanted = punct_bit | (is_word * (separator_bit | open_bit));
        unsigned kind = ascii.bits[unit_at(q + 2 * (units - 1 + is_word)) & 0x7F] & wanted;
        if (kind == 0) [[unlikely]] {
            if (is_word || unit_at(q) != open_markup) {
                stop = q;
                break;
            }
            // Markup, whole up to the next ">": a token that ends its sentence.
            std::uint64_t closes = close_mask(p) >> s;
            units = static_cast<unsigned>(__builtin_ctzll(closes | std::uint64_t{1} << 63)) + 1;
            if (closes == 0 || s + units > limit) {
                stop = q;
                break;
            }
            // What it holds is no token, nor a place to stop at.
            starts &= ~std::uint64_t{0} << (s + units);
            stop = std::max(stop, q + 2 * std::size_t{units});
            const unit_text& markup_end = st.markup_end.text();
            if (!put_line(q, units, _mm_loadu_si128(reinterpret_cast<const __m128i*>(markup_end.b)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(markup_end.b + 16)), markup_end.n))
                break;
            sentence = next_number(sentence);
            word = 1;
            continue;
        }
        if (!put_line(q, units, end_lo, end_hi, end_n)) break;
        // Punctuation ends a sentence from the fourth word on.
        bool ends_sentence = !is_word & (word > 3);
        sentence = static_cast<std::int32_t>(static_cast<std::uint32_t>(sentence) + ends_sentence);
        word = ends_sentence ? 1 : word + 1;
    }
    at = stop;
    out.t = t;
    sentence_number = sentence;
    word_number = word;
    return ok;
}

// Cuts the common tokens while the input's buffer holds each whole with the
// units after it, as the unit loop below would: fewer than 16 ASCII letters
// and digits are a token where a separator (taken with it), punctuation or
// "<" follows; an ASCII punctuation unit is a token (a blank after it is
// taken with it); markup of at most 16 units is one; separators are skipped.
// Where the buffer holds a whole block, cut_block takes the tokens first.
// Each line is stored with fixed-size copies and taken at once. Stops before
// anything else (wide units, longer markup, other word units, the
// end-of-file unit, word numbers from 1000 on), which the unit loop then
// takes: between tokens it carries nothing but the numbers. A function of
// its own, with the cursors and numbers in locals, so that they stay in
// registers. False after a failed write.
[[gnu::noinline]] bool cut_common_tokens(in_cursor& in, out_cursor& out, line_prefix& prefix, const run_state& st,
                                         std::int32_t& sentence_number, std::int32_t& word_number) {
    const unsigned char* p = in.p;
    const unsigned char* const end = in.end;
    unsigned char* t = out.t;
    const unsigned char* full = out.full;
    std::int32_t sentence = sentence_number, word = word_number;
    bool ok = true;
    // The token line of the first `units` units of [lo, hi], taken at once.
    auto put_line = [&](__m128i lo, __m128i hi, std::size_t units,
                        const line_end& line_end) __attribute__((always_inline)) {
        prefix.store(sentence, word, t);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), hi);
        t += 2 * units;
        t += line_end.store_short(t);
        ok = hand_over_when_full(out, t, full);
        return ok;
    };
    // 16 units and the one after them: the last place they start.
    if (end - p < 34) return true;
    const unsigned char* const last = end - 34;
    while (p <= last && static_cast<std::uint32_t>(word) < 1000) {
        if (end - p >= block_bytes && static_cast<std::uint32_t>(word) <= 1000 - 64) {
            out.t = t;
            const unsigned char* from = p;
            ok = cut_block(p, out, prefix, st, sentence, word);
            t = out.t;
            full = out.full;
            if (!ok) break;
            if (p != from) continue;
        }
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        unsigned word_units = letters_and_digits(lo, hi);
        if (word_units & 1) {
            auto units = static_cast<std::size_t>(__builtin_ctz(~word_units));
            if (units == 16) break;
            std::size_t taken = units + 1;  // with the separator after it
            unit d = unit_at(p + 2 * units);
            if (d != u' ') {
                if (d == end_of_file_unit) break;
                unsigned next = classes(d);
                if (next & (punct_bit | open_bit)) taken = units;
                else if (!(next & separator_bit)) break;
            }
            if (!put_line(lo, hi, units, st.token_end)) break;
            p += 2 * taken;
            ++word;
            continue;
        }
        unit c = unit_at(p);
        if (c >= 0x80) break;
        unsigned kind = ascii.bits[c];
        if (kind & separator_bit) {
            p += 2;
            continue;
        }
        if (kind & open_bit) {
            // Markup whose ">" is among the 16 units ends its sentence.
            auto stops = [](__m128i v) {
                return _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(close_markup))),
                                    _mm_cmpeq_epi16(v, _mm_set1_epi16(-1)));
            };
            auto stop_units = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(stops(lo), stops(hi))));
            if (stop_units == 0) break;
            auto units = static_cast<std::size_t>(__builtin_ctz(stop_units)) + 1;
            if (unit_at(p + 2 * units - 2) == end_of_file_unit) break;
            if (!put_line(lo, hi, units, st.markup_end)) break;
            p += 2 * units;
            sentence = next_number(sentence);
            word = 1;
            continue;
        }
        // The unit after tells whether the text ends here.
        if (!(kind & punct_bit) || unit_at(p + 2) == end_of_file_unit) break;
        if (!put_line(lo, hi, 1, st.token_end)) break;
        p += 2;
        p += 2 * (unit_at(p) == u' ');  // a blank after it is skipped here
        // Punctuation ends a sentence from the fourth word on.
        bool ends_sentence = word > 3;
        sentence = static_cast<std::int32_t>(static_cast<std::uint32_t>(sentence) + ends_sentence);
        word = ends_sentence ? 1 : word + 1;
    }
    in.p = p;
    out.t = t;
    sentence_number = sentence;
    word_number = word;
    return ok;
}
#endif

// The token loop over an opened input and output; gives the pending result,
// or the failure.
vert_result cut_tokens(unit_input& units, unit_output& block, const run_state& st, vert_result pending) {
    in_cursor in(units);
    out_cursor out(block);
    line_prefix prefix;
    std::int32_t sentence = 1, word = 1;
    unit p = u' ';  // the unit before the first counts as a separator
    bool at_end = false;
#if defined(__SSE2__)
    const bool common_tokens = st.token_end.is_short() && st.markup_end.is_short();
#endif
    while (!at_end) {
#if defined(__SSE2__)
        if (common_tokens && !cut_common_tokens(in, out, prefix, st, sentence, word))
            return vert_result::output_write;
#endif
        bool written = false;  // some unit of this token has been written
        const line_end* end = &st.token_end;
        bool ended_by_punct = false;
        for (;;) {
            unit c = in.get();
            unit before = p;
            p = c;
            if (c == end_of_file_unit) {
                at_end = true;
                break;
            }
            unsigned kind = classes(c);
            if (kind & separator_bit) {
                // After a separator, punctuation or ">" it is skipped, and an
                // open token (one ending in ">") goes on.
                if (classes(before) & (separator_bit | punct_bit | close_bit)) continue;
                break;
            }
            if (!written && !prefix.put(sentence, word, out)) return vert_result::output_write;
            written = true;
            if (kind & open_bit) {
                // Markup runs whole to the next ">", separators and line ends included.
                for (unit m = c;;) {
                    if (!out.put(m)) return vert_result::output_write;
                    if (m == close_markup) break;
                    // The units up to the next ">" that the buffer holds go in one piece.
                    if (!copy_markup_units(in, out)) return vert_result::output_write;
                    m = in.get();
                    p = m;
                    if (m == end_of_file_unit) {
                        at_end = true;
                        break;
                    }
                }
                end = &st.markup_end;
                word = 0;
                sentence = next_number(sentence);
                break;
            }
            bool punct = (kind & punct_bit) != 0;
            unsigned next = unknown_class;  // the classes of the unit after the token's last
            if (punct) {
                if (!out.put(c)) return vert_result::output_write;
            } else {
                // c and the word units that follow go on the token: each would
                // be written and the one after it looked at, as here for the last.
                // c goes with them where it came from the buffer.
                if (!in.step_back() && !out.put(c)) return vert_result::output_write;
                const unsigned char* from = in.p;
                next = copy_word_units(in, out);
                if (next == run_failed) return vert_result::output_write;
                if (in.p != from) p = unit_at(in.p - 2);
            }
            // The unit after: the one that ended the run where the buffer held it.
            unit d;
            if (next != unknown_class) {
                d = unit_at(in.p);
            } else {
                long next_unit = in.peek();
                if (next_unit < 0) {
                    // What was cut before the failure stays in the output;
                    // a write that fails on the way is the failure met first.
                    if (!out.flush()) return vert_result::output_write;
                    return vert_result::input_read;
                }
                d = static_cast<unit>(next_unit);
            }
            if (d == end_of_file_unit) at_end = true;
            if (punct) {
                ended_by_punct = true;
                break;
            }
            if (d == end_of_file_unit) break;
            if (next == unknown_class) next = classes(d);
            if (next & (open_bit | punct_bit)) break;
            if (p != close_markup && (next & separator_bit)) {
                // A separator after a word unit other than ">" ends the token:
                // the next pass of this loop, taken here.
                p = in.get();
                break;
            }
        }
        if (!written) continue;
        if (!end->put(out)) return vert_result::output_write;
        // Punctuation ends a sentence from the fourth word on; markup always does (above).
        // Taken without a branch: whether a token ends a sentence is hard to foresee.
        bool ends_sentence = ended_by_punct & (word > 3);
        sentence = static_cast<std::int32_t>(static_cast<std::uint32_t>(sentence) + ends_sentence);
        word = ends_sentence ? 1 : next_number(word);
    }
    return out.flush() ? pending : vert_result::output_write;
}

// Verticalises into `out`, or, when it is no stream, into output_filename,
// opened after the input.
vert_result verticalise(const char* input_filename, const char* output_filename, stream out, const char* user_code) {
    run_state st;
    st.markup_code = ustr_from_ascii("*VE NULL");
    st.token_code = make_token_code(user_code);
    if (!st.markup_code || !st.token_code) return st.fail(vert_result::memory);
    st.token_end.make(st.token_code);
    st.markup_end.make(st.markup_code);

    stream in = open_stream(input_filename, "rb");
    if (!in) return st.fail(vert_result::input_open);
    if (!out) out = open_output(output_filename, "wb");
    if (!out) return st.fail(vert_result::output_open);

    vert_result pending = vert_result::done;
    unit first = read_unit(in);
    if (first == end_of_file_unit) return st.fail(vert_result::input_read);
    if (write_unit(byte_order_mark, out) != byte_order_mark) return st.fail(vert_result::output_write);
    if (first != byte_order_mark) {
        // No mark: the first unit is text, so read it again.
        if (stream_rewind(in) != 0) return st.fail(vert_result::input_read);
        pending = vert_result::done_no_mark;
    }

    unit_output block(out);
    vert_result result;
    {
        unit_input units(in);
        result = cut_tokens(units, block, st, pending);
    }
    if (result != pending) return st.fail(result);

    if (close_stream(in) != 0) return st.fail(vert_result::input_close);
    if (close_stream(out) != 0) return st.fail(vert_result::output_close);
    if (output_filename != nullptr) cleanup_done(output_filename);
    return pending;
}

}  // namespace

vert_result verticalise_file(const char* input_filename, const char* output_filename, const char* user_code) {
    return verticalise(input_filename, output_filename, no_stream, user_code);
}

vert_result verticalise_to_stream(const char* input_filename, stream out, const char* user_code) {
    return verticalise(input_filename, nullptr, out, user_code);
}
