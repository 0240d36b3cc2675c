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

int rename_noreplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    long r = ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */);
    if (r == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // A file system without renameat2: a hard link fails on an existing name.
    if (::link(from, to) != 0) return -1;
    if (::unlink(from) != 0) {
        ::unlink(to);
        return -1;
    }
    return 0;
}

int rename_replacing(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }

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
