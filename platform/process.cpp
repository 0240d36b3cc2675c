// platform/process.cpp: fatal stop, console order, rename, removal, commands.
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/stream.h"

extern char** environ;

namespace {
void (*fatal_hook)() = nullptr;
}

void set_fatal_stop_hook(void (*hook)()) { fatal_hook = hook; }

[[noreturn]] void fatal_stop() {
    std::fflush(stdout);
    close_all_streams();
    if (fatal_hook != nullptr) fatal_hook();
    std::exit(1);
}

void err_vprintf(const char* format, std::va_list args) {
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

void err_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    err_vprintf(format, args);
    va_end(args);
}

namespace {

// Moves a file onto another file system, where no rename reaches: copies it
// into a new file of the new name (created only if the name is free) and then
// removes the old one. On any failure the new file is removed again and the
// old one stays.
int move_across_devices(const char* from, const char* to) {
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return -1;
    }
    bool ok = true;
    static char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (ok && ::unlink(from) != 0) ok = false;
    if (!ok) {
        ::unlink(to);
        return -1;
    }
    return 0;
}

}  // namespace

int rename_noreplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    long r = ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */);
    if (r == 0) return 0;
    if (errno == EXDEV) return move_across_devices(from, to);
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // A file system without renameat2: a hard link fails on an existing name.
    if (::link(from, to) != 0) return errno == EXDEV ? move_across_devices(from, to) : -1;
    if (::unlink(from) != 0) {
        ::unlink(to);
        return -1;
    }
    return 0;
}

int remove_file(const char* name) { return ::unlink(name) == 0 ? 0 : -1; }

int is_regular_file(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int run_shell(const char* script, const char* const* args, int argc) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("sh"));
    argv.push_back(const_cast<char*>("-c"));
    argv.push_back(const_cast<char*>(script));
    argv.push_back(const_cast<char*>("sh"));
    for (int i = 0; i < argc; ++i) argv.push_back(const_cast<char*>(args[i]));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) {
        // The shell's own "not found" (127) and "cannot run" (126) also mean
        // the command could not be started; they are non-zero either way.
        return WEXITSTATUS(status);
    }
    return -1;
}
