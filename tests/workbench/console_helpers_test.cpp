// The workbench's console helpers, each run in a child process with a scripted
// standard input, checked on the exact bytes they write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "tests/support/runner.h"
#include "tests/text/in_child.h"
#include "workbench/console_helpers.h"

namespace {

using kt::in_child;

// Builds s repeated n times, and an empty string when n is zero or negative; the tests use it for
// runs of " \n" blank lines.
std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// These prompts are compared byte for byte against whole child outputs, so a change of one space
// or tab in the helpers breaks many expectations at once.
const std::string yes_no = "\t [[Y]es] or [N]o ?    ";
const std::string menu_prompt = "\tMake a selection :  ";
const std::string line_prompt = "Type and then press [ENTER] :  ";
const std::string enter_prompt = "\tPress [ENTER] to continue :  ";
// Expected only as the tail of standard error: earlier error text, such as a dialog's, may come
// before it.
const std::string end_note = "\nStandard input has ended. Program aborts.\n";

TEST(ConsoleHelpers, PrintCentredPadsToEightyColumns) {
    struct centred_case {
        std::size_t length;
        int blanks;
    };
    // For text shorter than 80, blanks are (80 - length) / 2 with integer division: 10 gives 35,
    // 11 gives 34, 79 gives 0. From 80 up there is no padding and the text is never cut, so 400
    // characters still come out whole.
    const centred_case cases[] = {{0, 40}, {10, 35}, {11, 34}, {78, 1}, {79, 0}, {80, 0}, {81, 0}, {400, 0}};
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        auto r = in_child([&] { return print_centred(text.c_str()); });
        EXPECT_EQ(r.value, 1) << c.length;
        EXPECT_EQ(r.out, std::string(c.blanks, ' ') + text + "\n") << c.length;
        // The _to variant writes no line break and nothing to standard output, only to the stream
        // it is given.
        auto to = in_child([&] { return print_centred_to(text.c_str(), stderr); });
        EXPECT_EQ(to.value, 1) << c.length;
        EXPECT_EQ(to.err, std::string(c.blanks, ' ') + text) << "no line break: " << c.length;
        EXPECT_EQ(to.out, "");
    }
}

TEST(ConsoleHelpers, PrintCentredReportsAFailedWrite) {
    auto r = in_child([] {
        // Every write to /dev/full fails. The 7 on a failed open keeps that case apart from a
        // wrong return value.
        std::FILE* f = std::fopen("/dev/full", "w");
        if (!f) return 7;
        // Without unbuffered mode the failure would only surface on flush or close, and
        // print_centred_to's own return could not report it.
        std::setvbuf(f, nullptr, _IONBF, 0);  // every write reaches the device
        return print_centred_to("abc", f) == -1 ? 0 : 1;
    });
    EXPECT_EQ(r.value, 0);
}

TEST(ConsoleHelpers, BlankLinesAreOneBlankEach) {
    // Each blank line is one space and a newline; zero and negative counts write nothing.
    const std::pair<int, std::string> cases[] = {{3, " \n \n \n"}, {1, " \n"}, {0, ""}, {-2, ""}};
    for (const auto& [n, text] : cases) {
        // The init-capture gives the lambda its own copy of the structured binding n.
        auto r = in_child([n = n] { print_blank_lines(n); return 0; });
        EXPECT_EQ(r.out, text) << n;
    }
}

TEST(ConsoleHelpers, AskYesNoIgnoresOtherKeysSilently) {
    struct answer_case {
        std::string keys;
        int answer;
    };
    // Only n and N answer 0; y, Y, carriage return and newline answer 1, and every other key is
    // passed over. In "abcNy" the first answering key, N, wins. In the last case the two-byte
    // extended key, a zero prefix and its second code, is skipped before the n.
    const answer_case cases[] = {
        {"xq\n", 1}, {"n", 0}, {"N", 0}, {"y", 1}, {"Y", 1}, {"\r", 1}, {"abcNy", 0}, {std::string("\0\x48n", 3), 0},
    };
    for (const auto& c : cases) {
        auto r = in_child([] { return ask_yes_no(); }, c.keys);
        EXPECT_EQ(r.value, c.answer) << c.keys;
        // The output is the question alone: skipped keys and the answer key are never echoed.
        EXPECT_EQ(r.out, yes_no) << "the question once, nothing echoed: " << c.keys;
    }
}

TEST(ConsoleHelpers, AnswersAtTheEndOfInputEndTheProcess) {
    struct eof_case {
        const char* what;
        std::function<int()> body;
        std::string input;
        std::string out;
    };
    // The "a dialog" case has an empty expected output, so its standard output is left unchecked.
    const eof_case cases[] = {
        {"ask_yes_no", [] { return ask_yes_no(); }, "xz", yes_no},
        {"input_integer", [] { return input_integer(); }, "  \n", "Input an integer and press [ENTER]:  "},
        {"input_line", [] { char b[260]; return input_line(b, sizeof b); }, "", line_prompt},
        {"input_line_keys", [] { char b[257]; input_line_keys(b); return 0; }, "", line_prompt},
        {"a dialog", [] { error_writing_dialog("f"); return 0; }, "", ""},
    };
    for (const auto& c : cases) {
        // Bodies that return 0 still expect value 1, so the 1 comes from the process ending when
        // input runs out, not from the body.
        auto r = in_child(c.body, c.input);
        EXPECT_EQ(r.value, 1) << c.what;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.what;
        }
        EXPECT_TRUE(r.err.ends_with(end_note)) << c.what << ": " << r.err;
    }
}

TEST(ConsoleHelpers, MenuSelectTakesOnlyAllowedKeys) {
    struct menu_case {
        std::string keys;
        char key;
        std::string echoed;  // after the prompt
    };
    // The allowed set is "BDLSRMTFX", and a lowercase key comes back uppercased. A key outside the
    // set is skipped silently. An extended key, prefix and second code, is skipped as a pair. A
    // typed ^ or | takes the next key and echoes it without choosing it, so "^mb" shows "m" and
    // gives B. Empty input gives '\0'.
    const menu_case cases[] = {
        {"m", 'M', ""},
        {"M", 'M', ""},
        {"a\n7m", 'M', ""},                         // not allowed: passed over without output
        {std::string("\0\x3bx", 3), 'X', ""},       // F1: prefix 00 and its second code
        {std::string("\xe0\x48s", 3), 'S', ""},     // an arrow: prefix E0 and its second code
        {"^mb", 'B', "m"},                          // a typed ^ takes the next key with echo
        {"|\nd", 'D', "\n"},
        {"", '\0', ""},                             // end of input
    };
    for (const auto& c : cases) {
        // The cast keeps a char with the high bit set from becoming a negative value in the
        // comparison.
        auto r = in_child([] { return static_cast<unsigned char>(menu_select("BDLSRMTFX")); }, c.keys);
        EXPECT_EQ(r.value, static_cast<unsigned char>(c.key)) << c.keys;
        EXPECT_EQ(r.out, menu_prompt + c.echoed) << c.keys;
    }
}

TEST(ConsoleHelpers, MenuSelectWithoutASetGivesTheFirstKey) {
    // The second code of an extended key stays for the next key read.
    auto body = [] {
        // With no set, the first key is returned uppercased. A zero prefix shows as '^', an E0
        // prefix as '|', and a newline as '\r'. The extended key's second code is left for
        // con_getkey, as the printed 59 and 75 show.
        char k = menu_select(nullptr);
        std::printf("[%c %d]", k, con_getkey());
        return 0;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"ab", "[A 98]"}, {"Zb", "[Z 98]"}, {std::string("\0\x3b", 2), "[^ 59]"}, {"\xe0\x4b", "[| 75]"},
        {"\nb", "[\r 98]"},
    };
    for (const auto& [keys, shown] : cases) {
        auto r = in_child(body, keys);
        EXPECT_EQ(r.out, menu_prompt + shown) << keys;
    }
}

TEST(ConsoleHelpers, InputLineReadsOneLine) {
    struct line_case {
        std::string input;
        int size;
        int fitted;
        std::string line;
        std::string next;  // the line read after it
    };
    // Size includes the terminator. With size 7, six characters fit and fitted is 1; seven are cut
    // to six and fitted is 0. The rest of an over-long line is dropped, since the next read still
    // gets "rest". "\r\n" is stripped whole, and a last line without a newline is still read.
    const line_case cases[] = {
        {"\nrest\n", 260, 1, "", "rest"},
        {"name.txt\nrest\n", 260, 1, "name.txt", "rest"},
        {"a b\r\nrest\n", 260, 1, "a b", "rest"},
        {"abcdef\nrest\n", 7, 1, "abcdef", "rest"},
        {"abcdefg\nrest\n", 7, 0, "abcdef", "rest"},
        {std::string(300, 'x') + "\nrest\n", 260, 0, std::string(259, 'x'), "rest"},
        {"last", 260, 1, "last", ""},
    };
    for (const auto& c : cases) {
        auto r = in_child(
            [&] {
                char buf[300];
                int fitted = input_line(buf, c.size);
                char next[50];
                // Reading the following line shows how much of the input input_line consumed.
                con_read_line(next, sizeof next);
                std::printf("[%d|%s|%s]", fitted, buf, next);
                return 0;
            },
            c.input);
        EXPECT_EQ(r.out, line_prompt + "[" + std::to_string(c.fitted) + "|" + c.line + "|" + c.next + "]")
            << c.input;
    }
}

TEST(ConsoleHelpers, InputLineKeysStoresEveryCodeUpToEnter) {
    // Every code is stored raw up to Enter: backspace and extended-key bytes are kept, not
    // applied. At most 256 bytes are stored, which is why buf has 257.
    const std::pair<std::string, std::string> cases[] = {
        {"ab\bc\nz", "ab\bc"},
        {std::string("a\0\x48z\n", 5), std::string("a\0\x48z", 4)},
        {std::string(300, 'k'), std::string(256, 'k')},
        {"abc", "abc"},
    };
    for (const auto& [keys, stored] : cases) {
        auto r = in_child(
            [] {
                char buf[257];
                // Filling with '#' lets the check see the terminator written right after the
                // stored bytes, rather than a zero that was already there.
                std::memset(buf, '#', sizeof buf);
                input_line_keys(buf);
                std::fwrite(buf, 1, sizeof buf, stdout);
                return 0;
            },
            keys);
        // The expected text ends with the '\0' terminator. Only that prefix is compared because
        // the bytes after it stay '#'.
        std::string expected = line_prompt + stored + '\0';
        EXPECT_EQ(r.out.substr(0, expected.size()), expected) << keys;
    }
}

TEST(ConsoleHelpers, InputIntegerReadsLikeScanfD) {
    struct number_case {
        std::string input;
        int value;
        std::string rest;  // the rest of the input, unread
    };
    // Leading blanks and newlines are skipped, and reading stops at the first non-digit, which
    // stays unread. With no digits the result is 0; in "-x" the sign is consumed but the x is not.
    // Out-of-range values clamp to INT_MAX or INT_MIN.
    const number_case cases[] = {
        {"42\n", 42, "\n"},         {"  \n\n -17 apples\n", -17, " apples\n"}, {"+5x", 5, "x"},
        {"abc\n", 0, "abc\n"},      {"-x\n", 0, "x\n"},                        {"99999999999\n", 2147483647, "\n"},
        {"-99999999999\n", -2147483647 - 1, "\n"},
    };
    for (const auto& c : cases) {
        auto r = in_child(
            [] {
                int v = input_integer();
                std::printf("[%d]", v);
                // Copies all unread input to standard output, so the exact remainder can be
                // compared.
                for (int b = con_read_byte(); b != con_eof; b = con_read_byte()) std::putchar(b);
                return 0;
            },
            c.input);
        EXPECT_EQ(r.out, "Input an integer and press [ENTER]:  [" + std::to_string(c.value) + "]" + c.rest) << c.input;
    }
}

TEST(ConsoleHelpers, WaitForEnterAndMessageScreens) {
    // All 100 q's and the newline are dropped, so z is the next key read.
    auto w = in_child([] { wait_for_enter(); std::printf("[%c]", con_getkey()); return 0; },
                      std::string(100, 'q') + "\nz");
    EXPECT_EQ(w.out, enter_prompt + "[z]") << "the whole line is dropped";

    // A message screen is 11 newlines, the text centred (5 characters get (80 - 5) / 2 = 37
    // blanks), 11 more newlines, then the prompt.
    const std::string eleven = std::string(11, '\n');
    auto s = in_child([] { show_message_screen("Hello"); return 0; }, "\n");
    EXPECT_EQ(s.out, eleven + std::string(37, ' ') + "Hello\n" + eleven + enter_prompt);
    auto a = in_child([] { return ask_message_screen("Sure?"); }, "qn");
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(a.out, eleven + std::string(37, ' ') + "Sure?\n" + eleven + yes_no);
}

TEST(ConsoleHelpers, ErrorDialogsWriteTheirTextsAndAskToAbort) {
    struct dialog_case {
        const char* what;
        void (*dialog)(const char*);
        int before, after;
        std::string texts;
    };
    const std::string abort_text = "\n\n                        Abort the program ([Y] / [N]) ?\n\n";
    // before and after count the " \n" lines written to standard output around the question; the
    // dialog texts go to standard error. The opening dialog's text takes two lines, so it uses one
    // blank line fewer on each side.
    const dialog_case cases[] = {
        {"closing", error_closing_dialog, 11, 10, "\n\n                 There was an error closing \"a b\""},
        {"opening", error_opening_dialog, 10, 9,
         "\n\n                 There was an error opening \"a b\""
         "\n\n                     You may have entered an invalid filename."},
        {"reading", error_reading_dialog, 11, 10, "\n\n                There was an error reading from \"a b\""},
        {"writing", error_writing_dialog, 11, 10, "\n\n                 There was an error writing to \"a b\""},
        {"memory", [](const char*) { memory_error_dialog(); }, 11, 10,
         std::string(22, ' ') + "There is a memory allocation error."},
    };
    for (const auto& c : cases) {
        std::string out = times(" \n", c.before) + times(" \n", c.after) + yes_no;
        // x is skipped and n returns to the caller, so the body's 42 comes back; any of y, newline
        // or Y instead ends the process with 1.
        auto no = in_child([&] { c.dialog("a b"); return 42; }, "xn");
        EXPECT_EQ(no.value, 42) << c.what << ": a no returns to the caller";
        EXPECT_EQ(no.out, out) << c.what;
        EXPECT_EQ(no.err, c.texts + abort_text) << c.what;
        for (const char* keys : {"y", "\n", "Y"}) {
            auto yes = in_child([&] { c.dialog("a b"); return 42; }, keys);
            EXPECT_EQ(yes.value, 1) << c.what << ": a yes ends the program";
            EXPECT_EQ(yes.out, out) << c.what;
        }
    }
}

TEST(ConsoleHelpers, ConfirmOverwriteAsksOnlyForAnExistingFile) {
    kt::temp_dir dir;
    std::string absent = dir.file("absent.txt");
    // For a missing file nothing is shown and 0 is returned, without reading the n.
    auto none = in_child([&] { return confirm_overwrite(absent.c_str()); }, "n");
    EXPECT_EQ(none.value, 0);
    EXPECT_EQ(none.out, "");

    dir.write("old.txt", "data");
    std::string old = dir.file("old.txt");
    std::string question = "File " + old + " already exists, do you wish to overwrite?";
    // Mirrors the centring rule in print_centred, so the question line matches however long the
    // temporary path is.
    std::string pad(question.size() < 80 ? (80 - question.size()) / 2 : 0, ' ');
    std::string screen = times(" \n", 10) + pad + question + "\n" + std::string(10, ' ') +
                         "You will lose all previous data in that file if overwritten.\n" + times(" \n", 11) +
                         "Overwrite?  " + yes_no;
    auto refused = in_child([&] { return confirm_overwrite(old.c_str()); }, "n");
    EXPECT_EQ(refused.value, 1);
    EXPECT_EQ(refused.out, screen);
    // Agreeing returns 0 and leaves the file as it was: confirm_overwrite only asks and never
    // writes.
    auto agreed = in_child([&] { return confirm_overwrite(old.c_str()); }, "y");
    EXPECT_EQ(agreed.value, 0);
    EXPECT_EQ(dir.read("old.txt"), "data");

    // A name far beyond the old 52 characters is shown whole.
    std::string long_name = dir.file(std::string(120, 'n'));
    dir.write(std::string(120, 'n'), "x");
    auto longer = in_child([&] { return confirm_overwrite(long_name.c_str()); }, "n");
    // Only a substring is searched, since this question is longer than 80 columns and gets no
    // padding.
    EXPECT_NE(longer.out.find("File " + long_name + " already exists"), std::string::npos);
}

TEST(ConsoleHelpers, PagerShowsTwentyFourLinesAScreen) {
    kt::temp_dir dir;
    std::string lines23;
    for (int i = 1; i <= 23; ++i) lines23 += "line " + std::to_string(i) + "\n";
    dir.write("23.txt", lines23);
    std::string name = dir.file("23.txt");
    auto r = in_child([&] { return page_text_file(name.c_str()); }, "\n\n");
    EXPECT_EQ(r.value, 1);
    // Exactly 23 lines fill the first screen, which ends with " \n" and the prompt. The second
    // screen has no lines left, so it is 23 blank lines before the End of file note.
    EXPECT_EQ(r.out, lines23 + " \n" + enter_prompt + times(" \n", 23) + "\n\n\tEnd of file!" + enter_prompt);

    // 30 lines: 23 on the first screen, 7 on the next, filled up with blank lines.
    std::string lines30 = lines23;
    for (int i = 24; i <= 30; ++i) lines30 += "line " + std::to_string(i) + "\n";
    dir.write("30.txt", lines30);
    std::string name30 = dir.file("30.txt");
    auto p = in_child([&] { return page_text_file(name30.c_str()); }, "\n\n");
    // The last screen is padded to 23 rows, 7 lines plus 16 blanks here.
    EXPECT_EQ(p.out, lines23 + " \n" + enter_prompt + lines30.substr(lines23.size()) + times(" \n", 16) +
                         "\n\n\tEnd of file!" + enter_prompt);

    // A line longer than 199 characters comes in pieces, each counted as a line.
    dir.write("long.txt", std::string(250, 'w') + "\n");
    std::string long_name = dir.file("long.txt");
    auto l = in_child([&] { return page_text_file(long_name.c_str()); }, "\n");
    EXPECT_EQ(l.out, std::string(250, 'w') + "\n" + times(" \n", 20) + "\n\n\tEnd of file!" + enter_prompt);

    std::string missing = dir.file("missing.txt");
    auto m = in_child([&] { return page_text_file(missing.c_str()); }, "\n");
    // A missing file returns 0 and shows a message screen: the 42-character text gets (80 - 42) /
    // 2 = 19 blanks.
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(m.out, std::string(11, '\n') + std::string(19, ' ') + "The requested ASCII file is not available.\n" +
                         std::string(11, '\n') + enter_prompt);
}

}  // namespace
