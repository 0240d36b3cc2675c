/*
 * Converts between UTF-8 text and UTF-16LE bytes for test fixtures and failure messages.
 * code_points decodes UTF-8 by its lead bytes, and encode writes each code point as one
 * little-endian unit or a surrogate pair, optionally adding a CR before each bare LF. to_utf8 goes
 * the other way, pairing surrogates and encoding each result with put_utf8. unicode_text builds on
 * it to drop the byte order mark and fold CR LF. ustr and u16 move between std::u16string and
 * zero-terminated unit arrays.
 */
#include "tests/support/utf16.h"

#include <cstdio>

namespace kt {

namespace {

std::vector<std::uint32_t> code_points(std::string_view s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        int n;
        // The lead byte alone sets the length: 110xxxxx gives two bytes, 1110xxxx three, and any
        // other byte of 0x80 or more, stray continuation bytes included, is taken as a four-byte
        // lead. Nothing is validated.
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // The low six bits of each following byte are appended. For example C3 A9 gives 0x03, then
        // (0x03 << 6) | 0x29 = 0xE9; a sequence cut off at the end keeps only the bits it has.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        // On cut-off input i can step past the end, and the loop condition ends the decoding
        // there.
        i += n;
    }
    return out;
}

void put_unit(std::string& out, std::uint32_t u) {
    // The low byte comes first, which is what makes the result little-endian.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
}

void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(std::string_view utf8, bool crlf) {
    std::string out;
    std::uint32_t prev = 0;
    for (std::uint32_t cp : code_points(utf8)) {
        // Only an LF not preceded by CR gets a CR, so an existing "\r\n" stays a single CR LF;
        // prev holds the previous code point.
        if (crlf && cp == '\n' && prev != '\r') put_unit(out, '\r');
        if (cp >= 0x10000) {
            // For example U+1F600 gives v = 0xF600, a high unit of 0xD800 | 0x3D = 0xD83D and a
            // low unit of 0xDC00 | 0x200 = 0xDE00.
            std::uint32_t v = cp - 0x10000;
            put_unit(out, 0xD800 | (v >> 10));
            put_unit(out, 0xDC00 | (v & 0x3FF));
        } else {
            put_unit(out, cp);
        }
        prev = cp;
    }
    return out;
}

}  // namespace

std::string utf16le(std::string_view utf8) { return encode(utf8, false); }

// FF FE is the byte order mark for UTF-16LE.
std::string unicode_file(std::string_view utf8) { return std::string("\xFF\xFE", 2) + encode(utf8, true); }

std::string unicode_file_nobom(std::string_view utf8) { return encode(utf8, true); }

std::string to_utf8(std::string_view bytes) {
    std::string out;
    std::size_t n = bytes.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t u = static_cast<unsigned char>(bytes[2 * i]) |
                          (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
        // A high surrogate followed by a low one is combined. For example D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            std::uint32_t v = static_cast<unsigned char>(bytes[2 * i + 2]) |
                              (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 3])) << 8);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that could not be paired becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        put_utf8(out, u);
    }
    // An odd trailing byte is spelled out in the text so that a failure message shows it.
    if (bytes.size() % 2) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "<odd byte %02X>", static_cast<unsigned char>(bytes.back()));
        out += buf;
    }
    return out;
}

std::string unicode_text(std::string_view bytes) {
    // Only a leading mark is removed; FF FE bytes later in the text are kept.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.remove_prefix(2);
    std::string s = to_utf8(bytes), out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A CR is dropped only when an LF follows it, so a lone CR stays.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

std::vector<std::uint16_t> ustr(std::u16string_view s) {
    std::vector<std::uint16_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// s must be zero-terminated; the copy stops at its first zero unit.
std::u16string u16(const std::uint16_t* s) {
    std::u16string out;
    while (*s) out.push_back(static_cast<char16_t>(*s++));
    return out;
}

}  // namespace kt
