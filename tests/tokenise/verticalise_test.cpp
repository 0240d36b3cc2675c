// The verticaliser: token cutting, numbering, markup, the continuation after
// ">", the result codes, and the verticalise program's texts and statuses.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "tokenise/verticalise.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A token line as the verticaliser writes it, in UTF-8 with "\n" for CR LF.
std::string word(int s, int w, const std::string& text, const std::string& code = "*KD ") {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "s%05d w%03d ", s, w);
    return prefix + text + "\t" + code + "\n";
}
std::string markup(int s, int w, const std::string& text) { return word(s, w, text, "*VE NULL"); }

struct cut_case {
    const char* what;
    std::string input;     // UTF-8 text after the mark; "\n" becomes CR LF
    std::string expected;  // token lines, UTF-8, "\n" for CR LF
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.what; }

class Cutting : public testing::TestWithParam<cut_case> {};

TEST_P(Cutting, WritesTheTokenFileExactly) {
    const cut_case& c = GetParam();
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(c.input));
    auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::to_utf8(dir.read("out.txt")), kt::to_utf8(kt::unicode_file(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Verticalise, Cutting,
    testing::Values(
        cut_case{"punctuation at word 4 ends the sentence", "Hello, world. Next",
                 word(1, 1, "Hello") + word(1, 2, ",") + word(1, 3, "world") + word(1, 4, ".") + word(2, 1, "Next")},
        cut_case{"punctuation before word 4 does not", "Yes. No",
                 word(1, 1, "Yes") + word(1, 2, ".") + word(1, 3, "No")},
        cut_case{"punctuation at word 3 does not", "a b . c d",
                 word(1, 1, "a") + word(1, 2, "b") + word(1, 3, ".") + word(1, 4, "c") + word(1, 5, "d")},
        cut_case{"a sentence count carries on", "a b c. d e f. g",
                 word(1, 1, "a") + word(1, 2, "b") + word(1, 3, "c") + word(1, 4, ".") + word(2, 1, "d") +
                     word(2, 2, "e") + word(2, 3, "f") + word(2, 4, ".") + word(3, 1, "g")},
        cut_case{"separators after > are skipped and the token goes on", "x -> y",
                 word(1, 1, "x") + word(1, 2, "->y")},
        cut_case{"several separators and a line end after >", "a>  \n b c",
                 word(1, 1, "a>b") + word(1, 2, "c")},
        cut_case{"markup reached by an open token joins it", "ab> <i> next",
                 markup(1, 1, "ab><i>") + word(2, 1, "next")},
        cut_case{"markup keeps its blanks", "<p class=a>", markup(1, 1, "<p class=a>")},
        cut_case{"markup keeps a line end", "one <p\nclass=a> two",
                 word(1, 1, "one") + markup(1, 2, "<p\nclass=a>") + word(2, 1, "two")},
        cut_case{"markup ends the sentence at any word", "<b>x<i>y", markup(1, 1, "<b>") + word(2, 1, "x") +
                                                                         markup(2, 2, "<i>") + word(3, 1, "y")},
        cut_case{"an unclosed < takes the rest of the input", "a <b c\nd", word(1, 1, "a") + markup(1, 2, "<b c\nd")},
        cut_case{"> outside markup is an ordinary unit", "a>b", word(1, 1, "a>b")},
        cut_case{"a slash is punctuation", "and/or", word(1, 1, "and") + word(1, 2, "/") + word(1, 3, "or")},
        cut_case{"two punctuation units are two tokens", "?!", word(1, 1, "?") + word(1, 2, "!")},
        cut_case{"hyphen and at sign are not punctuation", "well-known a@b",
                 word(1, 1, "well-known") + word(1, 2, "a@b")},
        cut_case{"separators at the start, doubled and after punctuation", " \n\t a  ,  \n b ",
                 word(1, 1, "a") + word(1, 2, ",") + word(1, 3, "b")},
        cut_case{"line ends end no sentence", "a\nb\nc\nd\ne", word(1, 1, "a") + word(1, 2, "b") + word(1, 3, "c") +
                                                                   word(1, 4, "d") + word(1, 5, "e")},
        cut_case{"wide separators and punctuation", "क\u0964 ख\u3000ग\u3002",
                 word(1, 1, "क") + word(1, 2, "\u0964") + word(1, 3, "ख") + word(1, 4, "ग") + word(1, 5, "\u3002")},
        cut_case{"only the mark", "", ""},
        cut_case{"only separators", " \n ", ""}),
    [](const testing::TestParamInfo<cut_case>& i) { return "case" + std::to_string(i.index); });

std::string units(std::initializer_list<unsigned> us) {
    std::string out;
    for (unsigned u : us) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// The end of the text: a stored unit FFFF reads as the end, also inside
// markup, and so does an odd last byte.
TEST(Verticalise, WhatEndsTheText) {
    struct end_case {
        const char* what;
        std::string input, expected;
    };
    const std::vector<end_case> cases = {
        {"unit FFFF", units({0xFEFF, 'a', 'b', 0xFFFF, 'c', 'd'}), word(1, 1, "ab")},
        {"unit FFFF inside markup", units({0xFEFF, '<', 'a', 0xFFFF, '>', 'b'}), markup(1, 1, "<a")},
        {"odd last byte", units({0xFEFF, 'a', 'b'}) + "c", word(1, 1, "ab")},
        {"no line end after a token that ends in >", units({0xFEFF, 'a', '>', ' '}), word(1, 1, "a>")},
    };
    for (const end_case& c : cases) {
        kt::temp_dir dir;
        dir.write("in.txt", c.input);
        auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(kt::to_utf8(dir.read("out.txt")), kt::to_utf8(kt::unicode_file(c.expected))) << c.what;
    }
}

TEST(Verticalise, NumbersGrowPastTheirPadding) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "w ";
    std::string expected;
    for (int i = 1; i <= 1000; ++i) expected += word(1, i, "w");
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(text));
    auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    std::string out = kt::unicode_text(dir.read("out.txt"));
    EXPECT_EQ(out, expected);
    EXPECT_NE(out.find("s00001 w1000 w\t"), std::string::npos);
}

TEST(Verticalise, LongTokensAreWrittenWhole) {
    std::string long_word(500, 'q');
    std::string long_markup = "<" + std::string(3 * 1024 * 1024, 'm') + " \n x>";
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(long_word + " " + long_markup + " z"));
    auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.read("out.txt") ==
                kt::unicode_file(word(1, 1, long_word) + markup(1, 2, long_markup) + word(2, 1, "z")));
}

// Words are taken from the input's buffer in runs; a run must end at every
// unit that is no word unit, wherever it lies, and a word that crosses the end
// of the buffer (64 KiB) or of the output's block goes on whole. The word
// units mix letters, digits, the control units 10-19, "-", ">" (no separator
// follows it here) and units beyond ASCII, some from 8000 on.
TEST(VerticaliseFile, WordsAcrossTheBuffers) {
    const std::string mixed = "aZ09-\x10\x19>\xC3\xA9\xEA\xB0\x80q";  // a Z 0 9 - 10 19 > é 가 q
    auto cycle = [&](std::size_t units) {
        std::string w;
        std::size_t n = 0;
        for (std::size_t i = 0; n < units; ++n) {
            std::size_t len = (mixed[i] & 0x80) == 0 ? 1 : (mixed[i] & 0x20) == 0 ? 2 : 3;
            w += mixed.substr(i, len);
            i = (i + len) % mixed.size();
        }
        return w;
    };
    struct across_case {
        int filler;          // tokens "x" before the word, 4 bytes each with their blank
        std::size_t length;  // units of the word
        const char* after;   // what ends the word
    };
    std::vector<across_case> cases;
    for (std::size_t n = 1; n <= 18; ++n) cases.push_back({0, n, ","});
    for (std::size_t n = 1; n <= 18; ++n) cases.push_back({3, n, "<b>"});
    for (int f = 16375; f <= 16384; ++f) cases.push_back({f, 9, "."});
    cases.push_back({16380, 40000, " y"});
    cases.push_back({0, 70000, "\xE3\x80\x82"});  // U+3002
    kt::temp_dir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    for (const across_case& c : cases) {
        std::string text, expected;
        for (int i = 0; i < c.filler; ++i) {
            text += "x ";
            expected += word(1, i + 1, "x");
        }
        const std::string w = cycle(c.length);
        text += w + c.after;
        expected += word(1, c.filler + 1, w);
        const std::string after = c.after;
        if (after == "<b>") expected += markup(1, c.filler + 2, "<b>");
        else if (after == " y") expected += word(1, c.filler + 2, "y");
        else expected += word(1, c.filler + 2, after);
        dir.write("in.txt", kt::unicode_file(text));
        ASSERT_EQ(verticalise_file(in.c_str(), out.c_str(), "*KD"), vert_result::done) << c.filler << " " << c.length;
        EXPECT_TRUE(dir.read("out.txt") == kt::unicode_file(expected)) << c.filler << " " << c.length;
    }
}

TEST(Verticalise, UserCodeOfAnyThreeBytes) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("a <b>"));
    auto r = kt::run("verticalise", {"in.txt", "out.txt", "X9 "}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), word(1, 1, "a", "X9  ") + markup(1, 2, "<b>"));

    // Bytes above 127 are widened by sign extension: E9 becomes FFE9.
    r = kt::run("verticalise", {"in.txt", "out.txt", "\xE9" "ab"}, dir);
    EXPECT_EQ(r.status, 0);
    std::string expected = units({0xFEFF}) + kt::utf16le("s00001 w001 a\t") + units({0xFFE9, 'a', 'b', ' ', 13, 10}) +
                           kt::utf16le("s00001 w002 <b>\t*VE NULL\r\n");
    EXPECT_EQ(kt::to_utf8(dir.read("out.txt")), kt::to_utf8(expected));
}

TEST(Verticalise, InputWithoutMarkIsCutFromItsFirstUnit) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file_nobom("Ab c"));
    auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "File \"in.txt\" may not be a Unicode text file.\nThe output may contain errors.");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::to_utf8(dir.read("out.txt")), kt::to_utf8(kt::unicode_file(word(1, 1, "Ab") + word(1, 2, "c"))));
}

TEST(Verticalise, EmptyOrOneByteInputFails) {
    for (const std::string& bytes : {std::string(), std::string("\xFF")}) {
        kt::temp_dir dir;
        dir.write("in.txt", bytes);
        dir.write("out.txt", "old");
        auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
        EXPECT_EQ(r.status, 1) << bytes.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "There was an error reading from in.txt. Output may contain errors.\n");
        EXPECT_TRUE(dir.exists("out.txt"));
        EXPECT_EQ(dir.read("out.txt"), "") << "an empty output file";
    }
}

TEST(Verticalise, ExistingOutputIsReplaced) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("a"));
    dir.write("out.txt", std::string(1000, 'x'));
    auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("out.txt"), kt::unicode_file(word(1, 1, "a")));
}

const char* const usage_text =
    "Correct call for verticalise:\n\n"
    "\tverticalise input_filename output_filename\n"
    "\tOR\n"
    "\tverticalise input_filename output_filename user_code\n\n"
    "where the user_code is a three-character pre-inserted responsibility tag.\n\n";

struct call_case {
    std::vector<std::string> args;
    std::string out;
};

TEST(Verticalise, WrongCallsTouchNoFile) {
    const char* code_line = "The specified user code (3rd argument) must consist of exactly 3 characters.\n";
    const std::vector<call_case> cases = {
        {{}, usage_text},
        {{"in.txt"}, usage_text},
        {{"in.txt", "out.txt", "*KD", "x"}, usage_text},
        {{"in.txt", "out.txt", "ab"}, code_line},
        {{"in.txt", "out.txt", "abcd"}, code_line},
        {{"in.txt", "out.txt", ""}, code_line},
        {{"missing.txt", "out.txt"},
         "The input file \"missing.txt\" does not exist or cannot be opened.\nIt has not been verticalised.\n"},
    };
    for (const call_case& c : cases) {
        kt::temp_dir dir;
        dir.write("in.txt", kt::unicode_file("a"));
        auto r = kt::run("verticalise", c.args, dir);
        EXPECT_EQ(r.status, 1) << c.args.size();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

TEST(Verticalise, OutputFailuresEndWithStatusOne) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("a b"));
    auto r = kt::run("verticalise", {"in.txt", "no/such/dir/out.txt"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "There was an error opening no/such/dir/out.txt. Output may contain errors.\n");

    // A small output fails when it is written out at the close; a large one while writing.
    r = kt::run("verticalise", {"in.txt", "/dev/full"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error closing /dev/full. Output may contain errors.\n");

    std::string big;
    for (int i = 0; i < 100000; ++i) big += "word ";
    dir.write("big.txt", kt::unicode_file(big));
    r = kt::run("verticalise", {"big.txt", "/dev/full"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error writing to /dev/full. Output may contain errors.\n");
}

// A limit on the size of the files the run writes (in 512-byte blocks) makes
// the write that crosses it fail; the output is written out 64 KiB at a time,
// each piece as soon as more follows it and the last at the close. So the
// failure shows while writing or at the close by the size of the output alone,
// and the file holds the first bytes of the token file up to the limit.
TEST(Verticalise, LimitedOutputFailsAtTheWriteThatCrossesTheLimit) {
    // Sentences "x x x ." (four lines of 40 bytes) and one last word of
    // `units` units (38 bytes and two a unit), after the mark.
    auto text_of_size = [](std::size_t bytes) {
        std::size_t lines = (bytes - 2 - 40) / 40, sentences = lines / 4;
        std::size_t last = (bytes - 2 - 160 * sentences - 38) / 2;
        std::string text;
        for (std::size_t i = 0; i < sentences; ++i) text += "x x x . ";
        return text + std::string(last, 'y');
    };
    struct limit_case {
        std::size_t output;  // bytes of the token file
        int blocks;          // the limit
        int status;
        const char* err;  // "" or "writing" or "closing"
    };
    const std::vector<limit_case> cases = {
        {3 * 65536, 256, 1, "closing"},     // the third 64 KiB fails, written at the close
        {3 * 65536 + 2, 256, 1, "writing"},  // ... written when the next bytes came
        {3 * 65536 + 2, 200, 1, "writing"},
        {3 * 65536 + 40000, 384, 1, "closing"},  // the last part fails at the close
        {3 * 65536, 384, 0, ""},                 // the output fits the limit exactly
        {3 * 65536 + 2, 384, 1, "closing"},
        // Longer outputs: a piece before the last fails while writing, the last at the close.
        {5 * 65536 + 2, 384, 1, "writing"},
        {4 * 65536, 320, 1, "writing"},
        {4 * 65536, 384, 1, "closing"},
        {7 * 65536 + 2, 800, 1, "writing"},
    };
    for (const limit_case& c : cases) {
        kt::temp_dir dir;
        dir.write("in.txt", kt::unicode_file(text_of_size(c.output)));
        auto r = kt::run("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(c.blocks) + "; exec \"$0\" \"$@\"",
                                     kt::program("verticalise"), "in.txt", "out.txt"},
                         dir);
        const std::string what = std::to_string(c.output) + " bytes, limit " + std::to_string(c.blocks);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, "") << what;
        const std::string err = c.err;
        EXPECT_EQ(r.err, err.empty() ? "" : "There was an error " + err + (err == "writing" ? " to" : "") +
                                                 " out.txt. Output may contain errors.\n")
            << what;
        const std::string out = dir.read("out.txt");
        const std::size_t kept = std::min<std::size_t>(c.output, 512 * static_cast<std::size_t>(c.blocks));
        ASSERT_EQ(out.size(), kept) << what;
        auto full = kt::run("verticalise", {"in.txt", "whole.txt"}, dir);
        ASSERT_EQ(full.status, 0);
        const std::string whole = dir.read("whole.txt");
        EXPECT_EQ(whole.size(), c.output) << what;
        EXPECT_TRUE(whole.compare(0, kept, out) == 0) << what;
    }
}

// The core's results, called directly; every failure leaves no stream open.
TEST(VerticaliseFile, ResultCodes) {
    kt::temp_dir dir;
    dir.write("good.txt", kt::unicode_file("a"));
    dir.write("nomark.txt", kt::unicode_file_nobom("a"));
    dir.write("empty.txt", "");
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "word ";
    dir.write("big.txt", kt::unicode_file(big));
    struct result_case {
        std::string in, out;
        vert_result result;
    };
    const std::vector<result_case> cases = {
        {dir.file("good.txt"), dir.file("o1"), vert_result::done},
        {dir.file("missing.txt"), dir.file("o2"), vert_result::input_open},
        {dir.file("empty.txt"), dir.file("o3"), vert_result::input_read},
        {dir.file("good.txt"), dir.file("no/dir/o4"), vert_result::output_open},
        {dir.file("big.txt"), "/dev/full", vert_result::output_write},
        {dir.file("good.txt"), "/dev/full", vert_result::output_close},
        {dir.file("nomark.txt"), dir.file("o8"), vert_result::done_no_mark},
    };
    for (const result_case& c : cases) {
        EXPECT_EQ(verticalise_file(c.in.c_str(), c.out.c_str(), "*KD"), c.result) << c.in << " -> " << c.out;
        EXPECT_EQ(open_stream_count(), 0) << c.in << " -> " << c.out;
    }
    EXPECT_FALSE(dir.exists("o2")) << "output not touched when the input cannot be opened";
    EXPECT_EQ(dir.read("o1"), kt::unicode_file(word(1, 1, "a")));
    EXPECT_EQ(dir.read("o8"), kt::unicode_file(word(1, 1, "a")));
}

// Every markup token ends its sentence, so the sentence numbers run through
// every carry of their digits and past five of them.
TEST(VerticaliseFile, SentenceNumbersCountOnPastTheirPadding) {
    std::string text, expected;
    for (int s = 1; s <= 100010; ++s) {
        text += "<m>";
        expected += markup(s, 1, "<m>");
    }
    text += "a";
    expected += word(100011, 1, "a");
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(text));
    std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    ASSERT_EQ(verticalise_file(in.c_str(), out.c_str(), "*KD"), vert_result::done);
    EXPECT_TRUE(dir.read("out.txt") == kt::unicode_file(expected)) << "the token lines differ";
}

TEST(VerticaliseFile, EachCallStartsItsNumbersAfresh) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("a b c d . e"));
    std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    std::string expected = kt::unicode_file(word(1, 1, "a") + word(1, 2, "b") + word(1, 3, "c") + word(1, 4, "d") +
                                            word(1, 5, ".") + word(2, 1, "e"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(verticalise_file(in.c_str(), out.c_str(), "*KD"), vert_result::done);
        EXPECT_EQ(dir.read("out.txt"), expected);
    }
}

// A pipe cannot step back past what its last read gave: a unit split between
// two reads makes stepping back fail. What was cut before stays in the output.
TEST(VerticaliseFile, SteppingBackFailsOnAPipeAndKeepsWhatWasCut) {
    kt::temp_dir dir;
    const std::string fifo = dir.file("in.fifo"), out = dir.file("out.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = kt::unicode_file("ab c");
    // The mark, "a", "b" and half of the blank, then the rest a moment later.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        ssize_t n = ::write(fd, bytes.data(), 7);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (n == 7) n = ::write(fd, bytes.data() + 7, bytes.size() - 7);
        ::close(fd);
    });
    EXPECT_EQ(verticalise_file(fifo.c_str(), out.c_str(), "*KD"), vert_result::input_read);
    writer.join();
    EXPECT_EQ(open_stream_count(), 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), "s00001 w001 ab");
}

// Into a stream that already holds bytes the token file follows them whole,
// however the output's blocks then fall against the stream's buffer.
TEST(VerticaliseToStream, FollowsWhatTheStreamHolds) {
    kt::temp_dir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    std::string text, expected;
    for (int i = 1; i <= 8000; ++i) {
        text += "x <b class=\"c\"> ";
        expected += word(i, 1, "x") + markup(i, 2, "<b class=\"c\">");
    }
    dir.write("in.txt", kt::unicode_file(text));
    const std::string tokens = kt::unicode_file(expected);
    for (std::size_t lead : {0u, 1u, 3u, 16383u, 40000u, 65535u, 65536u, 70001u}) {
        const std::string before(lead, 'a');
        stream s = open_stream(out.c_str(), "wb");
        ASSERT_TRUE(s);
        ASSERT_EQ(stream_write(before.data(), 1, lead, s), lead);
        ASSERT_EQ(verticalise_to_stream(in.c_str(), s, "*KD"), vert_result::done) << lead;
        EXPECT_EQ(open_stream_count(), 0);
        EXPECT_TRUE(dir.read("out.txt") == before + tokens) << lead;
    }
}

}  // namespace
