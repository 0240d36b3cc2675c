// kelsift end to end: real files, exact output bytes, console texts and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/append_only.h"
#include "tests/support/other_device.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// Printed on standard output after either argument-count message; the tests compare it byte for
// byte, tab and quotes included.
const char* const usage =
    "Correct call is:\n\tkelsift input_filename output_filename rulelist_filename passes mode\n"
    "where \"passes\" is an integer and \"mode\" is either W or R.\n";

// Token lines hold sentence number, word number, word form, a tab, then a user code and tags;
// lines starting with "/", "/>" among them, are comments the expected outputs put back in place,
// and the <b> line never changes.
const char* const input_text =
    "/ heading comment\n"
    "s00001 w001 The\t*KD PRP\n"
    "s00001 w002 <b>\t*VE NULL\n"
    "/>\n"
    "s00001 w003 dog\t*KD NN/60 VB/40\n"
    "s00001 w004 barks\t*KD NNS VBZ\n"
    "/ closing comment\n";

// Rule 1 needs the determiner that rule 2 makes: mode W gets it in one pass.
const char* const rules_text =
    "/ nouns after determiners\n"
    "c ifprevtaginc 1 DT\n"
    "c ifthistaginc N*\n"
    "a select N*\n"
    "\n"
    "c IFTHISWORDIS the\n"
    "a assign DT\n"
    "c ifprevtagis 1 NN\n"
    "a delete NNS\n";

// Writes the input and a rule list into a fresh temporary directory; a test may pass its own rule
// text instead.
struct setup {
    kt::temp_dir dir;
    setup(const char* rules = rules_text) {
        dir.write("in.txt", kt::unicode_file(input_text));
        dir.write("rules.txt", kt::unicode_file(rules));
    }
};

// In mode W, The gets DT from R02 before dog is tested, so dog is marked R01 keeping NN/60, and
// barks, now after an NN, is marked R03 with NNS deleted; the rule's mark replaces each changed
// token's user code.
TEST(Kelsift, ModeWWithCommentsRestored) {
    setup s;
    auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Kelsift has successfully loaded 3 rules (up to R03).\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.dir.read("out.txt"), kt::unicode_file(
                                         "/ heading comment\n"
                                         "s00001 w001 The\tR02 DT\n"
                                         "s00001 w002 <b>\t*VE NULL\n"
                                         "/>\n"
                                         "s00001 w003 dog\tR01 NN/60\n"
                                         "s00001 w004 barks\tR03 VBZ\n"
                                         "/ closing comment\n"));
    // The restoration's temporary file must be gone after a successful run.
    EXPECT_TRUE(s.dir.temporaries("____tagfile_restore_001-temp.txt").empty());
}

// In mode R, pass one meets dog under R01 before The has DT, and R03 needs a previous tag that is
// NN alone, so only The changes; pass two completes dog and barks. "2x" counts as 2.
TEST(Kelsift, ModeRNeedsASecondPass) {
    const std::pair<const char*, const char*> runs[] = {
        {"1", "s00001 w003 dog\t*KD NN/60 VB/40\ns00001 w004 barks\t*KD NNS VBZ\n"},
        {"2", "s00001 w003 dog\tR01 NN/60\ns00001 w004 barks\tR03 VBZ\n"},
        {"2x", "s00001 w003 dog\tR01 NN/60\ns00001 w004 barks\tR03 VBZ\n"},
    };
    for (const auto& [passes, tail] : runs) {
        // R, r and rule all give mode R.
        for (const char* mode : {"R", "r", "rule"}) {
            setup s;
            auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", passes, mode}, s.dir);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(kt::unicode_text(s.dir.read("out.txt")),
                      std::string("/ heading comment\ns00001 w001 The\tR02 DT\ns00001 w002 <b>\t*VE NULL\n/>\n") +
                          tail + "/ closing comment\n")
                << passes << " " << mode;
        }
    }
}

// A pass depends only on the tags, probabilities and user codes it starts
// from, so a huge count gives what the smallest count that reaches the same
// state gives, and ends at once: after a pass that changes nothing (the list
// above, mode R settles in two passes), or by whole turns of a cycle. The
// four rules below swap two tokens between A and B for ever, in turns of two
// passes; 2147483647 passes end as one pass does, 2147483646 as two.
TEST(Kelsift, HugePassCountsEndWithTheStateTheyReach) {
    // From A A in either mode, pass one makes x B (next is A) then y B (prev is B); pass two makes
    // x A and y A, back to the start, so odd counts end as B B and even ones as A A.
    const char* const swapping =
        "c ifthistagis A\nc ifnexttagis 1 A\na assign B\n"
        "c ifthistagis B\nc ifnexttagis 1 B\na assign A\n"
        "c ifthistagis A\nc ifprevtagis 1 B\na assign B\n"
        "c ifthistagis B\nc ifprevtagis 1 A\na assign A\n";
    const char* const pair = "s1 w1 x\t*KD A\ns1 w2 y\t*KD A\n";
    struct run_case {
        const char* rules;
        const char* input;
        const char* mode;
        const char* huge;
        const char* same_as;
        const char* differs_from;
    };
    // Each case names a huge count, a small count that must give the same console text and file,
    // and one that must differ; 0 passes leave the input as it was.
    const run_case cases[] = {
        {rules_text, input_text, "R", "99999999999", "2", "1"},
        {rules_text, input_text, "W", "2147483647", "1", "0"},
        {swapping, pair, "W", "99999999999", "1", "2"},
        {swapping, pair, "W", "2147483646", "2", "1"},
        {swapping, pair, "R", "2147483647", "1", "2"},
    };
    for (const auto& c : cases) {
        // Standard output is joined to the file's bytes, so the loaded-rules line and the output
        // are compared together.
        auto output = [&](const char* passes) {
            kt::temp_dir dir;
            dir.write("in.txt", kt::unicode_file(c.input));
            dir.write("rules.txt", kt::unicode_file(c.rules));
            auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", passes, c.mode}, dir);
            EXPECT_EQ(r.status, 0) << passes;
            EXPECT_EQ(r.err, "") << passes;
            return r.out + dir.read("out.txt");
        };
        std::string huge = output(c.huge);
        EXPECT_EQ(huge, output(c.same_as)) << c.mode << " " << c.huge;
        EXPECT_NE(huge, output(c.differs_from)) << c.mode << " " << c.huge;
    }
}

// Any mode other than R acts as W, shown by dog getting R01 in one pass, which mode R would not
// give.
TEST(Kelsift, ModeArgumentsOtherThanRAreW) {
    for (const char* mode : {"w", "W", "x", ""}) {
        setup s;
        auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", "1", mode}, s.dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(kt::unicode_text(s.dir.read("out.txt")).find("dog\tR01 NN/60"), std::string::npos)
            << "mode '" << mode << "'";
    }
}

// true marks counts that must change the output: "2x", " 1" and "+1" run a pass, while "0", "-3",
// "x2" and the empty string run none and still give status 0.
TEST(Kelsift, PassesReadAsANumber) {
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"-3", false}, {"x2", false}, {"", false}, {"2x", true}, {" 1", true}, {"+1", true},
    };
    for (const auto& [passes, changes] : cases) {
        setup s;
        auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", passes, "W"}, s.dir);
        EXPECT_EQ(r.status, 0) << passes;
        std::string out = s.dir.read("out.txt");
        if (changes)
            EXPECT_NE(out, kt::unicode_file(input_text)) << "passes '" << passes << "'";
        else
            EXPECT_EQ(out, kt::unicode_file(input_text)) << "passes '" << passes << "'";
    }
}

// Four arguments: status 1, the shortfall message and usage on standard output, and the existing
// out.txt left as it was.
TEST(Kelsift, WrongArgumentCount) {
    setup s;
    s.dir.write("out.txt", "old");
    auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", "1"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("You have supplied too few arguments.\n"
                                 "This program requires 5 arguments after the program name.\n"
                                 "You require an additional 1 arguments.\n") +
                         usage);
    EXPECT_EQ(s.dir.read("out.txt"), "old") << "the output stays when the call is wrong";

    // Seven arguments give the surplus message, counted beyond five.
    r = kt::run("kelsift", {"a", "b", "c", "d", "e", "f", "g"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("This program requires 5 arguments after the program name.\n"
                                 "You have supplied 2 too many arguments.\n") +
                         usage);
}

// A rule file of comments alone loads no rule; the run stops with status 1 after deleting the
// out.txt that already existed.
TEST(Kelsift, NoRulelist) {
    setup s("/ only a comment\n");
    s.dir.write("out.txt", "old");
    auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "No rulelist loaded!\n");
    EXPECT_FALSE(s.dir.exists("out.txt")) << "the old output is removed first";

    // A missing rule file reports the open error on standard error and the same stop message on
    // standard output.
    r = kt::run("kelsift", {"in.txt", "out.txt", "missing.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "No rulelist loaded!\n");
    EXPECT_EQ(r.err, "There was an error opening missing.txt. Output may contain errors.\n");

    // Without the byte order mark the rule file is refused as not Unicode, and that line precedes
    // the stop message on standard output.
    s.dir.write("nomark.txt", kt::unicode_file_nobom(rules_text));
    r = kt::run("kelsift", {"in.txt", "out.txt", "nomark.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unicode file not recognised. Rulelist could not load.\nNo rulelist loaded!\n");
}

// Comment lines alone count as empty input: the rules load and their line is printed, then the run
// stops with status 1 and the old out.txt is gone.
TEST(Kelsift, EmptyInput) {
    setup s;
    s.dir.write("comments.txt", kt::unicode_file("/ nothing\n/ but comments\n"));
    s.dir.write("out.txt", "old");
    auto r = kt::run("kelsift", {"comments.txt", "out.txt", "rules.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Kelsift has successfully loaded 3 rules (up to R03).\n");
    EXPECT_EQ(r.err, "\nThe input (comments.txt) appears to be empty.\n\nPlease re-check your files.\n");
    EXPECT_FALSE(s.dir.exists("out.txt"));

    // A missing input reports the open error, then the same empty-input message, both on standard
    // error.
    r = kt::run("kelsift", {"missing.txt", "out.txt", "rules.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "There was an error opening missing.txt. Output may contain errors.\n"
              "\nThe input (missing.txt) appears to be empty.\n\nPlease re-check your files.\n");
}

// An output path through directories that do not exist fails at opening and again at writing, both
// on standard error.
TEST(Kelsift, OutputCannotBeWritten) {
    setup s;
    auto r = kt::run("kelsift", {"in.txt", "no/such/out.txt", "rules.txt", "1", "W"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "There was an error opening no/such/out.txt. Output may contain errors.\n"
              "There was an error writing to no/such/out.txt. Output may contain errors.\n");
}

// A directory in the place of the restoration's temporary file: the output
// keeps the changed tokens without its comment lines, and the run fails.
TEST(Kelsift, CommentsCannotBeRestored) {
    setup s;
    // A file system with room for the output alone: the restoration cannot
    // make its file beside it.
    auto r = kt::run_with_small_fs("kelsift", {"in.txt", "small/out.txt", "rules.txt", "1", "W"}, s.dir,
                                   "size=64k,nr_inodes=2");
    // Status 77 from the runner means the small mount could not be made, so the test is skipped
    // rather than failed.
    if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Kelsift has successfully loaded 3 rules (up to R03).\n"
              "An error was reported qwhile reprocessing the comments in this file.\n");
    // masked gives the suffix after the temporary name as XXXXXX, so the message compares whatever
    // suffix the run chose.
    EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
              "There was an error opening small/____tagfile_restore_001-temp.txt.XXXXXX. Output may contain "
              "errors.\n");
    // The output keeps the changed token lines but none of the three comment lines, "/>" included.
    EXPECT_EQ(s.dir.read("small-after/out.txt"), kt::unicode_file(
                                         "s00001 w001 The\tR02 DT\n"
                                         "s00001 w002 <b>\t*VE NULL\n"
                                         "s00001 w003 dog\tR01 NN/60\n"
                                         "s00001 w004 barks\tR03 VBZ\n"));
}

// When the restored file cannot take the output's place (here: the output's
// directory lets no file be removed or renamed), the output stays as kelsift
// wrote it and the restored file beside it under its temporary name; that is
// reported by the restoration, and the run ends with status 1.
TEST(Kelsift, AFailedFinalStepEndsWithStatusOne) {
    // The rule's word never occurs, so the token stays as it was and only the comment restoration
    // has work to do.
    const std::string input = "/ a comment\ns1 w1 a\tKA9 NN\n";
    kt::temp_dir d;
    d.write("in.txt", kt::unicode_file(input));
    d.write("rules.txt", kt::unicode_file("c IFTHISWORDIS zzz\na select X\n"));
    ASSERT_EQ(::mkdir(d.file("out").c_str(), 0755), 0);
    // An append-only directory lets files be created and written but not deleted or renamed; where
    // the attribute cannot be set the test is skipped.
    kt::append_only_dir guard(d.file("out"));
    if (!guard.ok()) GTEST_SKIP() << "no append-only attribute here";
    auto r = kt::run("kelsift", {"in.txt", "out/out.txt", "rules.txt", "1", "W"}, d);
    EXPECT_EQ(r.out, "Kelsift has successfully loaded 1 rules (up to R01).\n");
    // Deleting the old output fails first, then renaming the restored file onto it.
    EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
              "There was an error deleting out/out.txt. Output may contain errors.\n"
              "There was an error renaming out/____tagfile_restore_001-temp.txt.XXXXXX. Output may contian "
              "errors.\n");
    EXPECT_EQ(r.status, 1);
    // out.txt holds the token line without its comment, as kelsift wrote it before restoring.
    EXPECT_EQ(d.read("out/out.txt"), kt::unicode_file("s1 w1 a\tKA9 NN\n"));
    // Every entry of out except out.txt is collected; exactly one must remain, the restored file
    // under its temporary name, equal to the input.
    std::vector<std::string> temps;
    for (const auto& e : std::filesystem::directory_iterator(d.file("out")))
        if (e.path().filename() != "out.txt") temps.push_back("out/" + e.path().filename().string());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(kt::masked(temps[0], {"____tagfile_restore_001-temp.txt"}), "out/____tagfile_restore_001-temp.txt.XXXXXX");
    EXPECT_EQ(d.read(temps[0]), kt::unicode_file(input));
}

TEST(Kelsift, LoadedRulesLineNamesTheLastMark) {
    // Marks count rules in base 36, digits 0-9 then a-z, in two places: 10 is 0a, 37 is 1*36+1 =
    // 11, 1295 is 35*36+35 = zz.
    const std::pair<int, const char*> cases[] = {{5, "R05"}, {10, "R0a"}, {37, "R11"}, {1295, "Rzz"}};
    for (const auto& [n, mark] : cases) {
        std::string rules;
        for (int i = 0; i < n; ++i) rules += "a add X\n";
        setup s(rules.c_str());
        // Zero passes, so only the loading line matters; each rule is an action with no condition.
        auto r = kt::run("kelsift", {"in.txt", "out.txt", "rules.txt", "0", "W"}, s.dir);
        EXPECT_EQ(r.out, "Kelsift has successfully loaded " + std::to_string(n) + " rules (up to " + mark + ").\n");
    }
}

// An input that cannot be read twice (a pipe) gives the token lines of the
// same lines read from a file; the restoration, which reads the input again,
// then finds nothing to read.
TEST(Kelsift, AnInputPipeGivesWhatAFileGives) {
    setup s;
    const std::string lines = kt::unicode_file(
        "s00001 w001 The\t*KD PRP\n"
        "s00001 w002 dog\t*KD NN/60 VB/40\n"
        "s00001 w003 barks\t*KD NNS VBZ\n");
    s.dir.write("lines.txt", lines);
    auto from_file = kt::run("kelsift", {"lines.txt", "file.txt", "rules.txt", "1", "W"}, s.dir);
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    // The same lines come through /dev/stdin; the token output matches, but the restoration's
    // second read finds no byte order mark, so it aborts and the run ends with status 1.
    auto from_pipe = kt::run("kelsift", {"/dev/stdin", "pipe.txt", "rules.txt", "1", "W"}, s.dir, lines);
    EXPECT_EQ(from_pipe.status, 1);
    EXPECT_EQ(from_pipe.out, from_file.out +
                                 "Unicode file not recognised. Comment-restoration aborts.\n"
                                 "An error was reported qwhile reprocessing the comments in this file.\n");
    EXPECT_EQ(from_pipe.err, "");
    EXPECT_EQ(s.dir.read("pipe.txt"), s.dir.read("file.txt"));
    // The rules did change the tokens, so the equality above is not between two untouched copies.
    EXPECT_NE(s.dir.read("file.txt"), lines);
}
}  // namespace
