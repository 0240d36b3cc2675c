// tests/corpus/corpus_fixture.h: helpers for the corpus tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "tests/support/records.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace ct {

// The record builders and readable views shared by every test folder.
using kt::tags_of;
using kt::u8;
using kt::us;

// Every token of the file, read with load_token after the byte-order mark test.
inline std::vector<token_ptr> read_tokens(const std::string& path) {
    std::vector<token_ptr> tokens;
    stream in = open_stream(path.c_str(), "rb");
    EXPECT_TRUE(in);
    is_unicode_file(in);
    while (token* t = load_token(in)) tokens.emplace_back(t);
    close_stream(in);
    return tokens;
}

// The tokens written with write_token after a byte-order mark, as file bytes.
inline std::string write_tokens(const kt::temp_dir& dir, const std::vector<token_ptr>& tokens) {
    std::string path = dir.file("written.txt");
    stream out = open_stream(path.c_str(), "wb");
    EXPECT_TRUE(out);
    write_unit(byte_order_mark, out);
    for (const auto& t : tokens) EXPECT_EQ(write_token(t.get(), out), 0);
    close_stream(out);
    return dir.read("written.txt");
}

// prefix followed by the decimal n, as "T12".
inline std::string numbered(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// Changes `edits` units of line after its first to units of odd, puts one
// in or takes one out, at random places.
template <std::size_t N>
void edit_units(std::u16string& line, std::mt19937& random, const char16_t (&odd)[N], int edits) {
    for (; edits > 0 && line.size() > 1; --edits) {
        std::size_t at = 1 + random() % (line.size() - 1);
        char16_t u = odd[random() % N];
        switch (random() % 3) {
            case 0: line[at] = u; break;
            case 1: line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), u); break;
            default: line.erase(at, 1); break;
        }
    }
}

// Token lines near the form write_token gives (the form read in one pass):
// lines of many shapes, each with a few units changed, put in or taken out.
inline std::vector<std::u16string> lines_near_the_written_form(int count) {
    std::u16string tags25;
    for (int i = 0; i < 25; ++i) tags25 += (i ? u" T" : u"T") + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"/" + (i % 2 ? u"255" : u"7");
    const std::u16string shapes[] = {
        u"s00012 w004 ran\tKA1 VBD/70 VBN/30",
        u"s1 w1 x\tK ",
        u"s w \t ",
        u"s1234567 w7654321 " + std::u16string(99, u'a') + u"\tABC ABCDEFGHI/99 B",
        u"s1 w1 ad hoc\tKA1 NN/5 JJ/255 VB/100 X/9",
        u"s1 w1 x\tK NN/0 JJ",
        u"s1 w1 x\tK JJ/05",
        u"s1 w1 x\tK VB/256 Q",
        u"s1 w1 x\tK Q/1000",
        u"s1 w1 x\tK " + tags25,
        u"s1 w1 x\tK " + tags25 + u" Z",
        u"s2 w9 a/b\tR01 NULL",
    };
    const char16_t odd[] = {u' ', u'\t', u'\r', u'\n', u'/', u'0', u'1', u'5', u'9', u'a',
                            u'w', u's', 0x0000, 0xFFFF, 0x2000, 0xFEFF};
    std::mt19937 random(20261216);
    std::vector<std::u16string> lines;
    for (int n = 0; n < count; ++n) {
        std::u16string line = shapes[n % std::size(shapes)] + u"\r\n";
        edit_units(line, random, odd, static_cast<int>(random() % 4));
        lines.push_back(line);
    }
    return lines;
}

// The units of s, low byte first.
inline std::string le_bytes(const std::u16string& s) {
    std::string b;
    for (char16_t u : s) {
        b += static_cast<char>(u & 0xFF);
        b += static_cast<char>(u >> 8);
    }
    return b;
}

// Runs the body with the current directory set to dir (files of fixed names).
class in_dir {
public:
    explicit in_dir(const kt::temp_dir& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~in_dir() { (void)!chdir(old_.c_str()); }

private:
    std::string old_;
};

}  // namespace ct
