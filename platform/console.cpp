// platform/console.cpp: the one reader of standard input, and the screen.
#include "platform/console.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

unsigned char inbuf[4096];
int in_pos = 0, in_end = 0;
int pushed[8];
int npushed = 0;  // bytes put back, or second codes of extended keys
int tty = -1;

bool is_tty() {
    if (tty < 0) tty = ::isatty(0) ? 1 : 0;
    return tty == 1;
}

bool refill() {
    std::fflush(stdout);
    for (;;) {
        ssize_t r = ::read(0, inbuf, sizeof inbuf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        in_pos = 0;
        in_end = static_cast<int>(r);
        return true;
    }
}

// A byte from the buffer or the descriptor, without put-back handling.
int raw_byte() {
    if (in_pos >= in_end && !refill()) return con_eof;
    return inbuf[in_pos++];
}

// 1 when a byte arrives within `ms` milliseconds (terminal escape sequences).
bool byte_follows(int ms) {
    if (in_pos < in_end) return true;
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Terminal mode for single keys: no line discipline, no echo.
struct raw_mode {
    termios saved{};
    bool active = false;
    raw_mode() {
        if (::tcgetattr(0, &saved) == 0) {
            termios t = saved;
            t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            active = ::tcsetattr(0, TCSANOW, &t) == 0;
        }
    }
    ~raw_mode() {
        if (active) ::tcsetattr(0, TCSANOW, &saved);
    }
};

// Maps a terminal escape sequence (after ESC) to a prefix and a second code.
// Gives 0 for a sequence this console does not know (it is passed over).
int map_escape(int* second) {
    if (!byte_follows(30)) {
        *second = -1;
        return 0x1B;  // a lone Escape key
    }
    int c = raw_byte();
    if (c == 'O') {
        int d = raw_byte();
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
    int d = raw_byte();
    while (d >= '0' && d <= '9') {
        num = num * 10 + (d - '0');
        d = raw_byte();
    }
    while (d == ';' || (d >= '0' && d <= '9')) d = raw_byte();  // modifiers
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
    if (npushed > 0) {
        // A second code of an extended key, or a byte a line or number reader
        // put back; a line feed put back is Enter as it would be when read.
        int c = pushed[--npushed];
        return c == '\n' ? 0x0D : c;
    }
    if (!is_tty()) {
        int c = raw_byte();
        if (c == con_eof) return c;
        if (c == '\n') c = 0x0D;
        if (echo) {
            std::putchar(c == 0x0D ? '\n' : c);
            std::fflush(stdout);
        }
        return c;
    }
    std::fflush(stdout);
    raw_mode mode;
    int c = raw_byte();
    if (c == con_eof) return c;
    if (c == 0x1B) {
        int second = -1;
        int first = map_escape(&second);
        if (second >= 0) pushed[npushed++] = second;
        return first;
    }
    if (c == '\n') c = 0x0D;
    if (c == 0x7F) c = 0x08;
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
