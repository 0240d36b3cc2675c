// text/unicode_file.cpp: moving units between ustrings and streams.
//
// Units are stored low byte first. Every operation works on the caller's open
// stream and leaves opening, rewinding and closing to the caller.
#include <bit>

#include "text/ustring.h"

namespace {

// Writes one unit; true when both bytes went out.
bool put_unit(unit u, stream out) {
    unsigned char b[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
    return stream_write(b, 2, 1, out) == 1;
}

}  // namespace

unit write_unit(unit u, stream out) { return put_unit(u, out) ? u : end_of_file_unit; }

std::int8_t write_ustring(const unit* s, stream out) { return write_units(s, ustrlen(s), out); }

std::int8_t write_units(const unit* s, unsigned n, stream out) {
    if (n == 0) return 1;
    if constexpr (std::endian::native == std::endian::little) {
        return stream_write(s, sizeof(unit), n, out) == n ? 1 : -1;
    } else {
        for (unsigned i = 0; i < n; ++i)
            if (!put_unit(s[i], out)) return -1;
        return 1;
    }
}

std::int8_t write_ascii(const char* s, stream out) {
    // Success is taken from the write itself, so a byte FF (the unit FFFF) that
    // was written counts as written.
    for (; *s != '\0'; ++s)
        if (!put_unit(widen_byte(*s), out)) return -1;
    return 1;
}

int unread_unit(stream in) { return stream_seek_back(in, 2) == 0 ? 0 : 1; }

int peek_unit(stream in, unit* u) {
    std::size_t n;
    const unsigned char* b = stream_buffered(in, &n);
    if (n >= 2) {
        *u = unit_at(b);
        return 0;
    }
    if (!unit_detail::try_read_unit(in, u)) {
        *u = end_of_file_unit;
        return 0;
    }
    return unread_unit(in);
}

// Each unit is stored one step late, so that the CR of a closing CR LF is
// overwritten by the terminator. Units at places size - 1 and beyond are dropped.
unit* read_uline_n(unit* buf, unsigned size, stream in) {
    if (size == 0) return nullptr;
    const unsigned last = size - 1;  // place of the terminator of a full buffer
    unit p = 0;
    unsigned i = 0;
    for (;;) {
        unit c;
        if (!unit_detail::try_read_unit(in, &c)) {
            if (i > 0 && i - 1 < last) buf[i - 1] = p;
            buf[i < last ? i : last] = 0;
            return nullptr;
        }
        if (p == 0x000D && c == 0x000A) {
            buf[i - 1 < last ? i - 1 : last] = 0;
            return buf;
        }
        if (i > 0 && i - 1 < last) buf[i - 1] = p;
        p = c;
        if (i <= last) ++i;
    }
}

unit* read_uline(unit* buf, stream in) { return read_uline_n(buf, ~0u, in); }

unit* read_units(unit* buf, unsigned n, stream in) {
    for (unsigned i = 0; i < n; ++i)
        if (!unit_detail::try_read_unit(in, &buf[i])) return nullptr;
    buf[n] = 0;
    return buf;
}

int is_unicode_file(stream in) { return read_unit(in) == byte_order_mark ? 1 : 0; }
