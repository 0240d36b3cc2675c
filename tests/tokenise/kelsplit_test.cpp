// kelsplit end to end: arguments, test-opens, the overwrite question, the
// verticalising step and its failures, retokenising and the intermediate file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// Name of the intermediate file; files() passes it to dir.list, and a leftover intermediate file
// is expected in the listing as this name plus .XXXXXX.
const char* const intermediate = "____retokenise_intermed.txt";

// A directory with raw text, a rules file and an exceptions file.
struct split_dir {
    kt::temp_dir dir;
    // The defaults give a marked one-line text, one rule that merges New and York into a token,
    // and an empty marked exceptions file.
    explicit split_dir(const std::string& raw_bytes = kt::unicode_file("New York is big.\n"),
                       const std::string& rules = kt::unicode_file("mergespace New|York\n"),
                       const std::string& exceptions = kt::unicode_file("")) {
        dir.write("in.txt", raw_bytes);
        dir.write("rules.txt", rules);
        dir.write("exc.txt", exceptions);
    }
    // Calls kelsplit with the four file names, any extra arguments after them, and input as the
    // text it reads, such as answers to the overwrite question.
    kt::run_result run(std::vector<std::string> extra = {}, const std::string& input = "") {
        std::vector<std::string> args = {"in.txt", "out.txt", "rules.txt", "exc.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return kt::run("kelsplit", args, dir, input);
    }
    std::vector<std::string> files() const { return dir.list({intermediate}); }
};

const std::vector<std::string> inputs_only = {"exc.txt", "in.txt", "rules.txt"};
const std::vector<std::string> inputs_and_output = {"exc.txt", "in.txt", "out.txt", "rules.txt"};
const std::vector<std::string> inputs_and_intermediate = {std::string(intermediate) + ".XXXXXX", "exc.txt", "in.txt",
                                                          "rules.txt"};

// The merged New York is one token, w001, and numbering goes on at w003; *** stands where a user
// code would go, as the AB9 run shows.
const std::string new_york_tokens =
    "s00001 w001 New York\t*** \ns00001 w003 is\t*** \ns00001 w004 big\t*** \ns00001 w005 .\t*** \n";

// Printed with status 1 for 0, 3 or 6 arguments; 4 or 5 arguments pass this check.
const std::string usage =
    "Correct call for kelsplit:\n\n"
    "\tkelsplit input_filename output_filename tokenrules_filename exceptions_filename\n"
    "\tOR\n"
    "\tkelsplit input_filename output_filename tokenrules_filename exceptions_filename user_code\n\n"
    "where the user_code is a three-character pre-inserted responsibility code.\n\n";

TEST(Kelsplit, WrongArgumentCount) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"a", "b", "c"}, {"a", "b", "c", "d", "e", "f"}}) {
        auto r = kt::run("kelsplit", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Kelsplit, UserCodeOfOtherThanThreeCharacters) {
    // Codes of 0, 2 and 4 characters are refused before any file is made, so only the three inputs
    // remain.
    for (const char* code : {"", "ab", "abcd"}) {
        split_dir d;
        auto r = d.run({code});
        EXPECT_EQ(r.status, 1) << code;
        EXPECT_EQ(r.out, "The specified user code (last argument) must consist of exactly 3 characters.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(d.files(), inputs_only);
    }
}

TEST(Kelsplit, FilesThatCannotBeOpened) {
    struct {
        const char* missing;
        std::string out;
    } cases[] = {
        {"in.txt", "The input file \"in.txt\" does not exist or cannot be opened.\nIt has not been verticalised.\n"},
        {"rules.txt", "The tokenrules file \"rules.txt\" does not exist or cannot be opened.\nProgram aborts.\n"},
        {"exc.txt", "The exceptions file \"exc.txt\" does not exist or cannot be opened.\nProgram aborts.\n"},
    };
    // Each input is removed in turn; each gives its own message and status 1, and neither out.txt
    // nor the intermediate file appears.
    for (const auto& c : cases) {
        split_dir d;
        std::filesystem::remove(d.dir.file(c.missing));
        auto r = d.run();
        EXPECT_EQ(r.status, 1) << c.missing;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(d.dir.exists("out.txt"));
        EXPECT_FALSE(d.dir.exists(intermediate));
    }
}

TEST(Kelsplit, VerticalisesAndRetokenises) {
    split_dir d;
    auto r = d.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // A successful run prints nothing, and out.txt holds the token lines as a Unicode file.
    EXPECT_EQ(d.dir.read("out.txt"), kt::unicode_file(new_york_tokens));
    EXPECT_EQ(d.files(), inputs_and_output) << "the intermediate file is removed";
}

TEST(Kelsplit, UserCodeAndExceptions) {
    split_dir d(kt::unicode_file("cats and dogs\n"), kt::unicode_file("split #|s\n"),
                kt::unicode_file("i000001 dogs\tNNS\n"));
    // With a user code every line carries AB9; split #|s cuts cats into cat and s, while dogs,
    // which the exceptions list, comes out whole.
    auto r = d.run({"AB9"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::unicode_text(d.dir.read("out.txt")),
              "s00001 w001 cat\tAB9 \n/>\ns00001 w001 s\tAB9 \ns00001 w002 and\tAB9 \ns00001 w003 dogs\tAB9 \n");
    EXPECT_EQ(d.files(), inputs_and_output);
}

const std::string overwrite_question =
    "File out.txt already exists.\n"
    "You will lose all previous data in that file if you continue.\n"
    "Do you wish to overwrite the file?\n";
const std::string prompt = "Type [Y]es or [N]o and press enter:\t";

TEST(Kelsplit, OverwriteRefused) {
    split_dir d;
    d.dir.write("out.txt", "old");
    // The answer n stops the run before any intermediate file is made and leaves the old out.txt
    // as it was.
    auto r = d.run({}, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, overwrite_question + prompt + " \nProgram aborts.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.dir.read("out.txt"), "old");
    EXPECT_EQ(d.files(), inputs_and_output) << "no intermediate file is made";
}

TEST(Kelsplit, OverwriteAccepted) {
    split_dir d;
    d.dir.write("out.txt", "old");
    // The unclear answer maybe brings the prompt again; yes lets the run overwrite out.txt.
    auto r = d.run({}, "maybe\nyes\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, overwrite_question + prompt + prompt);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.dir.read("out.txt"), kt::unicode_file(new_york_tokens));
    EXPECT_EQ(d.files(), inputs_and_output);
}

TEST(Kelsplit, EmptyInputStopsBeforeRetokenising) {
    // An empty input has no mark either; the read error goes to standard error, no out.txt is made
    // and the intermediate file is left behind.
    split_dir d("");
    auto r = d.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "There was an error reading from in.txt. Output may contain errors.\n");
    EXPECT_EQ(d.files(), inputs_and_intermediate) << "no output; the intermediate file stays";
}

TEST(Kelsplit, UncreatableIntermediateFileStopsTheRun) {
    // Run in a directory that is gone, where no file can be made (not even by
    // root): the inputs and the output are named by their full names.
    split_dir d;
    ASSERT_EQ(::mkdir(d.dir.file("gone").c_str(), 0700), 0);
    // The shell enters gone, removes it and execs kelsplit as $0 with the remaining arguments, so
    // the run starts in a deleted directory where no file can be created; full paths keep the
    // inputs reachable.
    std::vector<std::string> args = {"-c", "cd gone && rmdir ../gone && exec \"$0\" \"$@\"", kt::program("kelsplit")};
    for (const char* name : {"in.txt", "out.txt", "rules.txt", "exc.txt"}) args.push_back(d.dir.file(name));
    auto r = kt::run("/bin/sh", args, d.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message expected names the output file.
    EXPECT_EQ(r.err, "There was an error opening " + d.dir.file("out.txt") + ". Output may contain errors.\n");
    EXPECT_EQ(d.files(), inputs_only);
}

// Files or links under the intermediate file's old fixed name are never
// written through, and a run leaves no intermediate file of its own.
TEST(Kelsplit, TheIntermediateFileIsNew) {
    split_dir d;
    d.dir.write("victim.txt", "keep me");
    // A link under the fixed name points at victim.txt; the run must leave both untouched and add
    // no suffixed intermediate file.
    ASSERT_EQ(::symlink(d.dir.file("victim.txt").c_str(), d.dir.file(intermediate).c_str()), 0);
    auto r = d.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(d.dir.read("out.txt"), kt::unicode_file(new_york_tokens));
    EXPECT_EQ(d.dir.read("victim.txt"), "keep me");
    EXPECT_EQ(d.files(), (std::vector<std::string>{intermediate, "exc.txt", "in.txt", "out.txt", "rules.txt",
                                                   "victim.txt"}));
}

TEST(Kelsplit, InputWithoutMarkIsAWarning) {
    split_dir d(kt::unicode_file_nobom("New York is big.\n"));
    auto r = d.run();
    EXPECT_EQ(r.status, 0);
    // The missing mark only warns, with no final newline, and the run still succeeds with the same
    // tokens.
    EXPECT_EQ(r.out, "File \"in.txt\" may not be a Unicode text file.\nThe output may contain errors.");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.dir.read("out.txt"), kt::unicode_file(new_york_tokens));
    EXPECT_EQ(d.files(), inputs_and_output);
}

TEST(Kelsplit, RetokenisingFailures) {
    struct {
        const char* name;
        std::string rules, exceptions, err;
    } cases[] = {
        {"exceptions without mark", kt::unicode_file("split #|s\n"), kt::unicode_file_nobom(""),
         "Specified lexicon source file not recognised as Unicode!"
         "There was an error closing rules.txt. Output may contain errors.\n"},
        {"rules without mark", kt::unicode_file_nobom("split #|s\n"), kt::unicode_file(""),
         "File rules.txt is not recognised as Unicode! Output may contain errors.\n"},
    };
    // Each bad file makes retokenising fail after verticalising, so the status is 1, no out.txt
    // appears and the intermediate file stays; for the exceptions the lexicon message runs
    // straight into the one about closing rules.txt.
    for (const auto& c : cases) {
        split_dir d(kt::unicode_file("cats\n"), c.rules, c.exceptions);
        auto r = d.run();
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "Error retokenising: output may contain errors.\n") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(d.files(), inputs_and_intermediate) << c.name;
    }
}

// Runs kelsplit under a limit on the size of the files it writes, so that a
// pass that never ends shows as a killed run, not as a full disk.
kt::run_result run_limited(split_dir& d) {
    // ulimit -f in the shell caps the size of any file kelsplit writes, and exec then replaces the
    // shell with kelsplit under that cap.
    return kt::run("/bin/sh",
                   {"-c", "ulimit -f 20000; exec \"$0\" \"$@\"", kt::program("kelsplit"), "in.txt", "out.txt",
                    "rules.txt", "exc.txt"},
                   d.dir, "", 20);
}

TEST(Kelsplit, RulesThatUndoEachOtherEnd) {
    // The merge joins again what the split cut off, for ever unless bounded;
    // the token after it still gets the rules.
    split_dir d(kt::unicode_file("cats dogs\n"), kt::unicode_file("split #|s\nmerge #|s\n"));
    auto r = run_limited(d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::unicode_text(d.dir.read("out.txt")), "s00001 w001 cats\t*** \ns00001 w002 dogs\t*** \n");
}

TEST(Kelsplit, RulesThatFeedEachOtherEnd) {
    // Each merge adds a "_" and the splits make new tokens of them, so the
    // tokens would never run out; the output still ends.
    split_dir d(kt::unicode_file("_ _ end\n"), kt::unicode_file("split __|#\nsplit _|#\nmergescore _|_\n"));
    auto r = run_limited(d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string out = kt::unicode_text(d.dir.read("out.txt"));
    EXPECT_LT(out.size(), 100000u);
    EXPECT_NE(out.find("s00001 w003 end\t*** \n"), std::string::npos) << out.substr(0, 400);
}

}  // namespace
