// corpus/token.cpp: the token record, its reader and its writer.
//
// load_token reads unit by unit and looks back at most one unit; lines it
// passes over are skipped without being kept, whatever their length. A token
// line that lies whole in the stream's buffer is read there.
// write_token assembles a whole line and writes it with one call.
#include "corpus/token.h"

#include <cstdio>
#include <cstring>

#include "corpus/units.h"
#include "platform/process.h"
#include "text/charclass.h"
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

int token_is_null(const token* t) { return ustrsame_ascii(t->tags[0], "NULL"); }

namespace {

[[noreturn]] void rewind_failed() {
    err_printf("File rewind error in load_token, program aborts!");
    fatal_stop();
}

// The units of a token line come from the stream itself, or from the bytes
// already in its buffer: nearly every line lies whole in the buffer and is
// read there without a call per unit. When the buffer ends before the line
// does, `dry` is set and the line is read again from the stream.
struct from_stream {
    stream in;
    unit get() { return read_unit(in); }
    void unget() {
        if (unread_unit(in) != 0) rewind_failed();
    }
};

struct from_buffer {
    const unsigned char* p;
    std::size_t n;
    std::size_t at = 0;
    bool dry = false;
    unit get() {
        if (n - at < 2) {
            dry = true;
            return end_of_file_unit;
        }
        unit u = static_cast<unit>(p[at] | (p[at + 1] << 8));
        at += 2;
        return u;
    }
    void unget() {
        if (!dry) at -= 2;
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

// Reads the next token/tag line into the empty record t, as load_token
// describes; false when the data has ended.
bool fill_token(token* t, stream in) {
    // Find the next line that begins with "s".
    for (;;) {
        unit c = read_unit(in);
        if (c == end_of_file_unit) return false;
        if (c == u's') break;
        if (c == byte_order_mark) continue;
        if (c == u'\r') {
            if (unread_unit(in) != 0) rewind_failed();
        }
        if (skip_line_crlf(in) != 0) return false;
    }
    std::size_t n;
    const unsigned char* bytes = stream_buffered(in, &n);
    from_buffer buffered{bytes, n};
    bool is_line = read_token_line(t, buffered);
    if (!buffered.dry) {
        stream_consume(in, buffered.at);
    } else {
        std::memset(t, 0, sizeof *t);
        from_stream direct{in};
        is_line = read_token_line(t, direct);
    }
    return is_line;
}

}  // namespace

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

int write_token(const token* t, stream out) {
    // Every field within its width needs at most 473 units.
    unit line[500];
    unsigned n = 0;
    auto put = [&](unit u) { line[n++] = u; };
    auto put_field = [&](const unit* s, int width) {
        for (int i = 0; i < width - 1 && s[i] != 0; ++i) put(s[i]);
    };
    put(u's');
    put_field(t->sentence_no, sentence_no_width);
    put(u' ');
    put(u'w');
    put_field(t->word_no, word_no_width);
    put(u' ');
    put_field(t->wordform, wordform_width);
    put(u'\t');
    put_field(t->user_code, user_code_width);
    put(u' ');
    for (int slot = 0; slot < tag_slots && t->tags[slot][0] != 0; ++slot) {
        if (slot > 0) put(u' ');
        put_field(t->tags[slot], tag_width);
        if (unsigned v = t->probs[slot]; v != 0) {
            // "/" and the value in decimal, without leading zeros.
            put(u'/');
            if (v >= 100) put(static_cast<unit>(u'0' + v / 100));
            if (v >= 10) put(static_cast<unit>(u'0' + v / 10 % 10));
            put(static_cast<unit>(u'0' + v % 10));
        }
    }
    put(u'\r');
    put(u'\n');
    if (write_units(line, n, out) != 1) {
        std::printf("Error writing token/tag line to file!\n");
        close_all_streams();
        return 1;
    }
    return 0;
}
