// Bounded reading of 8-bit text lines: line ends, lone CRs, and lines at and
// beyond the size each caller chooses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "text/textline.h"

namespace {

// Reads the file with read_text_line, at most size bytes per call, into a buffer of size plus
// eight bytes prefilled with 'X', and gathers pieces until the first null result; every non-null
// result must be the buffer itself.
std::vector<std::string> pieces(const std::string& bytes, int size) {
    kt::temp_dir dir;
    dir.write("f.txt", bytes);
    stream in = open_stream(dir.file("f.txt").c_str(), "r");
    std::vector<std::string> got;
    std::vector<char> buf(static_cast<std::size_t>(size) + 8, 'X');
    while (char* line = read_text_line(buf.data(), size, in)) {
        EXPECT_EQ(line, buf.data());
        // The copy stops at the first byte 0, so the rest of that piece is lost: "a\0b\nc" gives
        // "a" and then "c".
        got.emplace_back(line);
    }
    close_stream(in);
    return got;
}

TEST(TextLine, PiecesOfLines) {
    using v = std::vector<std::string>;
    // With size 5 a piece holds at most 4 bytes: "abcdefghij\n" reads as "abcd", "efgh", "ij", and
    // "abcd\n" fills one piece, so its LF comes back alone as an empty piece.
    const struct {
        const char* what;
        std::string bytes;
        int size;
        v expected;
    } cases[] = {
        {"LF and CR LF", "a\nbc\r\nd", 10, v{"a", "bc", "d"}},
        {"empty file", "", 10, v{}},
        {"empty lines", "\n\r\n\n", 10, v{"", "", ""}},
        {"lone CR is text", "a\rb\r\rc\r", 10, v{"a\rb\r\rc\r"}},
        {"CR at the end of a full piece", "abc\rde\n", 5, v{"abc\r", "de"}},
        {"line of size - 2 and its end fit", "abc\nd\n", 5, v{"abc", "d"}},
        {"CR LF after size - 2 bytes", "abc\r\nd", 5, v{"abc", "d"}},
        {"line of size - 1 leaves an empty piece", "abcd\ne\n", 5, v{"abcd", "", "e"}},
        {"longer line in pieces", "abcdefghij\n", 5, v{"abcd", "efgh", "ij"}},
        {"a byte 0 stays in the buffer", std::string("a\0b\nc", 5), 10, v{"a", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pieces(c.bytes, c.size), c.expected) << c.what;
}

}  // namespace
