// text/ascii.cpp: small operations on 8-bit strings and on files byte by byte.
#include "text/ascii.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "platform/process.h"

int strsame(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

int strprefixlen(const char* a, const char* b) {
    int k = 0;
    while (a[k] == b[k]) {
        if (a[k] == '\0') return k + 1;
        ++k;
    }
    return k;
}

int stralpha(const char* a, const char* b) {
    // Bytes compare as signed values, so 80..FF sort before the terminator.
    for (std::size_t k = 0;; ++k) {
        auto x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
        if (x < y) return -1;
        if (x > y) return 1;
        if (x == 0) return 0;
    }
}

void strlower(char* s) {
    for (; *s != '\0'; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s + 0x20);
}

void strip_extension(char* name) {
    std::size_t n = std::strlen(name);
    if (n >= 4 && name[n - 4] == '.') name[n - 4] = '\0';
}

char* output_filename(const char* name) {
    static constexpr char suffix[] = "_output.txt";
    // 300 bytes as a rule; a longer name gets a block that holds it whole.
    std::size_t need = std::strlen(name) + sizeof suffix;
    auto* out = static_cast<char*>(std::malloc(need > 300 ? need : 300));
    if (out == nullptr) return nullptr;
    std::strcpy(out, name);
    std::strcat(out, suffix);
    return out;
}

int binary_to_int(const char* s) {
    // Formed in 32 bits: of a longer string only the last 32 digits count.
    std::uint32_t v = 0;
    for (const char* p = s; *p != '\0'; ++p) {
        if (*p != '0' && *p != '1') return 0;
        v = (v << 1) | static_cast<std::uint32_t>(*p - '0');
    }
    return static_cast<int>(v);
}

int is_space(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0x09: case 0x0A: case 0x0B: case 0x0D: case 0x20: case 0xA0: return 1;
        default: return 0;
    }
}

int is_punct(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0x21: case 0x22: case 0x26: case 0x27: case 0x28: case 0x29: case 0x2A: case 0x2C: case 0x2E:
        case 0x2F: case 0x3A: case 0x3B: case 0x3F: case 0x5B: case 0x5D: case 0x7B: case 0x7D:
        case 0xA1: case 0xA7: case 0xAB: case 0xB6: case 0xB7: case 0xBB: case 0xBF:
            return 1;
        default:
            return 0;
    }
}

unsigned char read_byte(stream in) {
    int c = stream_getc(in);
    return c < 0 ? 0xFF : static_cast<unsigned char>(c);
}

void wait_seconds(int n) {
    // Sleeps until the deadline rather than spinning on the clock.
    if (n <= 0) return;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(n);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

int file_size(const char* name) {
    stream in = open_stream(name, "rb");
    if (!in) {
        err_printf("!File open error when calculating file size");
        close_all_streams();
        return 0;
    }
    // Counted in blocks; a read error ends the count like the end of the file.
    long long count = 0;
    char block[1 << 14];
    std::size_t got;
    while ((got = stream_read(block, 1, sizeof block, in)) > 0) count += static_cast<long long>(got);
    if (close_stream(in) != 0) {
        err_printf("! File close error when calculating file size");
        close_all_streams();
    }
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

namespace {
// True when both names reach one existing file.
bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace

int copy_file(const char* source, const char* target) {
    stream in = open_stream(source, "rb");
    if (!in) {
        err_printf("!File open error when copying file");
        close_all_streams();
        return 1;
    }
    // Opening the target for writing would empty the source: a file copied
    // onto itself already holds the copy.
    stream out = no_stream;
    if (!same_file(source, target)) {
        out = open_stream(target, "wb");
        if (!out) {
            err_printf("!File open error when copying file");
            close_all_streams();
            return 1;
        }
        char block[1 << 14];
        std::size_t got;
        while ((got = stream_read(block, 1, sizeof block, in)) > 0) {
            if (stream_write(block, 1, got, out) != got) {
                err_printf("! File write error when copying file");
                close_all_streams();
                return 1;
            }
        }
    }
    if (close_stream(in) != 0 || (out && close_stream(out) != 0)) {
        err_printf("! File close error when copying file");
        close_all_streams();
        return 1;
    }
    return 0;
}
