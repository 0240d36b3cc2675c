// 8-bit strings, single bytes, and files byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/runner.h"
#include "tests/text/in_child.h"
#include "text/ascii.h"

namespace {

// Each case is checked both ways round. strsame and strprefixlen must be symmetric, and stralpha
// must change sign.
TEST(Ascii, Comparisons) {
    struct compare_case {
        const char *a, *b;
        int same, prefix, alpha;
    };
    // For equal strings the prefix length is the length plus one ("NULL" gives 5, "" gives 1), so
    // the shared terminator is counted. The byte 0xE9 is expected to sort before 'a' and before
    // the terminator, as a comparison of signed chars would give.
    const compare_case cases[] = {
        {"NULL", "NULL", 1, 5, 0},   {"NULL", "null", 0, 0, -1}, {"NULL", "NULL ", 0, 4, -1},
        {"L", "l", 0, 0, -1},        {"", "", 1, 1, 0},          {"abc", "abd", 0, 2, -1},
        {"abc", "abc", 1, 4, 0},     {"", "a", 0, 0, -1},        {"ab", "abc", 0, 2, -1},
        {"ab", "ab\xE9", 0, 2, 1},   {"\xE9", "a", 0, 0, -1},    {"a", "a", 1, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strsame(c.a, c.b), c.same) << c.a << "|" << c.b;
        EXPECT_EQ(strsame(c.b, c.a), c.same);
        EXPECT_EQ(strprefixlen(c.a, c.b), c.prefix) << c.a << "|" << c.b;
        EXPECT_EQ(strprefixlen(c.b, c.a), c.prefix);
        EXPECT_EQ(stralpha(c.a, c.b), c.alpha) << c.a << "|" << c.b;
        EXPECT_EQ(stralpha(c.b, c.a), -c.alpha);
    }
}

TEST(Ascii, LowerAndExtension) {
    // Only A–Z are lowered; the byte 0xC9, '[' and '@' are left alone.
    char s[] = "ABC-xyz\xC9[@Z";
    strlower(s);
    EXPECT_STREQ(s, "abc-xyz\xC9[@z");

    struct ext_case {
        const char *in, *out;
    };
    // Only a final ".txt" is removed: "a.tx" and "archive.tar.gz" stay whole, "x.y.txt" becomes
    // "x.y", and ".txt" becomes "".
    const ext_case cases[] = {
        {"list.txt", "list"}, {"a.b", "a.b"}, {"archive.tar.gz", "archive.tar.gz"}, {".txt", ""},
        {"txt", "txt"},       {"", ""},       {"a.tx", "a.tx"},                     {"x.y.txt", "x.y"},
    };
    for (const auto& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        strip_extension(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(Ascii, OutputFilename) {
    // The name is allocated by the callee and given back with free.
    char* n = output_filename("corpus");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, "corpus_output.txt");
    std::free(n);
    // A name too long for the usual block still gets its whole suffix.
    std::string name(1000, 'n');
    n = output_filename(name.c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n), name + "_output.txt");
    std::free(n);
}

TEST(Ascii, BinaryToInt) {
    struct bin_case {
        std::string s;
        int value;
    };
    // Any character other than '0' or '1', a blank included, gives 0. Thirty-two ones wrap to -1,
    // and a 33rd leading digit is shifted out.
    const bin_case cases[] = {
        {"101", 5},
        {"", 0},
        {"102", 0},
        {"0001", 1},
        {"1", 1},
        {"10 1", 0},
        {std::string(31, '1'), 0x7FFFFFFF},
        {std::string(32, '1'), -1},
        {"1" + std::string(31, '0'), static_cast<int>(0x80000000u)},
        // Over 32 digits only the last 32 count.
        {"1" + std::string(32, '0'), 0},
        {"11" + std::string(30, '0') + "1", static_cast<int>(0x80000001u)},
    };
    for (const auto& c : cases) EXPECT_EQ(binary_to_int(c.s.c_str()), c.value) << c.s;
}

TEST(Ascii, SingleBytes) {
    // Every one of the 256 byte values is checked, not just ASCII. 0xA0 counts as a space and the
    // listed high bytes count as punctuation.
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        bool space = b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0D || b == 0x20 || b == 0xA0;
        EXPECT_EQ(is_space(c), space ? 1 : 0) << std::hex << b;
        // strchr also matches the terminator when b is 0, which the second test excludes.
        bool punct = std::strchr("!\"&'()*,./:;?[]{}", b) != nullptr && b != 0;
        punct = punct || b == 0xA1 || b == 0xA7 || b == 0xAB || b == 0xB6 || b == 0xB7 || b == 0xBB || b == 0xBF;
        EXPECT_EQ(is_punct(c), punct ? 1 : 0) << std::hex << b;
    }
}

TEST(Ascii, ReadByte) {
    kt::temp_dir d;
    d.write("f", std::string("a\xFF", 2));
    stream in = open_stream(d.file("f").c_str(), "rb");
    EXPECT_EQ(read_byte(in), 'a');
    EXPECT_EQ(read_byte(in), 0xFF);
    // End of file gives 0xFF, the same value as the real 0xFF byte just read.
    EXPECT_EQ(read_byte(in), 0xFF) << "the end looks like FF";
    close_stream(in);
    // Reading from a closed stream gives 0xFF as well.
    EXPECT_EQ(read_byte(in), 0xFF);
}

TEST(Ascii, WaitSeconds) {
    auto start = std::chrono::steady_clock::now();
    // Zero and negative waits return at once; together they must take well under 500 ms.
    wait_seconds(0);
    wait_seconds(-3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    wait_seconds(1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(AsciiFiles, FileSize) {
    kt::temp_dir d;
    d.write("empty", "");
    d.write("some", std::string(100000, 'x'));
    // The call runs through kt::in_child, and the test checks its result's value together with its
    // err and out.
    auto r = kt::in_child([&] { return file_size(d.file("some").c_str()) == 100000 ? 0 : 1; });
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file_size(d.file("empty").c_str()), 0);

    // A missing file: its message, every stream closed, and 0.
    std::string other = d.file("other");
    // For a missing file the expectations are a printed message, a return of 0, and every open
    // stream closed, including keep, so that a later stream_putc on it gives -1.
    r = kt::in_child([&] {
        stream keep = open_stream(other.c_str(), "wb");
        int n = file_size(d.file("missing").c_str());
        return n == 0 && open_stream_count() == 0 && stream_putc('x', keep) == -1 ? 0 : 1;
    });
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.err, "!File open error when calculating file size");
    EXPECT_EQ(r.out, "");
}

TEST(AsciiFiles, CopyFile) {
    kt::temp_dir d;
    std::string bytes;
    // Since 13 is odd, i * 13 runs through all 256 byte values, and the file is larger than 64
    // KiB.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 13));
    d.write("src", bytes);
    d.write("target", "old contents that are longer than nothing");
    EXPECT_EQ(copy_file(d.file("src").c_str(), d.file("target").c_str()), 0);
    EXPECT_EQ(d.read("target"), bytes);

    d.write("empty", "");
    EXPECT_EQ(copy_file(d.file("empty").c_str(), d.file("new").c_str()), 0);
    EXPECT_TRUE(d.exists("new"));
    EXPECT_EQ(d.read("new"), "");

    // Onto itself: the file keeps its bytes.
    EXPECT_EQ(copy_file(d.file("src").c_str(), d.file("src").c_str()), 0);
    EXPECT_EQ(d.read("src"), bytes);
    EXPECT_EQ(open_stream_count(), 0);

    // With a missing source, copy_file returns 1 and the target is never created.
    auto r = kt::in_child([&] { return copy_file(d.file("missing").c_str(), d.file("t2").c_str()); });
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.err, "!File open error when copying file");
    EXPECT_FALSE(d.exists("t2"));

    r = kt::in_child([&] { return copy_file(d.file("src").c_str(), d.file("no/such/dir").c_str()); });
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.err, "!File open error when copying file");

    // Opening /dev/full for writing succeeds but every write fails with ENOSPC. Returning v * 10
    // plus the stream count packs both results, so 10 means a return of 1 with no stream left
    // open.
    if (::access("/dev/full", W_OK) == 0) {
        r = kt::in_child([&] {
            int v = copy_file(d.file("src").c_str(), "/dev/full");
            return v * 10 + open_stream_count();
        });
        EXPECT_EQ(r.value, 10);
        // Buffering decides whether the failure shows up at the write or at the close, so either
        // message is accepted.
        EXPECT_TRUE(r.err == "! File write error when copying file" || r.err == "! File close error when copying file")
            << r.err;
    }
}

}  // namespace
