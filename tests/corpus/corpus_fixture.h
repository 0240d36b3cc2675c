// tests/corpus/corpus_fixture.h: helpers for the corpus tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace ct {

// A ustring from UTF-8 text (units of the BMP only, as the fixtures need).
inline std::vector<unit> us(const std::string& utf8) {
    std::string bytes = kt::utf16le(utf8);
    std::vector<unit> s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<unit>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8));
    s.push_back(0);
    return s;
}

// A ustring as UTF-8 for comparisons.
inline std::string u8(const unit* s) {
    std::string bytes;
    for (; *s; ++s) {
        bytes += static_cast<char>(*s & 0xFF);
        bytes += static_cast<char>(*s >> 8);
    }
    return kt::to_utf8(bytes);
}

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

// The tags of a token or entry up to its first empty slot, as "NN/5 JJ".
template <class Record, class Value>
std::string tag_list(const Record& r, const Value* values) {
    std::string s;
    for (int i = 0; i < tag_slots && r.tags[i][0] != 0; ++i) {
        if (i) s += ' ';
        s += u8(r.tags[i]);
        if (values[i] != 0) s += "/" + std::to_string(values[i]);
    }
    return s;
}
inline std::string tags_of(const token& t) { return tag_list(t, t.probs); }
inline std::string tags_of(const lexicon_entry& e) { return tag_list(e, e.counts); }

// prefix followed by the decimal n, as "T12".
inline std::string numbered(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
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
