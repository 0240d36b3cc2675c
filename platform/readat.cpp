// platform/readat.cpp: positioned reads over a plain file descriptor.
#include "platform/readat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Retries only an open that a signal interrupted; any other failure returns -1 at once.
int open_read_at(const char* name) {
    int fd;
    do fd = ::open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Loops because pread may give fewer bytes than asked, moving dst, n and offset on by each gain; a
// zero return, the file ending first, gives 1, and n of 0 gives 0 at once.
int read_at(int fd, void* buf, std::size_t n, std::uint64_t offset) {
    auto* dst = static_cast<unsigned char*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 1;
        dst += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return 0;
}

int close_read_at(int fd) { return ::close(fd) == 0 ? 0 : 1; }
