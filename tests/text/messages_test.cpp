// The standard messages, the argument-count report, the prompts and the
// overwrite question, with scripted standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/text/in_child.h"
#include "text/messages.h"

namespace {

using kt::in_child;

// The prompt ends in a tab and no line feed, so the expected output for n prompts is this text
// repeated n times with nothing between.
const char* const prompt = "Type [Y]es or [N]o and press enter:\t";

std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Each message is checked byte for byte in its own child: one line ending in a line feed on
// standard error and nothing on standard output. err_memory takes no name and is checked on its
// own after the loop.
TEST(Messages, FailureTextsGoToStandardErrorExactly) {
    struct message_case {
        void (*call)(const char*);
        const char* text;
    };
    const message_case cases[] = {
        {err_closing, "There was an error closing a%sb.txt. Output may contain errors.\n"},
        {err_opening, "There was an error opening a%sb.txt. Output may contain errors.\n"},
        {err_reading, "There was an error reading from a%sb.txt. Output may contain errors.\n"},
        {err_writing, "There was an error writing to a%sb.txt. Output may contain errors.\n"},
        {err_deleting, "There was an error deleting a%sb.txt. Output may contain errors.\n"},
        {err_renaming, "There was an error renaming a%sb.txt. Output may contian errors.\n"},
        {err_not_unicode, "File a%sb.txt is not recognised as Unicode! Output may contain errors.\n"},
        {err_null_pointer, "Function a%sb.txt was invalidly passed a null pointer. Program aborts.\n"},
    };
    for (const auto& c : cases) {
        // A per-cent sign in the name is printed as it stands.
        auto r = in_child([&] { c.call("a%sb.txt"); return 0; });
        EXPECT_EQ(r.err, c.text);
        EXPECT_EQ(r.out, "");
    }
    auto r = in_child([] { err_memory(); return 0; });
    EXPECT_EQ(r.err, "There has been a memory allocation error. Output may contain errors.\n");
}

TEST(Messages, StandardOutputIsWrittenBeforeAFailureMessage) {
    // Both outputs go to one file: the order on it is the order of the calls.
    kt::temp_dir d;
    std::string both = d.file("both");
    in_child([&] {
        int fd = ::open(both.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::printf("first ");
        // Standard output to a file is fully buffered while standard error is not, so "first " can
        // land before the message only if err_opening flushes standard output before it writes;
        // the files in_child captures stay empty here.
        err_opening("x");
        std::printf("last\n");
        return 0;
    });
    EXPECT_EQ(d.read("both"), "first There was an error opening x. Output may contain errors.\nlast\n");
}

// Both counts include the program name: {4, 2} gives "requires 3" (4 - 1) and "an additional 2" (4
// - 2), and {4, 6} gives "2 too many" (6 - 4). Too few prints three lines, too many two, and all
// of it goes to standard output.
TEST(Messages, ArgumentCountReport) {
    struct count_case {
        int required, supplied;
        const char* text;
    };
    const count_case cases[] = {
        {4, 2, "You have supplied too few arguments.\nThis program requires 3 arguments after the program name.\n"
               "You require an additional 2 arguments.\n"},
        {4, 6, "This program requires 3 arguments after the program name.\nYou have supplied 2 too many arguments.\n"},
        {3, 1, "You have supplied too few arguments.\nThis program requires 2 arguments after the program name.\n"
               "You require an additional 2 arguments.\n"},
        {6, 7, "This program requires 5 arguments after the program name.\nYou have supplied 1 too many arguments.\n"},
    };
    for (const auto& c : cases) {
        auto r = in_child([&] { report_argument_count(c.required, c.supplied); return 0; });
        EXPECT_EQ(r.out, c.text) << c.required << " " << c.supplied;
        EXPECT_EQ(r.err, "");
    }
}

// Each line read costs one prompt, and one more prompt is printed when input ends with no answer:
// in "\nx\n" the empty line and "x" take two prompts, the end of input a third, and the answer is
// 0. Only a first character of y, Y, n or N answers, so " y" is rejected. Every row runs with
// standard input from a file and from a pipe.
TEST(Messages, PromptYesNoAsksUntilAnAnswerBeginsWithYOrN) {
    struct prompt_case {
        const char* input;
        int answer;
        int prompts;
    };
    const prompt_case cases[] = {
        {"\n y\nx\nYes please\n", 1, 4},  // empty, begins with a blank, x, then yes
        {"\n \ny\nx\n", 1, 3},
        {"N\n", 0, 1},
        {"y\n", 1, 1},
        {"no way\n", 0, 1},
        {"nY\n", 0, 1},           // only the first character counts
        {"Y\r\n", 1, 1},          // a line ended by CR LF
        {"maybe\nn", 0, 2},       // a last line without its line feed
        {"", 0, 1},               // no input at all: no
        {"\nx\n", 0, 3},          // input ends before an answer: no
    };
    for (const auto& c : cases) {
        for (bool pipe : {false, true}) {
            auto r = in_child([] { return prompt_yes_no(); }, c.input, pipe);
            EXPECT_EQ(r.value, c.answer) << c.input;
            EXPECT_EQ(r.out, times(prompt, c.prompts)) << c.input;
            EXPECT_EQ(r.err, "");
        }
    }
    // The case with an answer on the first line: the input after it stays unread.
    auto r = in_child([] { return prompt_yes_no() * 10 + prompt_yes_no(); }, "\n \ny\nx\nYes please\n");
    // Both calls share one reader in the same child: the first takes "\n", " \n" and "y\n" with
    // three prompts and returns 1, the second takes "x\n" and "Yes please\n" with two more, giving
    // 1 * 10 + 1 = 11 and five prompts.
    EXPECT_EQ(r.value, 11);
    EXPECT_EQ(r.out, times(prompt, 5));
}

TEST(Messages, PromptYesNoReadsOverlongLinesWhole) {
    // An answer longer than the buffer is one answer: its rest is not read as
    // the next line.
    std::string long_line = "x" + std::string(500, 'y') + "\n";
    auto r = in_child([] { return prompt_yes_no(); }, long_line + "n\n");
    // The 501-character line starting with x is rejected as one answer, so the second prompt reads
    // "n" and gives 0; had its tail been taken as a new line, that line would begin with y and
    // answer 1.
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.out, times(prompt, 2));
    r = in_child([] { return prompt_yes_no(); }, std::string(300, 'Y') + "\n");
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, prompt);
}

// The question is printed on its own line, then the usual prompt, before any answer is read.
TEST(Messages, PromptYesNoAbout) {
    auto r = in_child([] { return prompt_yes_no_about("Go on?"); }, "y\n");
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, std::string("Go on?\n") + prompt);
}

// press_enter prints its text, ending in two spaces with no line feed, and consumes one whole line
// however long, so the "n" on the next line is the answer. On empty input it returns without
// waiting and the child's own result 7 comes back.
TEST(Messages, PressEnterReadsOneLine) {
    auto r = in_child([] { press_enter(); return prompt_yes_no(); }, std::string(200, 'y') + "\nn\n");
    EXPECT_EQ(r.value, 0) << "the rest of a long line is dropped, not taken as the answer";
    EXPECT_EQ(r.out, std::string("Press [ENTER] to continue :  ") + prompt);
    r = in_child([] { press_enter(); return 7; }, "");
    EXPECT_EQ(r.value, 7);
    EXPECT_EQ(r.out, "Press [ENTER] to continue :  ");
}

// Only the readable regular file gives 1; a missing name, a directory and a file with no
// permissions give 0. The permission case is skipped for root, whom mode 0 does not stop. The
// final count shows the checks leave no stream open.
TEST(Messages, FileExists) {
    kt::temp_dir d;
    d.write("there.txt", "");
    ::mkdir(d.file("folder").c_str(), 0700);
    EXPECT_EQ(file_exists(d.file("there.txt").c_str()), 1);
    EXPECT_EQ(file_exists(d.file("missing.txt").c_str()), 0);
    EXPECT_EQ(file_exists(d.file("folder").c_str()), 0) << "a directory cannot be read as a file";
    if (::geteuid() != 0) {
        d.write("locked.txt", "x");
        ::chmod(d.file("locked.txt").c_str(), 0);
        EXPECT_EQ(file_exists(d.file("locked.txt").c_str()), 0);
    }
    EXPECT_EQ(open_stream_count(), 0);
}

// check_overwrite returns 0 when the file may be written, at once and silently when it is absent
// or after a yes; it returns 1 after a no or at the end of input, and then prints " \n" after the
// prompts. An answer such as "m" gets the prompt again, and the check itself never changes the
// file.
TEST(Messages, CheckOverwrite) {
    kt::temp_dir d;
    d.write("out.txt", "old");
    const std::string name = d.file("out.txt");
    const std::string head = "File " + name +
                             " already exists.\nYou will lose all previous data in that file if you continue.\n"
                             "Do you wish to overwrite the file?\n";

    // Absent: nothing printed, nothing read.
    auto r = in_child([&] { return check_overwrite(d.file("new.txt").c_str()) * 10 + prompt_yes_no(); }, "y\n");
    // check_overwrite returned 0 without reading, so the later prompt_yes_no still sees "y": 0 *
    // 10 + 1 = 1, with one prompt printed.
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, prompt);

    r = in_child([&] { return check_overwrite(name.c_str()); }, "y\n");
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.out, head + prompt);
    EXPECT_EQ(d.read("out.txt"), "old");

    r = in_child([&] { return check_overwrite(name.c_str()); }, "m\nn\n");
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, head + prompt + prompt + " \n");
    EXPECT_EQ(r.err, "");

    // At the end of standard input the file is kept.
    r = in_child([&] { return check_overwrite(name.c_str()); }, "");
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, head + prompt + " \n");
    EXPECT_EQ(d.read("out.txt"), "old");
}

}  // namespace
