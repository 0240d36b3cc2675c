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

// What one call owns; every exit goes through finish().
struct run_state {
    stream in = no_stream, out = no_stream;
    unit* token_code = nullptr;   // user code and one blank
    unit* markup_code = nullptr;  // "*VE NULL"

    int finish(int result) {
        if (result >= vert_input_open && result <= vert_memory) close_all_streams();
        std::free(token_code);
        std::free(markup_code);
        return result;
    }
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

// "s%05d w%03d " widened and written; false when the write failed.
bool write_prefix(std::int32_t sentence, std::int32_t word, stream out) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "s%05d w%03d ", static_cast<int>(sentence), static_cast<int>(word));
    unit wide[32];
    for (int i = 0; i < n; ++i) wide[i] = widen_byte(text[i]);
    wide[n] = 0;
    return write_ustring(wide, out) == 1;
}

// TAB, the code, CR LF.
bool write_line_end(const unit* code, stream out) {
    return write_unit(tab, out) == tab && write_ustring(code, out) == 1 && write_unit(cr, out) == cr &&
           write_unit(lf, out) == lf;
}

}  // namespace

int verticalise_file(const char* input_filename, const char* output_filename, const char* user_code) {
    run_state st;
    st.markup_code = ustr_from_ascii("*VE NULL");
    st.token_code = make_token_code(user_code);
    if (!st.markup_code || !st.token_code) return st.finish(vert_memory);

    st.in = open_stream(input_filename, "rb");
    if (!st.in) return st.finish(vert_input_open);
    st.out = open_stream(output_filename, "wb");
    if (!st.out) return st.finish(vert_output_open);

    int pending = vert_done;
    unit first = read_unit(st.in);
    if (first == end_of_file_unit) return st.finish(vert_input_read);
    if (write_unit(byte_order_mark, st.out) != byte_order_mark) return st.finish(vert_output_write);
    if (first != byte_order_mark) {
        // No mark: the first unit is text, so read it again.
        if (stream_rewind(st.in) != 0) return st.finish(vert_input_read);
        pending = vert_done_no_mark;
    }

    std::int32_t sentence = 1, word = 1;
    unit p = u' ';  // the unit before the first counts as a separator
    bool at_end = false;
    while (!at_end) {
        long count = 0;            // units written for this token (0 or more; only 0 matters)
        const unit* code = st.token_code;
        bool ended_by_punct = false;
        for (;;) {
            unit c = read_unit(st.in);
            unit before = p;
            p = c;
            if (c == end_of_file_unit) {
                at_end = true;
                break;
            }
            bool space = is_uspace(c);
            if (count == 0 && !space && !write_prefix(sentence, word, st.out)) return st.finish(vert_output_write);
            if (space) {
                if (is_uspace(before) || is_upunct(before) || before == close_markup) continue;
                break;
            }
            if (c == open_markup) {
                // Markup runs whole to the next ">", separators and line ends included.
                unit m = c;
                for (;;) {
                    if (write_unit(m, st.out) != m) return st.finish(vert_output_write);
                    ++count;
                    if (m == close_markup) break;
                    m = read_unit(st.in);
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
            if (write_unit(c, st.out) != c) return st.finish(vert_output_write);
            ++count;
            unit d = read_unit(st.in);
            if (d == end_of_file_unit) {
                at_end = true;
            } else if (unread_unit(st.in) != 0) {
                return st.finish(vert_input_read);
            }
            if (is_upunct(c)) {
                ended_by_punct = true;
                break;
            }
            if (d == end_of_file_unit || d == open_markup || is_upunct(d)) break;
        }
        if (count == 0) continue;
        if (!write_line_end(code, st.out)) return st.finish(vert_output_write);
        // Punctuation ends a sentence from the fourth word on; markup always does (above).
        if (ended_by_punct && word > 3) {
            word = 0;
            sentence = next_number(sentence);
        }
        word = next_number(word);
    }

    if (close_stream(st.in) != 0) {
        st.in = no_stream;
        return st.finish(vert_input_close);
    }
    st.in = no_stream;
    if (close_stream(st.out) != 0) return st.finish(vert_output_close);
    return st.finish(pending);
}
