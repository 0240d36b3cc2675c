// The console reader on standard input that is not a terminal: lines, numbers
// and keys from one reader, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "tests/text/in_child.h"

namespace {

// Runs body in a child with `input` on standard input, from a file and from a
// pipe; both give the same bytes on standard output.
std::string console_run(const std::function<void()>& body, const std::string& input) {
    auto from_file = kt::in_child([&] { body(); return 0; }, input, false);
    auto from_pipe = kt::in_child([&] { body(); return 0; }, input, true);
    EXPECT_EQ(from_file.out, from_pipe.out) << "file and pipe differ";
    EXPECT_EQ(from_file.err, "");
    return from_pipe.out;
}

void print_lines(int n, int count) {
    char buf[64];
    for (int i = 0; i < count; ++i) {
        int r = con_read_line(buf, n);
        std::printf("%d[%s]", r, r == con_eof ? "" : buf);
    }
}

TEST(Console, ReadLine) {
    struct line_case {
        std::string input;
        int size, calls;
        std::string shown;
    };
    const line_case cases[] = {
        {"ab\ncd\n", 64, 3, "2[ab]2[cd]-1[]"},
        {"ab\r\ncd", 64, 3, "2[ab]2[cd]-1[]"},  // CR before LF dropped; last line without LF
        {"\n\n", 64, 3, "0[]0[]-1[]"},
        {"a\rb\n", 64, 1, "3[a\rb]"},          // a CR inside the line stays
        {"abcdef\nxy\n", 4, 3, "3[abc]2[xy]-1[]"},  // the rest of a long line is dropped
        {"abc\r\n", 4, 2, "3[abc]-1[]"},
        {"", 64, 2, "-1[]-1[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_run([&] { print_lines(c.size, c.calls); }, c.input), c.shown) << c.input;
}

TEST(Console, ReadIntAsScanfDoes) {
    struct int_case {
        std::string input;
        int calls;
        std::string shown;
    };
    const int_case cases[] = {
        {"42\n", 2, "1:42 -1 "},
        {"  \n\t-7 +8\n", 3, "1:-7 1:8 -1 "},
        {"x5\n", 1, "0 "},
        {"99999999999\n-99999999999\n", 2, "1:2147483647 1:-2147483648 "},
        {"-x\n", 1, "0 "},
        {"", 1, "-1 "},
    };
    for (const auto& c : cases) {
        auto shown = console_run(
            [&] {
                for (int i = 0; i < c.calls; ++i) {
                    int v = 0;
                    int r = con_read_int(&v);
                    if (r == 1) std::printf("1:%d ", v);
                    else std::printf("%d ", r);
                }
            },
            c.input);
        EXPECT_EQ(shown, c.shown) << c.input;
    }
    // The byte after a number stays unread: the next line starts with it.
    EXPECT_EQ(console_run(
                  [] {
                      int v = 0;
                      con_read_int(&v);
                      print_lines(64, 2);
                  },
                  "12abc\nnext\n"),
              "3[abc]4[next]");
    // A non-number stays for the next reader.
    EXPECT_EQ(console_run(
                  [] {
                      int v = 0;
                      std::printf("%d ", con_read_int(&v));
                      print_lines(64, 1);
                  },
                  "x5\n"),
              "0 2[x5]");
}

TEST(Console, KeysFromAPipe) {
    // Every byte is a key; LF is Enter (0D); no translation of other bytes.
    auto shown = console_run(
        [] {
            for (int i = 0; i < 7; ++i) std::printf("%d ", con_getkey());
        },
        std::string("a\n\r\x1b[A", 6));
    EXPECT_EQ(shown, "97 13 13 27 91 65 -1 ");
}

TEST(Console, KeysLinesAndBytesShareOneReader) {
    auto shown = console_run(
        [] {
            int k = con_getkey();
            std::printf("%c ", k);
            print_lines(64, 1);
            int v = 0;
            con_read_int(&v);
            std::printf(" %d ", v);
            std::printf("%d ", con_getkey());  // the line feed after the number
            con_unread_byte('z');
            std::printf("%c ", con_getkey());
            std::printf("%c ", con_read_byte());
            std::printf("%d", con_getkey());
        },
        "1rest of line\n37\nq");
    EXPECT_EQ(shown, "1 12[rest of line] 37 13 z q -1");
}

TEST(Console, EchoedKeys) {
    auto shown = console_run(
        [] {
            int a = con_getkey_echo();
            int b = con_getkey_echo();
            std::printf("|%d %d", a, b);
        },
        "x\n");
    EXPECT_EQ(shown, "x\n|120 13");
}

TEST(Console, NotATerminal) {
    auto shown = console_run(
        [] {
            std::printf("%d", con_is_terminal());
            clear_screen();
            con_discard_pending();  // nothing typed ahead on a pipe: the input stays
            std::printf("%c", con_getkey());
        },
        "k");
    EXPECT_EQ(shown, "0k");
}

}  // namespace
