// platform/stream.cpp: the stream registry over POSIX file descriptors.
//
// Each slot holds one open file and its buffer. A handle carries the slot
// number in its low bits and a generation above them, so a handle of a closed
// stream never matches the slot again, even after the slot is reused.
#include "platform/stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace stream_detail {
slot slots[slot_count];
}

using stream_detail::buf_size;
using stream_detail::slot;
using stream_detail::slot_bits;
using stream_detail::slot_count;
using stream_detail::slots;

namespace {

std::uint32_t generation = 0;

slot* find(stream s) {
    if (s.id == 0) return nullptr;
    slot& f = slots[s.id & (slot_count - 1)];
    return f.id == s.id ? &f : nullptr;
}

// Writes the n1 bytes at p1 and then the n2 bytes at p2, in one system call
// where the platform takes them all; gives the bytes written before a failure
// (n1 + n2 when none).
std::size_t write_pair(int fd, const unsigned char* p1, std::size_t n1, const unsigned char* p2, std::size_t n2) {
    std::size_t done = 0;
    while (n1 + n2 > 0) {
        ssize_t w;
        if (n1 == 0 || n2 == 0) {
            w = ::write(fd, n1 != 0 ? p1 : p2, n1 != 0 ? n1 : n2);
        } else {
            iovec v[2] = {{const_cast<unsigned char*>(p1), n1}, {const_cast<unsigned char*>(p2), n2}};
            w = ::writev(fd, v, 2);
        }
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (w == 0) break;
        auto u = static_cast<std::size_t>(w);
        done += u;
        std::size_t first = u < n1 ? u : n1;
        p1 += first;
        n1 -= first;
        p2 += u - first;
        n2 -= u - first;
    }
    return done;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) { return write_pair(fd, p, n, nullptr, 0) == n; }

// Writes out a pending write buffer; false (and the error flag) on failure.
bool flush_writes(slot& f) {
    if (!f.writing) return true;
    bool ok = write_all(f.fd, f.buf, f.pos);
    f.buf_offset += static_cast<long long>(f.pos);
    f.pos = f.end = 0;
    f.writing = false;
    if (!ok) f.error = true;
    return ok;
}

// Leaves read mode: puts the descriptor where the reader stands.
void drop_reads(slot& f) {
    if (f.writing || f.end == 0) return;
    long long at = f.buf_offset + static_cast<long long>(f.pos);
    ::lseek(f.fd, at, SEEK_SET);
    f.buf_offset = at;
    f.pos = f.end = 0;
}

// Refills the read buffer; false at end of file or on an error.
bool refill(slot& f) {
    if (!flush_writes(f)) return false;
    f.buf_offset += static_cast<long long>(f.end);
    f.pos = f.end = 0;
    for (;;) {
        ssize_t r = ::read(f.fd, f.buf, buf_size);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            f.error = true;
            return false;
        }
        if (r == 0) {
            f.eof = true;
            return false;
        }
        f.end = static_cast<std::size_t>(r);
        return true;
    }
}

int release(slot& f) {
    bool ok = flush_writes(f);
    if (::close(f.fd) != 0) ok = false;
    std::free(f.buf);
    f = slot{};
    return ok ? 0 : 1;
}

}  // namespace

stream open_stream(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return no_stream;
    bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    bool rd = false, wr = false, app = false;
    switch (mode[0]) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; rd = true; wr = plus; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; wr = true; rd = plus; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; wr = true; rd = plus; app = true; break;
        default: return no_stream;
    }
    // "x" with "w": only a new file, never through a link (as C11's "wx").
    if (mode[0] == 'w' && std::strchr(mode, 'x') != nullptr) flags |= O_EXCL | O_NOFOLLOW;
    int idx = -1;
    for (int i = 0; i < slot_count; ++i)
        if (slots[i].id == 0) { idx = i; break; }
    if (idx < 0) {
        errno = EMFILE;
        return no_stream;
    }
    int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) return no_stream;
    if (rd) {
        // A directory opens for reading on this platform; a stream of it is refused
        // as the C library of other platforms refuses it.
        char probe;
        if (::read(fd, &probe, 0) < 0 && errno == EISDIR) {
            ::close(fd);
            return no_stream;
        }
    }
    auto* buf = static_cast<unsigned char*>(std::malloc(buf_size));
    if (buf == nullptr) {
        ::close(fd);
        if (flags & O_EXCL) ::unlink(name);  // the new file is not left behind
        errno = ENOMEM;
        return no_stream;
    }
    if (++generation >= (1u << (32 - slot_bits))) generation = 1;
    slot& f = slots[idx];
    f = slot{};
    f.id = (generation << slot_bits) | static_cast<std::uint32_t>(idx);
    f.fd = fd;
    f.can_read = rd;
    f.can_write = wr;
    f.append = app;
    f.buf = buf;
    return stream{f.id};
}

int close_stream(stream s) {
    slot* f = find(s);
    if (f == nullptr) return 1;
    return release(*f);
}

void close_all_streams() {
    for (auto& f : slots)
        if (f.id != 0) release(f);
}

int open_stream_count() {
    int n = 0;
    for (auto& f : slots)
        if (f.id != 0) ++n;
    return n;
}

int stream_detail::getc_slow(stream s) {
    slot* f = find(s);
    if (f == nullptr || !f->can_read) return -1;
    if (f->pos >= f->end || f->writing) {
        if (!refill(*f)) return -1;
    }
    return f->buf[f->pos++];
}

int stream_putc(int c, stream s) {
    unsigned char b = static_cast<unsigned char>(c);
    return stream_write(&b, 1, 1, s) == 1 ? b : -1;
}

std::size_t stream_read(void* out, std::size_t size, std::size_t n, stream s) {
    slot* f = find(s);
    if (f == nullptr || !f->can_read || size == 0 || n == 0) return 0;
    auto* dst = static_cast<unsigned char*>(out);
    std::size_t want = size * n, got = 0;
    while (got < want) {
        if (f->writing || f->pos >= f->end) {
            if (!refill(*f)) break;
        }
        std::size_t take = f->end - f->pos;
        if (take > want - got) take = want - got;
        std::memcpy(dst + got, f->buf + f->pos, take);
        f->pos += take;
        got += take;
    }
    // A partial item is consumed but not counted, as fread does.
    return got / size;
}

std::size_t stream_detail::write_slow(const void* in, std::size_t size, std::size_t n, stream s) {
    slot* f = find(s);
    if (f == nullptr || !f->can_write || size == 0 || n == 0) return 0;
    if (f->error) return 0;
    drop_reads(*f);
    const auto* src = static_cast<const unsigned char*>(in);
    std::size_t want = size * n, done = 0;
    if (!f->writing) {
        f->pos = 0;
        f->writing = true;
    }
    // The buffer is written out in pieces of buf_size, each as soon as a byte
    // follows it. Where this write completes several pieces, they go out in one
    // system call, the buffer's piece first: the same bytes reach the file, and
    // a failure shows at the same piece, as when they go one by one.
    std::size_t pieces = (f->pos + want - 1) / buf_size;
    if (pieces > 1) {
        std::size_t direct = pieces * buf_size - f->pos;
        std::size_t written = write_pair(f->fd, f->buf, f->pos, src, direct);
        if (written != pieces * buf_size) {
            // As the piece that failed: taken as written, the buffer emptied.
            std::size_t failed = written / buf_size + 1;
            f->buf_offset += static_cast<long long>(failed * buf_size);
            done = failed * buf_size - f->pos;
            f->pos = f->end = 0;
            f->writing = false;
            f->error = true;
            return done / size;
        }
        f->buf_offset += static_cast<long long>(pieces * buf_size);
        f->pos = 0;
        done = direct;
    }
    while (done < want) {
        if (f->pos == buf_size && !flush_writes(*f)) return done / size;
        if (!f->writing) {
            f->pos = 0;
            f->writing = true;
        }
        std::size_t put = buf_size - f->pos;
        if (put > want - done) put = want - done;
        std::memcpy(f->buf + f->pos, src + done, put);
        f->pos += put;
        done += put;
    }
    return done / size;
}

char* stream_gets(char* buf, int n, stream s) {
    if (buf == nullptr || n <= 0) return nullptr;
    int i = 0;
    while (i < n - 1) {
        int c = stream_getc(s);
        if (c < 0) break;
        buf[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[i] = '\0';
    return i == 0 ? nullptr : buf;
}

int stream_seek_back(stream s, long bytes) {
    slot* f = find(s);
    if (f == nullptr || bytes < 0) return 1;
    if (f->writing) {
        if (!flush_writes(*f)) return 1;
    }
    if (!f->writing && f->pos >= static_cast<std::size_t>(bytes)) {
        f->pos -= static_cast<std::size_t>(bytes);
        f->eof = false;
        return 0;
    }
    long long at = f->buf_offset + static_cast<long long>(f->pos) - bytes;
    if (at < 0) return 1;
    if (::lseek(f->fd, at, SEEK_SET) < 0) return 1;
    f->buf_offset = at;
    f->pos = f->end = 0;
    f->eof = false;
    return 0;
}

int stream_rewind(stream s) {
    slot* f = find(s);
    if (f == nullptr) return 1;
    if (!flush_writes(*f)) return 1;
    if (::lseek(f->fd, 0, SEEK_SET) < 0) return 1;
    f->buf_offset = 0;
    f->pos = f->end = 0;
    f->eof = false;
    f->error = false;
    return 0;
}

int stream_flush(stream s) {
    slot* f = find(s);
    if (f == nullptr) return 1;
    return flush_writes(*f) ? 0 : 1;
}

int stream_error(stream s) {
    slot* f = find(s);
    return f == nullptr || f->error ? 1 : 0;
}

int stream_eof(stream s) {
    slot* f = find(s);
    return f == nullptr || f->eof ? 1 : 0;
}
