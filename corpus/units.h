// corpus/units.h: small unit helpers shared by the corpus readers.
#pragma once

#include "platform/stream.h"
#include "text/ustring.h"

inline bool is_ascii_digit(unit u) { return u >= u'0' && u <= u'9'; }

// Reads and drops units through the next CR LF pair, however long the line
// (a lone CR or LF does not end it; a unit FFFF is data). 0 when the pair was
// met, 1 when the file ended first.
int skip_line_crlf(stream in);

// Copies at most width-1 units of src and a terminator into dst.
void copy_field(unit* dst, const unit* src, int width);

// The units of a line for a reader that takes them one at a time: from the
// stream itself, or from the bytes already in its buffer, where nearly every
// line lies whole and is read without a call per unit. When the buffer ends
// before the line does, `dry` is set (get then gives FFFF) and the line is to
// be read again from the stream; otherwise the reader consumes `at` bytes.
// unget steps back one unit and gives false when the stream refused.
struct stream_units {
    stream in;
    unit get() { return read_unit(in); }
    bool unget() { return unread_unit(in) == 0; }
};

struct buffered_units {
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    std::size_t at = 0;
    bool dry = false;
    explicit buffered_units(stream in) { p = stream_buffered(in, &n); }
    buffered_units(const unsigned char* bytes, std::size_t count) : p(bytes), n(count) {}
    unit get() {
        if (n - at < 2) {
            dry = true;
            return end_of_file_unit;
        }
        unit u = unit_at(p + at);
        at += 2;
        return u;
    }
    bool unget() {
        if (!dry) at -= 2;
        return true;
    }
};
