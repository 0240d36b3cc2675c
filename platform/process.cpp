// platform/process.cpp: fatal stop, console order, rename, removal, commands.
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/cleanup.h"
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
    // The command runs in a process group of its own, which a signal that
    // ends this process reaches too; until the child is known to the signal
    // handler, the signals wait (and the child starts with none blocked).
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    hold_signals();
    pid_t pid;
    int spawned = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned == 0) set_signal_child(pid);
    release_signals();
    if (spawned != 0) return -1;
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    set_signal_child(0);
    if (waited < 0) return -1;
    if (WIFEXITED(status)) {
        // The shell's own "not found" (127) and "cannot run" (126) also mean
        // the command could not be started; they are non-zero either way.
        return WEXITSTATUS(status);
    }
    return -1;
}

namespace {
int lock_fd = -1;
}

int lock_directory(const char* name) {
    for (;;) {
        int fd = ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? 1 : -1;
        }
        // A holder that ended removed the file it had locked; the lock that
        // counts is the one on the file now under the name.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            cleanup_add(name);
            lock_fd = fd;
            return 0;
        }
        ::close(fd);
    }
}

void unlock_directory(const char* name) {
    if (lock_fd < 0) return;
    cleanup_remove(name);
    ::close(lock_fd);
    lock_fd = -1;
}
