// tests/support/utf16.h: UTF-16LE bytes for fixtures, and back for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// UTF-8 text to UTF-16LE bytes, unit for unit; no mark, no line-end change.
std::string utf16le(std::string_view utf8);
// A Unicode file of the suite: the mark FF FE, then the text with each "\n"
// turned into CR LF (a "\r\n" already there stays one CR LF).
std::string unicode_file(std::string_view utf8);
// The same without the mark.
std::string unicode_file_nobom(std::string_view utf8);
// UTF-16LE bytes back to UTF-8, unit for unit (the mark and CR LF kept); an odd
// last byte shows as "<odd byte XX>", a lone surrogate as U+FFFD.
std::string to_utf8(std::string_view bytes);
// A Unicode file read back as readable text: the leading mark dropped, CR LF as "\n".
std::string unicode_text(std::string_view bytes);

// A ustring from a literal: the units of s and a terminator.
std::vector<std::uint16_t> ustr(std::u16string_view s);
// The units before the terminator.
std::u16string u16(const std::uint16_t* s);

}  // namespace kt
