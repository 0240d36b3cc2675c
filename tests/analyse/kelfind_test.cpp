// kelfind end to end: real files in a temporary directory, exact bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/other_device.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

const std::string usage =
    "Wrong number of arguments... aborting...\n"
    "Correct format:\n\nkelfind input_filename output_filename\n"
    "\tprimary_lexicon_filename secondary_lexicon_filename defaultset_filename\n"
    "(To use only one lexicon, set the secondary lexicon to NULL.)\n";

struct files {
    kt::temp_dir dir;
    files(const std::string& input, const std::string& primary, const std::string& secondary,
          const std::string& defaultset) {
        dir.write("in.txt", kt::unicode_file(input));
        dir.write("prim.txt", kt::unicode_file(primary));
        dir.write("sec.txt", kt::unicode_file(secondary));
        dir.write("def.txt", kt::unicode_file(defaultset));
    }
    kt::run_result run(const std::string& secondary = "sec.txt") {
        return kt::run("kelfind", {"in.txt", "out.txt", "prim.txt", secondary, "def.txt"}, dir);
    }
    std::string output() const { return kt::unicode_text(dir.read("out.txt")); }
};

TEST(Kelfind, Cascade) {
    files f("/ head\n"
            "s00001 w001 <p>\tKD NULL\n"
            "s00001 w002 The\tKD \n"
            "/>\n"
            "s00001 w003 dogs\tKD \n"
            "s00001 w004 Zebra\tKD \n"
            "s00001 w005 Über\tKD \n"
            "s00001 w006 ran\tKA7 VBD/70 VBN/30\n"
            "s00001 w007 so\tKD \n"
            "s00001 w008 Blue\tKD \n"
            "/ tail\n",
            "i000001 the\tDT/90\n"
            "i000002 the\tNN\n"            // a later duplicate is never found
            "i000003 Zebra\tNP\n"          // not lower case: never found
            "i000004 so\t\n"               // found, without tags
            "i000005 dogs\tNNS/12 VBZ/3\n",
            "i000001 zebra\tNN/80\n"
            "i000002 über\tNN\n"
            "i000003 dogs\tXX\n",
            "NN/50 JJ/30 VB");
    auto r = f.run();
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(f.output(),
              "/ head\n"
              "s00001 w001 <p>\tKD NULL\n"
              "s00001 w002 The\tKA1 DT/90\n"
              "/>\n"
              "s00001 w003 dogs\tKA1 NNS/12 VBZ/3\n"
              "s00001 w004 Zebra\tKA2 NN/80\n"
              "s00001 w005 Über\tKA2 NN\n"
              "s00001 w006 ran\tKA7 VBD/70 VBN/30\n"
              "s00001 w007 so\tKA1 \n"
              "s00001 w008 Blue\tKA3 NN/50 JJ/30 VB\n"
              "/ tail\n");
    EXPECT_TRUE(f.dir.temporaries("____tagfile_restore_001-temp.txt").empty());
}

TEST(Kelfind, SecondaryNull) {
    files f("s1 w1 zebra\tKD \n", "i1 cat\tNN\n", "i1 zebra\tNN\n", "");
    auto r = f.run("NULL");
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    // An empty default set: KA3 and no tag.
    EXPECT_EQ(f.output(), "s1 w1 zebra\tKA3 \n");

    // In lower case it is a file name like any other.
    r = f.run("null");
    EXPECT_EQ(r.err, "There was an error opening null. Output may contain errors.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.output(), "");
}

TEST(Kelfind, PrimaryWithoutEntries) {
    files f("/ one\n/ two\ns1 w1 a\tKD \n/ three\n", "", "i1 a\tNN\n", "NN");
    auto r = f.run();
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.dir.read("out.txt"), kt::unicode_file("/ one\n/ two\n"));
}

TEST(Kelfind, Failures) {
    {
        files f("s1 w1 a\tKD \n", "i1 a\tNN\n", "i1 a\tNN\n", "NN");
        f.dir.write("def.txt", kt::unicode_file_nobom("NN"));
        auto r = f.run();
        EXPECT_EQ(r.err, "Specified default set file not recognised as Unicode!");
        EXPECT_EQ(r.status, 1);
    }
    {
        files f("s1 w1 a\tKD \n", "i1 a\tNN\n", "i1 a\tNN\n", "NN");
        f.dir.write("in.txt", kt::unicode_file_nobom("s1 w1 a\tKD \n"));
        auto r = f.run();
        EXPECT_EQ(r.err, "Specified source file not recognised as Unicode!");
        EXPECT_EQ(r.out, "Unicode file not recognised. Comment-restoration aborts.\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(f.dir.exists("out.txt"));
    }
    {
        kt::temp_dir dir;
        auto r = kt::run("kelfind", {"in.txt", "out.txt", "p", "NULL", "d"}, dir);
        EXPECT_EQ(r.out, "Error opening original file!\n");
        EXPECT_EQ(r.err, "There was an error opening in.txt. Output may contain errors.\n");
        EXPECT_EQ(r.status, 1);
    }
    {
        files f("s1 w1 a\tKD \n", "i1 a\tNN\n", "", "NN");
        auto r = kt::run("kelfind", {"in.txt", "no/such/out.txt", "prim.txt", "NULL", "def.txt"}, f.dir);
        EXPECT_EQ(r.out, "Error opening processed file!\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Failures that the program only reports still end with status 1.
TEST(Kelfind, ReportedFailuresGiveStatusOne) {
    {
        // The output cannot be written out: the close reports it.
        files f("s1 w1 a\tKD \n", "i1 a\tNN\n", "", "NN");
        auto r = kt::run("kelfind", {"in.txt", "/dev/full", "prim.txt", "NULL", "def.txt"}, f.dir);
        EXPECT_EQ(r.out, "Error closing processed file!\n"
                         "Unicode file not recognised. Comment-restoration aborts.\n");
        EXPECT_EQ(r.status, 1);
    }
    {
        // A token line that cannot be written: more lines than the output's
        // buffer holds, most of them answered from the cache.
        std::string input;
        for (int i = 0; i < 6000; ++i) input += "s" + std::to_string(i) + " w1 form" + std::to_string(i % 50) + "\t*KD \n";
        files f(input, "i1 form1\tNN\n", "", "NN");
        auto r = kt::run("kelfind", {"in.txt", "/dev/full", "prim.txt", "NULL", "def.txt"}, f.dir);
        EXPECT_EQ(r.out, "Error writing token/tag line to file!\n"
                         "Unicode file not recognised. Comment-restoration aborts.\n");
        EXPECT_EQ(r.status, 1);
    }
    {
        // The tagging succeeds, the comment restoration cannot make its file
        // beside the output (a file system with room for one file).
        files f("/ c\ns1 w1 a\tKD \n", "i1 a\tNN\n", "", "NN");
        auto r = kt::run_with_small_fs("kelfind", {"in.txt", "small/out.txt", "prim.txt", "NULL", "def.txt"}, f.dir,
                                       "size=64k,nr_inodes=2");
        if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
                  "There was an error opening small/____tagfile_restore_001-temp.txt.XXXXXX. Output may contain "
                  "errors.\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(kt::unicode_text(f.dir.read("small-after/out.txt")), "s1 w1 a\tKA1 NN\n");
    }
}

// An output on another file system than the current directory, where the
// restoration builds its file, still ends up holding the tokens and comments.
TEST(Kelfind, AnOutputOnAnotherFileSystemKeepsItsTokens) {
    files f("/ c\ns1 w1 a\tKD \n", "i1 a\tNN\n", "", "NN");
    kt::other_device_dir other(f.dir);
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    auto r = kt::run("kelfind", {"in.txt", other.file("out.txt"), "prim.txt", "NULL", "def.txt"}, f.dir);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(other.read("out.txt"), kt::unicode_file("/ c\ns1 w1 a\tKA1 NN\n"));
    EXPECT_TRUE(f.dir.temporaries("____tagfile_restore_001-temp.txt").empty());
}

// The restored file is built beside the output: when it does not fit the
// output's file system, the output stays as written and the restored file
// stays under its own name, which the message gives.
TEST(Kelfind, ARestoredFileThatDoesNotFitEndsWithStatusOne) {
    std::string input, tagged;
    for (int k = 0; k < 100; ++k) {
        std::string comment = "/ " + std::string(48, 'c') + "\n";
        input += comment + "s1 w1 a\tKD \n";
        tagged += "s1 w1 a\tKA1 NN\n";
    }
    files f(input, "i1 a\tNN\n", "", "NN");
    auto r = kt::run_with_small_fs("kelfind", {"in.txt", "small/out.txt", "prim.txt", "NULL", "def.txt"}, f.dir);
    if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kt::masked(r.err, {"____tagfile_restore_001-temp.txt"}),
              "There was an error closing small/____tagfile_restore_001-temp.txt.XXXXXX. Output may contain errors.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(kt::unicode_text(f.dir.read("small-after/out.txt")), tagged);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.file("small-after"))) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(kt::masked(left.size() == 2 ? left[0] : "", {"____tagfile_restore_001-temp.txt"}),
              "____tagfile_restore_001-temp.txt.XXXXXX");
}

TEST(Kelfind, WrongArgumentCount) {
    for (int n : {0, 4, 6}) {
        SCOPED_TRACE(n);
        std::vector<std::string> args(n, "x");
        auto r = kt::run("kelfind", args);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
