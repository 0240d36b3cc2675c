// platform/stream.h: the file streams of the process.
//
// Every file stream lives in one process-wide registry and is reached through a
// small handle. close_all_streams() closes every registered stream at once; a
// handle that outlives its stream stays harmless: reads give end of file, writes
// fail and closing it reports failure. Streams are buffered, so moving one byte
// or one unit costs no system call, and a stream that is read can step back and
// rewind over its buffer.
//
// Modes follow the C library's: "r" reads, "w" creates or empties and writes,
// "a" appends; "+" adds the other direction; "b" changes nothing (every stream
// is binary on this platform); "x" with "w" creates only a new file and never
// follows a link (an existing name of any kind is refused, errno EEXIST).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct stream {
    std::uint32_t id = 0;  // 0: no stream
    explicit operator bool() const { return id != 0; }
    bool operator==(const stream&) const = default;
};

inline constexpr stream no_stream{};

// Opens a named file; no_stream when the platform refuses (or every slot is
// taken), errno then telling why.
stream open_stream(const char* name, const char* mode);
// Flushes and closes; 0 on success, 1 when a write-back or the close failed or
// the stream was no longer open. The handle is dead afterwards either way.
int close_stream(stream s);
// Closes every open stream of the process, in no particular order.
void close_all_streams();
// Number of streams now open (for tests).
// No program of the suite calls this.
int open_stream_count();

// Byte input: the next byte (0 to 255), or -1 at end of file, on a read error
// or on a dead handle.
int stream_getc(stream s);
// Byte output: c on success, -1 on failure.
// No program of the suite calls this.
int stream_putc(int c, stream s);
// Block transfers, counted in items of `size` bytes as fread/fwrite do.
std::size_t stream_read(void* buf, std::size_t size, std::size_t n, stream s);
inline std::size_t stream_write(const void* buf, std::size_t size, std::size_t n, stream s);
// Reads up to n-1 bytes, stopping after a line feed; null at end of file with
// nothing read. The line feed is kept, as fgets keeps it.
// No program of the suite calls this.
char* stream_gets(char* buf, int n, stream s);
// Moves the read position back by `bytes`; 0 when done, 1 when refused (before
// the start of the file, or on a dead handle).
int stream_seek_back(stream s, long bytes);
// Back to the first byte; 0 when done, 1 when refused.
int stream_rewind(stream s);
// Writes out what is buffered; 0 on success, 1 on failure.
// No program of the suite calls this.
int stream_flush(stream s);
// 1 once a read or write on the stream has failed, else 0 (also 1 for a dead handle).
int stream_error(stream s);
// 1 once a read met the end of the file.
int stream_eof(stream s);
// 1 when a read failed on a live stream before its end (a file that opens but
// cannot be read), which a reader that stops at the first failed read would
// otherwise take for the end of the file; 0 for a dead handle.
inline int stream_read_failed(stream s) { return stream_error(s) && !stream_eof(s) ? 1 : 0; }

namespace stream_detail {
// The fast path of stream_getc lives here so that reading a unit is a few
// instructions; everything else goes through stream.cpp.
inline constexpr int slot_bits = 6;
inline constexpr int slot_count = 1 << slot_bits;
struct slot {
    std::uint32_t id = 0;
    int fd = -1;
    bool can_read = false, can_write = false, append = false;
    bool error = false, eof = false;
    bool writing = false;             // the buffer holds bytes still to write
    unsigned char* buf = nullptr;
    std::size_t pos = 0, end = 0;     // read window [pos, end) or write fill [0, pos)
    long long buf_offset = 0;         // file offset of buf[0]
};
extern slot slots[slot_count];
inline constexpr std::size_t buf_size = 1 << 16;  // bytes of each stream's buffer
int getc_slow(stream s);
std::size_t write_slow(const void* buf, std::size_t size, std::size_t n, stream s);
}  // namespace stream_detail

// The bytes that the next reads give without going to the file: a pointer to
// them and their count in *n (0 when nothing is buffered, the stream is
// writing or the handle is dead). stream_consume takes the first n of them,
// as n reads would; n is at most the count given.
inline const unsigned char* stream_buffered(stream s, std::size_t* n) {
    stream_detail::slot& f = stream_detail::slots[s.id & (stream_detail::slot_count - 1)];
    if (f.id != s.id || s.id == 0 || f.writing || f.pos >= f.end) {
        *n = 0;
        return nullptr;
    }
    *n = f.end - f.pos;
    return f.buf + f.pos;
}
inline void stream_consume(stream s, std::size_t n) {
    stream_detail::slots[s.id & (stream_detail::slot_count - 1)].pos += n;
}

// The offset in the file of a byte p that stream_buffered gave for s (p lies
// in the stream's buffer).
inline long long stream_offset_of(stream s, const unsigned char* p) {
    const stream_detail::slot& f = stream_detail::slots[s.id & (stream_detail::slot_count - 1)];
    return f.buf_offset + (p - f.buf);
}

inline int stream_getc(stream s) {
    stream_detail::slot& f = stream_detail::slots[s.id & (stream_detail::slot_count - 1)];
    if (f.id == s.id && s.id != 0 && !f.writing && f.pos < f.end) return f.buf[f.pos++];
    return stream_detail::getc_slow(s);
}

// Room for n bytes at the end of the buffer of a stream that is writing,
// for a writer that assembles its bytes in place: a pointer to it, or null
// when stream_write of n bytes would not put them straight into the buffer
// (the writer then goes through stream_write). stream_commit takes the first
// n bytes put there as written, as stream_write of them would.
inline unsigned char* stream_room(stream s, std::size_t n) {
    stream_detail::slot& f = stream_detail::slots[s.id & (stream_detail::slot_count - 1)];
    if (f.id == s.id && s.id != 0 && f.writing && !f.error && n != 0 && n <= stream_detail::buf_size - f.pos)
        return f.buf + f.pos;
    return nullptr;
}
// The bytes that stream_room can give at most just now: 0 when it gives none.
inline std::size_t stream_room_left(stream s) {
    stream_detail::slot& f = stream_detail::slots[s.id & (stream_detail::slot_count - 1)];
    if (f.id == s.id && s.id != 0 && f.writing && !f.error) return stream_detail::buf_size - f.pos;
    return 0;
}
inline void stream_commit(stream s, std::size_t n) {
    stream_detail::slots[s.id & (stream_detail::slot_count - 1)].pos += n;
}

// Bytes that fit in the buffer of a stream that is writing are put there at
// once; everything else goes through stream.cpp.
inline std::size_t stream_write(const void* buf, std::size_t size, std::size_t n, stream s) {
    std::size_t bytes = size * n;
    if (unsigned char* room = stream_room(s, bytes)) {
        std::memcpy(room, buf, bytes);
        stream_commit(s, bytes);
        return n;
    }
    return stream_detail::write_slow(buf, size, n, s);
}
