// kelparse as a program: real files in a temporary directory, the exact bytes
// of the output, standard output, standard error and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/other_device.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// Lines starting with "/" are comments. Tokens marked "*KD" are still to be analysed. The "<p>"
// token with its own tags is expected back unchanged.
const char* const input_text =
    "/ a comment before the first token\n"
    "s00001 w001 The\t*KD \n"
    "s00001 w002 Walks\t*KD \n"
    "/>\n"
    "s00001 w003 42\t*KD \n"
    "s00001 w004 3.5\t*KD \n"
    "s00001 w005 x2\t*KD \n"
    "s00001 w006 <p>\tXX NULL\n"
    "s00001 w007 running\t*KD \n"
    "s00001 w008 sprinting\t*KD \n"
    "s00001 w009 zzz\t*KD \n"
    "s00001 w010  \t*KD \n"
    "/ the end\n";

// Each token shows where its tags come from. "The" and "Walks" get KA1 from lexicon-1 by their
// lower-case forms. The numbers get KA4 and the number set, and "x2" gets KA5 and the formula set.
// "running" gets KA2 from lexicon-2, and "sprinting" gets KA7 and the "#ing" affix tag. "zzz" gets
// KA9 and the default set, and the blank form gets KA6 and the out-of-range set.
const char* const output_text =
    "/ a comment before the first token\n"
    "s00001 w001 The\tKA1 DT/90\n"
    "s00001 w002 Walks\tKA1 VBZ/80 NNS/20\n"
    "/>\n"
    "s00001 w003 42\tKA4 NUM\n"
    "s00001 w004 3.5\tKA4 NUM\n"
    "s00001 w005 x2\tKA5 FRM\n"
    "s00001 w006 <p>\tXX NULL\n"
    "s00001 w007 running\tKA2 VBG\n"
    "s00001 w008 sprinting\tKA7 VBG/50\n"
    "s00001 w009 zzz\tKA9 NN\n"
    "s00001 w010  \tKA6 OUT\n"
    "/ the end\n";

// The first line of the parameters file is free text. The file names are relative to the directory
// the program runs in.
void write_resources(const kt::temp_dir& d) {
    d.write("lex1.txt", kt::unicode_file("i000001 walks\tVBZ/80 NNS/20\ni000002 the\tDT/90\n"));
    d.write("lex2.txt", kt::unicode_file("i000001 running\tVBG\n"));
    d.write("aff.txt", kt::unicode_file("i000001 #ing\tVBG/50\n"));
    d.write("params.txt", kt::unicode_file("Resources of the test run\n"
                                           "lexicon-1:lex1.txt\n"
                                           "lexicon-2:lex2.txt\n"
                                           "affixlist:aff.txt\n"
                                           "numberset:NUM\n"
                                           "formulaset:FRM\n"
                                           "outrangeset:OUT\n"
                                           "defaultset:NN\n"));
}

TEST(Kelparse, AnalysesEveryUntaggedTokenAndKeepsTheComments) {
    kt::temp_dir d;
    write_resources(d);
    d.write("in.txt", kt::unicode_file(input_text));
    auto r = kt::run("kelparse", {"in.txt", "out.txt", "params.txt"}, d);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Both sides are compared as UTF-8, so a mismatch prints as readable text.
    EXPECT_EQ(kt::to_utf8(d.read("out.txt")), kt::to_utf8(kt::unicode_file(output_text)));
    EXPECT_EQ(d.read("in.txt"), kt::unicode_file(input_text)) << "the input is not changed";
    // No temporary file of the comment restoration is left behind after a successful run.
    EXPECT_TRUE(d.temporaries("____tagfile_restore_001-temp.txt").empty());
}

// The old file holds 5000 bytes, more than the new output. Expecting the exact new bytes shows
// that the file is replaced, not overwritten in place with an old tail left over.
TEST(Kelparse, ReplacesAnExistingOutput) {
    kt::temp_dir d;
    write_resources(d);
    d.write("in.txt", kt::unicode_file("s00001 w001 the\t*KD \n"));
    d.write("out.txt", std::string(5000, 'x'));
    auto r = kt::run("kelparse", {"in.txt", "out.txt", "params.txt"}, d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(d.read("out.txt"), kt::unicode_file("s00001 w001 the\tKA1 DT/90\n"));
}

TEST(Kelparse, WrongArgumentCounts) {
    struct args_case {
        std::vector<std::string> args;
        std::string out;
    };
    // The shortfall or excess is counted against 3. No arguments need 3 more, two arguments need 1
    // more, and five arguments are 2 too many.
    const std::vector<args_case> cases = {
        {{}, "You have supplied too few arguments.\nThis program requires 3 arguments after the program name.\n"
             "You require an additional 3 arguments.\n"},
        {{"a", "b"}, "You have supplied too few arguments.\nThis program requires 3 arguments after the program name.\n"
                     "You require an additional 1 arguments.\n"},
        {{"a", "b", "c", "d", "e"},
         "This program requires 3 arguments after the program name.\nYou have supplied 2 too many arguments.\n"},
    };
    for (const auto& c : cases) {
        auto r = kt::run("kelparse", c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
}

// Each case fails to load. The program then stops with the same standard-output message and
// creates no output.
TEST(Kelparse, ParametersThatCannotBeLoaded) {
    struct params_case {
        const char* name;
        std::string params;  // "" for no parameters file
        std::string err;
    };
    const std::vector<params_case> cases = {
        {"missing", "", "There was an error opening params.txt. Output may contain errors.\n"},
        {"a lexicon missing", kt::unicode_file("lexicon-1:nothing.txt\n"),
         "There was an error opening nothing.txt. Output may contain errors.\n"},
        {"a lexicon without entries", kt::unicode_file("lexicon-2:empty.txt\n"), ""},
    };
    for (const auto& c : cases) {
        kt::temp_dir d;
        d.write("in.txt", kt::unicode_file("s00001 w001 the\t*KD \n"));
        d.write("empty.txt", kt::unicode_file(""));
        // An empty params string means that no parameters file is written at all.
        if (!c.params.empty()) d.write("params.txt", c.params);
        auto r = kt::run("kelparse", {"in.txt", "out.txt", "params.txt"}, d);
        EXPECT_EQ(r.out, "Error loading parameters! Program aborts.\n") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_FALSE(d.exists("out.txt")) << c.name;
    }
}

TEST(Kelparse, InputAndOutputFailuresEndWithStatusOne) {
    struct failure_case {
        const char* name;
        std::string input;   // bytes of in.txt; "" for none
        std::string output;  // the output name given
        std::string out, err;
    };
    // An input without a byte-order mark is reported on both streams. The restoration's message
    // shows that it still ran and refused the file.
    const std::vector<failure_case> cases = {
        {"input without a byte-order mark", kt::unicode_file_nobom("s00001 w001 the\t*KD \n"), "out.txt",
         "Unicode file not recognised. Comment-restoration aborts.\n",
         "File in.txt is not recognised as Unicode! Output may contain errors.\n"},
        {"input missing", "", "out.txt", "Error opening original file!\n",
         "There was an error opening in.txt. Output may contain errors.\n"},
        {"output cannot be opened", kt::unicode_file("s00001 w001 the\t*KD \n"), "no/such/dir/out.txt",
         "Error opening processed file!\n", "There was an error opening no/such/dir/out.txt. Output may contain errors.\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir d;
        d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
        // An empty input means that in.txt is not written, so opening it fails.
        if (!c.input.empty()) d.write("in.txt", c.input);
        auto r = kt::run("kelparse", {"in.txt", c.output, "params.txt"}, d);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        // In the third case the output is named elsewhere, and out.txt must not appear in the
        // directory either.
        EXPECT_FALSE(d.exists("out.txt")) << c.name;
    }
}

// The tagging itself succeeds. Only the restoration's file cannot be made on a file system with
// two inodes.
TEST(Kelparse, AFailedRestorationEndsWithStatusOne) {
    kt::temp_dir d;
    d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
    d.write("in.txt", kt::unicode_file("/ comment\ns00001 w001 the\t*KD \n"));
    // A file system with room for the output alone: the restoration cannot
    // make its file beside it.
    auto r = kt::run_with_small_fs("kelparse", {"in.txt", "small/out.txt", "params.txt"}, d, "size=64k,nr_inodes=2");
    // Status 77 from run_with_small_fs means the mount could not be made, and the test is skipped.
    if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
    EXPECT_EQ(r.out, "");
    // The temporary name ends in a random suffix, which is masked to XXXXXX before comparing.
    EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
              "There was an error opening small/____tagfile_restore_001-temp.txt.XXXXXX. Output may contain "
              "errors.\n");
    EXPECT_EQ(r.status, 1);
    // Without lexicons, "the" falls to the default set with KA9. The file under small-after/ is
    // the output as the tagging wrote it, without the comment line.
    EXPECT_EQ(d.read("small-after/out.txt"), kt::unicode_file("s00001 w001 the\tKA9 NN\n"))
        << "the output stays as written";
}

// The restoration builds its file in the current directory and renames it to
// the output's name; an output on another file system is still replaced.
TEST(Kelparse, AnOutputOnAnotherFileSystemKeepsItsTokens) {
    kt::temp_dir d;
    kt::other_device_dir other(d);
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
    d.write("in.txt", kt::unicode_file("/ comment\ns00001 w001 the\t*KD \n"));
    // The output name points into a second file system, while the run itself happens in d.
    auto r = kt::run("kelparse", {"in.txt", other.file("out.txt"), "params.txt"}, d);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(other.read("out.txt"), kt::unicode_file("/ comment\ns00001 w001 the\tKA9 NN\n"));
    // The rename across file systems still leaves no temporary in the working directory.
    EXPECT_TRUE(d.temporaries("____tagfile_restore_001-temp.txt").empty());
}

// The restored file is built beside the output: when it does not fit the
// output's file system, the output stays as written.
TEST(Kelparse, ARestoredFileThatDoesNotFitEndsWithStatusOne) {
    // A hundred 51-character comments, each before a token, make the restored file much larger
    // than the tagged output alone.
    kt::temp_dir d;
    std::string input, tagged;
    for (int k = 0; k < 100; ++k) {
        std::string comment = "/ " + std::string(48, 'c') + "\n";
        input += comment + "s1 w1 a\t*KD \n";
        tagged += "s1 w1 a\tKA9 NN\n";
    }
    d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
    d.write("in.txt", kt::unicode_file(input));
    auto r = kt::run_with_small_fs("kelparse", {"in.txt", "small/out.txt", "params.txt"}, d);
    if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
              "There was an error closing small/____tagfile_restore_001-temp.txt.XXXXXX. Output may contain errors.\n");
    EXPECT_EQ(r.status, 1);
    // The output keeps its tokens only: every comment is missing from it.
    EXPECT_EQ(d.read("small-after/out.txt"), kt::unicode_file(tagged));
}

}  // namespace
