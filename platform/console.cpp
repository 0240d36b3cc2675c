// platform/console.cpp: the one reader of standard input, and the screen.
#include "platform/console.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cleanup.h"

namespace {

unsigned char inbuf[4096];
int in_pos = 0, in_end = 0;
int pushed[8];
int npushed = 0;       // bytes put back
int second_code = -1;  // the waiting second code of an extended key
int tty = -1;

bool is_tty() {
    if (tty < 0) tty = ::isatty(0) ? 1 : 0;
    return tty == 1;
}

// Terminal modes. The first single key read takes the terminal out of line
// mode and echo, and it stays so until the process ends (keys typed ahead are
// then never echoed either); a read of a line or a number gives the terminal
// its own line mode and echo back for as long as it waits, so the user sees
// what he types. The saved mode is put back at exit and on the usual signals.
enum class term_mode { untouched, keys, lines };
term_mode mode = term_mode::untouched;
termios saved_mode{};
termios key_mode{};

void set_mode(term_mode m) {
    if (mode == m || mode == term_mode::untouched) return;
    if (::tcsetattr(0, TCSANOW, m == term_mode::keys ? &key_mode : &saved_mode) == 0) mode = m;
}

void restore_terminal() {
    if (mode == term_mode::keys) ::tcsetattr(0, TCSANOW, &saved_mode);
}

// SIGQUIT and SIGTSTP; SIGINT, SIGTERM and SIGHUP go through the platform's
// cleanup handler, which calls restore_terminal first.
void on_signal(int sig) {
    bool keys = mode == term_mode::keys;
    restore_terminal();
    if (sig == SIGTSTP) {
        ::raise(SIGSTOP);
        if (keys) ::tcsetattr(0, TCSANOW, &key_mode);
        return;
    }
    end_by_signal(sig);
}

void enter_key_mode() {
    if (mode != term_mode::untouched) {
        set_mode(term_mode::keys);
        return;
    }
    if (::tcgetattr(0, &saved_mode) != 0) return;
    key_mode = saved_mode;
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSANOW, &key_mode) != 0) return;
    mode = term_mode::keys;
    std::atexit(restore_terminal);
    set_terminal_restore(restore_terminal);
    for (int sig : {SIGQUIT, SIGTSTP}) std::signal(sig, on_signal);
}

// Reads more of standard input into the buffer; for a key in key mode, for a
// line or number (in a terminal that has been in key mode) in line mode.
bool refill(bool for_key = false) {
    // The mode changes before the prompt shows, so that nothing typed after
    // the prompt is echoed by the terminal's own line mode.
    if (is_tty()) {
        if (for_key) enter_key_mode();
        else set_mode(term_mode::lines);
    }
    std::fflush(stdout);
    for (;;) {
        ssize_t r = ::read(0, inbuf, sizeof inbuf);
        if (r < 0 && errno == EINTR) continue;
        if (!for_key) set_mode(term_mode::keys);
        if (r <= 0) return false;
        in_pos = 0;
        in_end = static_cast<int>(r);
        return true;
    }
}

// A byte from the buffer or the descriptor, without put-back handling.
int raw_byte(bool for_key = false) {
    if (in_pos >= in_end && !refill(for_key)) return con_eof;
    return inbuf[in_pos++];
}

// 1 when a byte arrives within `ms` milliseconds (terminal escape sequences).
bool byte_follows(int ms) {
    if (in_pos < in_end) return true;
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Maps a terminal escape sequence (after ESC) to a prefix and a second code.
// Gives 0 for a sequence this console does not know (it is passed over).
int map_escape(int* second) {
    if (!byte_follows(30)) {
        *second = -1;
        return 0x1B;  // a lone Escape key
    }
    int c = raw_byte(true);
    if (c == 'O') {
        int d = raw_byte(true);
        switch (d) {
            case 'P': *second = 0x3B; return 0x00;
            case 'Q': *second = 0x3C; return 0x00;
            case 'R': *second = 0x3D; return 0x00;
            case 'S': *second = 0x3E; return 0x00;
            case 'H': *second = 0x47; return 0xE0;
            case 'F': *second = 0x4F; return 0xE0;
            default: *second = 0x00; return 0x00;
        }
    }
    if (c != '[') {
        *second = 0x00;
        return 0x00;
    }
    int num = 0;
    int d = raw_byte(true);
    while (d >= '0' && d <= '9') {
        num = num * 10 + (d - '0');
        d = raw_byte(true);
    }
    while (d == ';' || (d >= '0' && d <= '9')) d = raw_byte(true);  // modifiers
    switch (d) {
        case 'A': *second = 0x48; return 0xE0;
        case 'B': *second = 0x50; return 0xE0;
        case 'C': *second = 0x4D; return 0xE0;
        case 'D': *second = 0x4B; return 0xE0;
        case 'H': *second = 0x47; return 0xE0;
        case 'F': *second = 0x4F; return 0xE0;
        case '~':
            switch (num) {
                case 1: *second = 0x47; return 0xE0;
                case 2: *second = 0x52; return 0xE0;
                case 3: *second = 0x53; return 0xE0;
                case 4: *second = 0x4F; return 0xE0;
                case 5: *second = 0x49; return 0xE0;
                case 6: *second = 0x51; return 0xE0;
                case 15: *second = 0x3F; return 0x00;
                case 17: *second = 0x40; return 0x00;
                case 18: *second = 0x41; return 0x00;
                case 19: *second = 0x42; return 0x00;
                case 20: *second = 0x43; return 0x00;
                case 21: *second = 0x44; return 0x00;
                case 23: *second = 0x85; return 0xE0;
                case 24: *second = 0x86; return 0xE0;
                default: *second = 0x00; return 0x00;
            }
        default: *second = 0x00; return 0x00;
    }
}

int getkey(bool echo) {
    if (second_code >= 0) {
        int c = second_code;
        second_code = -1;
        return c;
    }
    if (is_tty()) enter_key_mode();
    std::fflush(stdout);
    int c = npushed > 0 ? pushed[--npushed] : raw_byte(true);
    if (c == con_eof) return c;
    if (is_tty()) {
        if (c == 0x1B) {
            int first = map_escape(&second_code);
            return first;
        }
        if (c == 0x7F) c = 0x08;
    }
    if (c == '\n') c = 0x0D;
    if (!is_tty() && (c == 0x00 || c == 0xE0)) {
        // From a pipe, the byte after a prefix is its second code, which a
        // key read takes next (and never echoes).
        int d = npushed > 0 ? pushed[--npushed] : raw_byte(true);
        if (d != con_eof) second_code = d;
    }
    if (echo) {
        std::putchar(c == 0x0D ? '\n' : c);
        std::fflush(stdout);
    }
    return c;
}

}  // namespace

int con_read_byte() {
    if (npushed > 0) return pushed[--npushed];
    return raw_byte();
}

void con_unread_byte(int c) {
    if (c != con_eof && npushed < 8) pushed[npushed++] = c;
}

int con_read_line(char* buf, int n) {
    int kept = 0, seen = 0;
    for (;;) {
        int c = con_read_byte();
        if (c == con_eof) {
            if (seen == 0) {
                if (n > 0) buf[0] = '\0';
                return con_eof;
            }
            break;
        }
        ++seen;
        if (c == '\n') break;
        if (kept < n - 1) buf[kept++] = static_cast<char>(c);
    }
    if (kept > 0 && buf[kept - 1] == '\r') --kept;
    if (n > 0) buf[kept] = '\0';
    return kept;
}

int con_read_int(int* value) {
    int c = con_read_byte();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = con_read_byte();
    if (c == con_eof) return con_eof;
    bool neg = false;
    if (c == '-' || c == '+') {
        neg = c == '-';
        int d = con_read_byte();
        if (d < '0' || d > '9') {
            con_unread_byte(d);
            // scanf consumes the sign; what follows it stays unread.
            return 0;
        }
        c = d;
    }
    if (c < '0' || c > '9') {
        con_unread_byte(c);
        return 0;
    }
    long long v = 0;
    while (c >= '0' && c <= '9') {
        if (v < static_cast<long long>(INT_MAX) + 1) v = v * 10 + (c - '0');
        c = con_read_byte();
    }
    con_unread_byte(c);
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = static_cast<int>(v);
    return 1;
}

int con_getkey() { return getkey(false); }
int con_getkey_echo() { return getkey(true); }

void con_discard_pending() {
    if (!is_tty()) return;
    npushed = 0;
    second_code = -1;
    in_pos = in_end = 0;
    ::tcflush(0, TCIFLUSH);
}

int con_is_terminal() { return is_tty() ? 1 : 0; }

void clear_screen() {
    if (::isatty(1)) {
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
    }
}
