// text/ustring.h: units, ustrings and Unicode files.
//
// A unit is one UTF-16 code unit, stored in files low byte first; surrogates
// are units like any other. A ustring is an array of units ended by 0000. A
// Unicode file begins with the mark FEFF and ends its lines with CR LF.
//
// The unit readers and writers work on a stream their caller opened and will
// close; none of them opens, rewinds or closes a stream. Apart from ustrdup,
// ustr_from_ascii and ascii_from_ustr (which give a heap block the caller
// releases with free), every operation writes only into buffers the caller
// provides, and none checks a capacity.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/stream.h"

using unit = std::uint16_t;

inline constexpr unit end_of_file_unit = 0xFFFF;  // read at the end, or when a read fails
inline constexpr unit byte_order_mark = 0xFEFF;

// ---- unit input and output ----
// Writes u low byte first; gives u when written, FFFF when not.
unit write_unit(unit u, stream out);
// Writes the units of s before its terminator in one transfer; 1 or -1.
std::int8_t write_ustring(const unit* s, stream out);
// Writes the n units from s in one transfer; 1 or -1 (1 for none).
std::int8_t write_units(const unit* s, unsigned n, stream out);
// Writes each byte of s widened as one unit; stops at the first failure; 1 or -1.
std::int8_t write_ascii(const char* s, stream out);
// Reads one unit; FFFF when no whole unit could be read.
inline unit read_unit(stream in);
// Steps the stream back by one unit; 0 when done, 1 when refused.
int unread_unit(stream in);
// Puts the next unit in *u without taking it (FFFF when no whole unit is
// left): from the stream's buffer when it holds one, else read and stepped
// back over. 0 when done, 1 when that step back was refused.
int peek_unit(stream in, unit* u);
// Reads one line ended by CR LF into buf (without the CR LF) and gives buf;
// gives null when the file ends first, buf then holding the units read since the call.
// A lone CR or LF is an ordinary unit of the line. buf must hold the longest line.
// No program of the suite calls this.
unit* read_uline(unit* buf, stream in);
// The same for a buffer of `size` units (size >= 1): of a longer line the first
// size - 1 units are kept and the rest of the line is read and dropped, so the
// next call starts on the next line.
// No program of the suite calls this.
unit* read_uline_n(unit* buf, unsigned size, stream in);
// Reads exactly n units and a terminator into buf; null at once when a unit is missing.
// No program of the suite calls this.
unit* read_units(unit* buf, unsigned n, stream in);
// Reads one unit and gives 1 when it is the mark FEFF; the unit is consumed either way.
int is_unicode_file(stream in);

// ---- ustring primitives ----
unsigned ustrlen(const unit* s);
unit* ustrcpy(unit* dst, const unit* src);
unit* ustrcpy_ascii(unit* dst, const char* src);
// No program of the suite calls this.
unit* ustrncpy(unit* dst, const unit* src, unsigned n);
// No program of the suite calls this.
unit* ustrdup(const unit* s);
unit* ustrcat(unit* dst, const unit* src);
// No program of the suite calls this.
unit* ustrcat_ascii(unit* dst, const char* src);
// No program of the suite calls this.
unit* ustrncat(unit* dst, const unit* src, unsigned n);
// No program of the suite calls this.
std::int32_t ustrsum_diff(const unit* a, const unit* b);
// No program of the suite calls this.
unit* ustrchr(unit* s, unit u);
// No program of the suite calls this.
unit* ustrrchr(unit* s, unit u);
// No program of the suite calls this.
unsigned ustrcspn(const unit* s, const unit* set);
// No program of the suite calls this.
unsigned ustrspn(const unit* s, const unit* set);
// No program of the suite calls this.
unit* ustrstr(unit* h, const unit* needle);
// No program of the suite calls this.
unit* ustrstr_ascii(unit* h, const char* needle);
// No program of the suite calls this.
unit* ustrrev(unit* s);
unit* ustr_from_ascii(const char* s);
char* ascii_from_ustr(const unit* s);
int ustrsame(const unit* a, const unit* b);
int ustrsame_ascii(const unit* s, const char* t);
// No program of the suite calls this.
unsigned ustrprefixlen(const unit* a, const unit* b);
// No program of the suite calls this.
unit* ustrdelfront(unit* s, unsigned n);
// No program of the suite calls this.
unit* ustrdelback(unit* s, unsigned n);
int ustralpha(const unit* a, const unit* b);

// ---- hashing ----
// FNV-1a over units, 32 bits: the hash of the suite's word-form and tag tables.
inline constexpr std::uint32_t ustrhash_basis = 2166136261u;
inline std::uint32_t ustrhash_step(std::uint32_t h, unit u) { return (h ^ u) * 16777619u; }
// The hash of the units of s before its terminator.
inline std::uint32_t ustrhash(const unit* s) {
    std::uint32_t h = ustrhash_basis;
    for (; *s; ++s) h = ustrhash_step(h, *s);
    return h;
}

// Widening of one byte: signed, so 80..FF become FF80..FFFF.
inline unit widen_byte(char c) { return static_cast<unit>(static_cast<std::int16_t>(static_cast<signed char>(c))); }
// Narrowing of one unit: its low byte.
inline char narrow_unit(unit u) { return static_cast<char>(u & 0xFF); }

// The unit stored at b as files hold it, low byte first.
inline unit unit_at(const unsigned char* b) { return static_cast<unit>(b[0] | (b[1] << 8)); }

// Four units as the lanes of a 64-bit word, the first unit in the lowest 16
// bits, read from bytes that hold them low byte first.
inline std::uint64_t load_lanes(const unsigned char* bytes) {
    std::uint64_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&x, bytes, sizeof x);
    } else {
        for (int i = 3; i >= 0; --i) x = x << 16 | unit_at(bytes + 2 * i);
    }
    return x;
}
constexpr std::uint64_t lane(unsigned i) { return std::uint64_t{0xFFFF} << (16 * i); }
// The top bit of each lane of x that holds the unit u.
constexpr std::uint64_t lanes_of(std::uint64_t x, unit u) {
    constexpr std::uint64_t ones = 0x0001000100010001, lows = 0x7FFF7FFF7FFF7FFF;
    const std::uint64_t y = x ^ (ones * u);
    return ~(((y & lows) + lows) | y) & ~lows;
}

// Copies the n units at from to `to`, in the same byte order, by eight units
// at a time and the last eight at once, or a shorter string as its first and
// last half (which may overlap): for the short fields of a line, where a call
// of the library costs more than the copy.
inline void copy_short_units(void* to, const void* from, std::size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    const std::size_t bytes = 2 * n;
    if (n >= 8) {
        for (std::size_t i = 0; i + 16 < bytes; i += 16) std::memcpy(out + i, in + i, 16);
        std::memcpy(out + bytes - 16, in + bytes - 16, 16);
    } else if (n >= 4) {
        std::memcpy(out, in, 8);
        std::memcpy(out + bytes - 8, in + bytes - 8, 8);
    } else if (n >= 2) {
        std::memcpy(out, in, 4);
        std::memcpy(out + bytes - 4, in + bytes - 4, 4);
    } else if (n == 1) {
        std::memcpy(out, in, 2);
    }
}

// ---- the fast path of read_unit ----
namespace unit_detail {
// Reads one whole unit into *u; false when no whole unit could be read (the end
// of the file, a single byte left, a read error, a dead handle). A failed read
// consumes nothing, so that a later unread_unit steps back over the last whole
// unit read, not into the middle of it.
inline bool try_read_unit(stream in, unit* u) {
    stream_detail::slot& f = stream_detail::slots[in.id & (stream_detail::slot_count - 1)];
    if (f.id == in.id && in.id != 0 && !f.writing && f.pos + 2 <= f.end) {
        *u = unit_at(f.buf + f.pos);
        f.pos += 2;
        return true;
    }
    int lo = stream_getc(in);
    if (lo < 0) return false;
    int hi = stream_getc(in);
    if (hi < 0) {
        stream_seek_back(in, 1);  // the single last byte stays unread
        return false;
    }
    *u = static_cast<unit>(lo | (hi << 8));
    return true;
}
}  // namespace unit_detail

inline unit read_unit(stream in) {
    unit u;
    return unit_detail::try_read_unit(in, &u) ? u : end_of_file_unit;
}
