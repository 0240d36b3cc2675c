// tokenise/verticalise.cpp: the verticaliser, raw text to a token file.
//
// One pass over the input, one unit at a time: each unit is written as soon as
// it is known to belong to the current token, so memory does not grow with a
// token. Separators end tokens; a punctuation unit is a token of its own; "<"
// opens markup, copied whole up to and including the next ">". Separators after
// a ">" are skipped, so a token ending in ">" goes on with the next unit.
#include "tokenise/verticalise.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The output side: units go into a small block of fixed size that is handed to
// the stream when full, so a unit costs no call. Memory stays the same however
// long a token is. A failed hand-over is a failed write.
class unit_output {
public:
    explicit unit_output(stream s) : s_(s) {}
    bool put(unit u) {
        if (n_ == sizeof buf_ && !flush()) return false;
        buf_[n_++] = static_cast<unsigned char>(u & 0xFF);
        buf_[n_++] = static_cast<unsigned char>(u >> 8);
        return true;
    }
    bool put(const unit* s) {
        for (; *s; ++s)
            if (!put(*s)) return false;
        return true;
    }
    bool flush() {
        std::size_t n = n_;
        n_ = 0;
        return n == 0 || stream_write(buf_, 1, n, s_) == n;
    }

private:
    stream s_;
    std::size_t n_ = 0;
    unsigned char buf_[1 << 14];
};

// Appends n in decimal, zero-padded to at least `width` digits, as "%0*d" does.
char* put_number(char* p, std::int32_t n, int width) {
    if (n < 0) return p + std::sprintf(p, "%0*d", width, static_cast<int>(n));
    char digits[12];
    int k = 0;
    auto v = static_cast<std::uint32_t>(n);
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = k; i < width; ++i) *p++ = '0';
    while (k > 0) *p++ = digits[--k];
    return p;
}

// "s%05d w%03d ", widened.
bool write_prefix(std::int32_t sentence, std::int32_t word, unit_output& out) {
    char text[32];
    char* p = text;
    *p++ = 's';
    p = put_number(p, sentence, 5);
    *p++ = ' ';
    *p++ = 'w';
    p = put_number(p, word, 3);
    *p++ = ' ';
    for (char* q = text; q < p; ++q)
        if (!out.put(widen_byte(*q))) return false;
    return true;
}

// TAB, the code, CR LF.
bool write_line_end(const unit* code, unit_output& out) {
    return out.put(tab) && out.put(code) && out.put(cr) && out.put(lf);
}

// The classes of the units below 80, taken once from the suite's own tests,
// so that the common units cost no call; others ask the tests themselves.
struct ascii_classes {
    unsigned char bits[0x80];
    ascii_classes() {
        for (unit u = 0; u < 0x80; ++u)
            bits[u] = static_cast<unsigned char>((is_uspace(u) ? 1 : 0) | (is_upunct(u) ? 2 : 0));
    }
};
const ascii_classes ascii;

bool separator(unit u) { return u < 0x80 ? (ascii.bits[u] & 1) != 0 : is_uspace(u) != 0; }
bool punctuation(unit u) { return u < 0x80 ? (ascii.bits[u] & 2) != 0 : is_upunct(u) != 0; }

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

    ~run_state() {
        std::free(token_code);
        std::free(markup_code);
    }
    vert_result fail(vert_result result) {
        close_all_streams();
        return result;
    }
};

// The token loop over an opened input and output; gives the pending result,
// or the failure.
vert_result cut_tokens(stream in, unit_output& out, const run_state& st, vert_result pending) {
    std::int32_t sentence = 1, word = 1;
    unit p = u' ';  // the unit before the first counts as a separator
    bool at_end = false;
    while (!at_end) {
        bool written = false;  // some unit of this token has been written
        const unit* code = st.token_code;
        bool ended_by_punct = false;
        for (;;) {
            unit c = read_unit(in);
            unit before = p;
            p = c;
            if (c == end_of_file_unit) {
                at_end = true;
                break;
            }
            bool space = separator(c);
            if (!written && !space && !write_prefix(sentence, word, out)) return vert_result::output_write;
            if (space) {
                // After a separator, punctuation or ">" it is skipped, and an
                // open token (one ending in ">") goes on.
                if (separator(before) || punctuation(before) || before == close_markup) continue;
                break;
            }
            written = true;
            if (c == open_markup) {
                // Markup runs whole to the next ">", separators and line ends included.
                for (unit m = c;;) {
                    if (!out.put(m)) return vert_result::output_write;
                    if (m == close_markup) break;
                    m = read_unit(in);
                    p = m;
                    if (m == end_of_file_unit) {
                        at_end = true;
                        break;
                    }
                }
                code = st.markup_code;
                word = 0;
                sentence = next_number(sentence);
                break;
            }
            if (!out.put(c)) return vert_result::output_write;
            unit d;
            if (peek_unit(in, &d) != 0) return vert_result::input_read;
            if (d == end_of_file_unit) at_end = true;
            if (punctuation(c)) {
                ended_by_punct = true;
                break;
            }
            if (d == end_of_file_unit || d == open_markup || punctuation(d)) break;
        }
        if (!written) continue;
        if (!write_line_end(code, out)) return vert_result::output_write;
        // Punctuation ends a sentence from the fourth word on; markup always does (above).
        if (ended_by_punct && word > 3) {
            word = 0;
            sentence = next_number(sentence);
        }
        word = next_number(word);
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
    vert_result result = cut_tokens(in, block, st, pending);
    if (result != pending) {
        // What was cut before an input failure stays in the output.
        if (result != vert_result::output_write) block.flush();
        return st.fail(result);
    }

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
