// platform/cleanup.cpp: the table of files to remove on a signal, the signal
// handler, and the creation of temporary files.
#include "platform/cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

constexpr int max_files = 16;
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// A slot's name is written only while it is free and read by the handler only
// while it is used, so the two never meet. The marks lie apart from the names
// and start as zeros, every slot free: looking for a slot reads one page, not
// the page of every slot's name.
volatile sig_atomic_t used[max_files];
char names[max_files][cleanup_name_max];

void (*volatile terminal_hook)() = nullptr;
volatile pid_t child = 0;
bool installed = false;

// Waits up to `ms` milliseconds for the child to end; true when it has.
bool wait_child(pid_t pid, int ms) {
    for (int waited = 0;; waited += 10) {
        pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (waited >= ms) return false;
        timespec ten{0, 10 * 1000 * 1000};
        ::nanosleep(&ten, nullptr);
    }
}

// Stops the child's process group: the signal first, SIGKILL for a group
// that does not end within a few seconds; then waits a little for the rest of
// the group (the programs the shell started) to go.
void stop_child(int sig) {
    pid_t pid = child;
    if (pid <= 0) return;
    ::kill(-pid, sig);
    if (!wait_child(pid, 5000)) {
        ::kill(-pid, SIGKILL);
        wait_child(pid, 5000);
    }
    for (int i = 0; i < 500 && ::kill(-pid, 0) == 0; ++i) {
        timespec ten{0, 10 * 1000 * 1000};
        ::nanosleep(&ten, nullptr);
    }
}

void on_signal(int sig) {
    int saved = errno;
    if (terminal_hook != nullptr) terminal_hook();
    stop_child(sig);
    for (int i = 0; i < max_files; ++i)
        if (used[i]) ::unlink(names[i]);
    errno = saved;
    end_by_signal(sig);
}

void install() {
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : handled) sigaddset(&sa.sa_mask, sig);
    for (int sig : handled) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

void mask_signals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : handled) sigaddset(&set, sig);
    ::sigprocmask(how, &set, nullptr);
}

// Six letters or digits, from the system's random source where it answers.
void unique_part(char* out) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long counter = 0;
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        unsigned long long x = static_cast<unsigned long long>(::getpid()) * 2654435761ULL ^
                               static_cast<unsigned long long>(std::time(nullptr)) ^ (++counter * 40503ULL);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(x);
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    for (int i = 0; i < 6; ++i) out[i] = digits[bytes[i] % (sizeof digits - 1)];
    out[6] = '\0';
}

}  // namespace

int cleanup_add(const char* name) {
    install();
    if (name == nullptr || std::strlen(name) >= cleanup_name_max) return 1;
    for (int i = 0; i < max_files; ++i) {
        if (used[i]) continue;
        std::strcpy(names[i], name);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        used[i] = 1;
        return 0;
    }
    return 1;
}

void cleanup_done(const char* name) {
    if (name == nullptr) return;
    for (int i = 0; i < max_files; ++i)
        if (used[i] && std::strcmp(names[i], name) == 0) used[i] = 0;
}

int cleanup_remove(const char* name) {
    int r = remove_file(name);
    cleanup_done(name);
    return r;
}

stream open_output(const char* name, const char* mode) {
    hold_signals();
    stream s = open_stream(name, mode);
    if (s && is_regular_file(name)) cleanup_add(name);
    release_signals();
    return s;
}

stream create_temp(const char* beside, const char* stem, char* name, std::size_t cap) {
    int dir_len = 0;
    if (beside != nullptr) {
        const char* slash = std::strrchr(beside, '/');
        if (slash != nullptr) dir_len = static_cast<int>(slash - beside + 1);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char part[7];
        unique_part(part);
        int n = std::snprintf(name, cap, "%.*s%s.%s", dir_len, beside != nullptr ? beside : "", stem, part);
        if (n < 0 || static_cast<std::size_t>(n) >= cap || static_cast<std::size_t>(n) >= cleanup_name_max) {
            errno = ENAMETOOLONG;
            return no_stream;
        }
        hold_signals();
        stream s = open_stream(name, "wbx");
        int err = errno;
        if (s) cleanup_add(name);
        release_signals();
        if (s) return s;
        if (err != EEXIST) return no_stream;
    }
    return no_stream;
}

void hold_signals() {
    install();
    mask_signals(SIG_BLOCK);
}

void release_signals() { mask_signals(SIG_UNBLOCK); }

void set_terminal_restore(void (*hook)()) {
    install();
    terminal_hook = hook;
}

void set_signal_child(pid_t pid) {
    install();
    child = pid;
}

[[noreturn]] void end_by_signal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}
