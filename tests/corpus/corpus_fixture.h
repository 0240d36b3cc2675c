// tests/corpus/corpus_fixture.h: helpers for the corpus tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
