// The comment restoration of kelparse, kelfind and kelsift as programs: an
// output taken as it stands (no comment to put back) and every case where the
// restoration runs in full give the same files, messages and status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/other_device.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

const char* const temp_stem = "____tagfile_restore_001-temp.txt";

// A program with its resources, its two input token lines and what it makes
// of them.
struct program_setup {
    const char* name;
    std::vector<std::string> args;  // in.txt and out.txt first
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::string in1, in2, out1, out2;
    std::string out;  // standard output of a run
};

std::vector<program_setup> setups() {
    const std::string sifted = "Kelsift has successfully loaded 1 rules (up to R01).\n";
    const std::vector<std::pair<std::string, std::string>> sift_rules = {
        {"rules.txt", "c IFTHISWORDIS b\na assign VB\n"}};
    return {
        {"kelparse", {"in.txt", "out.txt", "params.txt"}, {{"params.txt", "defaultset:NN\n"}},
         "s1 w1 a\t*KD \n", "s1 w2 b\t*KD \n", "s1 w1 a\tKA9 NN\n", "s1 w2 b\tKA9 NN\n", ""},
        {"kelfind", {"in.txt", "out.txt", "lex.txt", "NULL", "ds.txt"},
         {{"lex.txt", "i000001 a\tDT/90\n"}, {"ds.txt", "NN\n"}},
         "s1 w1 a\t*KD \n", "s1 w2 b\t*KD \n", "s1 w1 a\tKA1 DT/90\n", "s1 w2 b\tKA3 NN\n", ""},
        {"kelsift", {"in.txt", "out.txt", "rules.txt", "1", "W"}, sift_rules, "s1 w1 a\tKA9 NN\n",
         "s1 w2 b\tKA9 NN\n", "s1 w1 a\tKA9 NN\n", "s1 w2 b\tR01 VB\n", sifted},
        {"kelsift", {"in.txt", "out.txt", "rules.txt", "1", "R"}, sift_rules, "s1 w1 a\tKA9 NN\n",
         "s1 w2 b\tKA9 NN\n", "s1 w1 a\tKA9 NN\n", "s1 w2 b\tR01 VB\n", sifted},
    };
}

// The layout with "@1" and "@2" standing for the two token lines.
std::string fill(std::string layout, const std::string& one, const std::string& two) {
    for (auto [mark, line] : {std::pair{"@1", &one}, {"@2", &two}}) {
        std::size_t at = layout.find(mark);
        if (at != std::string::npos) layout.replace(at, 2, *line);
    }
    return layout;
}

void write_files(const kt::temp_dir& d, const program_setup& p) {
    for (const auto& [name, text] : p.files) d.write(name, kt::unicode_file(text));
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a finished run left under the output's name.
void expect_restored_file(const kt::temp_dir& d, const std::string& expected_text) {
    EXPECT_EQ(kt::to_utf8(d.read("out.txt")), kt::to_utf8(kt::unicode_file(expected_text)));
    struct stat st {};
    ASSERT_EQ(::lstat(d.file("out.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, new_file_mode());
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(d.temporaries(temp_stem).empty());
}

TEST(RestoredPrograms, CommentLinesAndOtherLinesPassedOver) {
    const struct {
        const char* what;
        const char* input;
        const char* output;
    } layouts[] = {
        {"no comment", "@1@2", "@1@2"},
        {"a comment first", "/ c\n@1@2", "/ c\n@1@2"},
        {"a comment between", "@1/ c\n@2", "@1/ c\n@2"},
        {"a comment last", "@1@2/ c\n", "@1@2/ c\n"},
        {"a comment last without its line end", "@1@2/ c", "@1@2/ c"},
        {"an empty line between", "@1\n@2", "@1@2"},
        {"an empty line last", "@1@2\n", "@1@2"},
        {"a comment after an empty line", "@1\n/ c\n@2", "@1@2"},
        {"another line between", "@1x\n@2", "@1@2"},
        {"FEFF at a line start", "@1\xEF\xBB\xBF@2", "@1@2"},
    };
    for (const program_setup& p : setups()) {
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(p.name) + " " + p.args.back() + ": " + l.what);
            kt::temp_dir d;
            write_files(d, p);
            d.write("in.txt", kt::unicode_file(fill(l.input, p.in1, p.in2)));
            auto r = kt::run(p.name, p.args, d);
            EXPECT_EQ(r.out, p.out);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            expect_restored_file(d, fill(l.output, p.out1, p.out2));
        }
    }
}

// A tag the program sets that does not read back as itself: the restoration
// writes the line again from what it reads, as always.
TEST(RestoredPrograms, ALineThatDoesNotReadBackAsWrittenIsWrittenAgain) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;
        std::string input, output, out;
    } cases[] = {
        {"kelparse", {"in.txt", "out.txt", "params.txt"}, {{"params.txt", "defaultset:/x NN\n"}},
         "s1 w1 a\t*KD \ns1 w2 b\t*KD \n", "s1 w1 a\tKA9 \ns1 w2 b\tKA9 \n", ""},
        {"kelfind", {"in.txt", "out.txt", "lex.txt", "NULL", "ds.txt"},
         {{"lex.txt", "i000001 a\tDT/90\n"}, {"ds.txt", "/x NN\n"}}, "s1 w1 a\t*KD \ns1 w2 b\t*KD \n",
         "s1 w1 a\tKA1 DT/90\ns1 w2 b\tKA3 \n", ""},
        {"kelsift", {"in.txt", "out.txt", "rules.txt", "1", "W"},
         {{"rules.txt", "c IFTHISWORDIS b\na assign A/B\n"}}, "s1 w1 a\tKA9 NN\ns1 w2 b\tKA9 NN\n",
         "s1 w1 a\tKA9 NN\ns1 w2 b\tR01 A/18\n", "Kelsift has successfully loaded 1 rules (up to R01).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kt::temp_dir d;
        for (const auto& [name, text] : c.files) d.write(name, kt::unicode_file(text));
        d.write("in.txt", kt::unicode_file(c.input));
        auto r = kt::run(c.name, c.args, d);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        expect_restored_file(d, c.output);
    }
}

// kelparse writes into an output that is already there; what stands under
// the output's name at the end is a new regular file of one link, with the
// mode of a new file, whatever stood there before.
TEST(RestoredPrograms, AnOutputThatIsNoPlainNewFileIsReplaced) {
    const std::string tagged = "s1 w1 a\tKA9 NN\ns1 w2 b\tKA9 NN\n";
    const struct {
        const char* what;
        std::function<void(const kt::temp_dir&)> make;
        const char* other;  // the file that keeps the tagged bytes; null for none
    } cases[] = {
        {"a link to another file",
         [](const kt::temp_dir& d) {
             d.write("target.txt", "old");
             ASSERT_EQ(::symlink("target.txt", d.file("out.txt").c_str()), 0);
         },
         "target.txt"},
        {"a file of two links",
         [](const kt::temp_dir& d) {
             d.write("out.txt", "old");
             ASSERT_EQ(::link(d.file("out.txt").c_str(), d.file("second.txt").c_str()), 0);
         },
         "second.txt"},
        {"a file of another mode",
         [](const kt::temp_dir& d) {
             d.write("out.txt", "old");
             ASSERT_EQ(::chmod(d.file("out.txt").c_str(), new_file_mode() == 0600 ? 0640 : 0600), 0);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir d;
        d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
        d.write("in.txt", kt::unicode_file("s1 w1 a\t*KD \ns1 w2 b\t*KD \n"));
        c.make(d);
        auto r = kt::run("kelparse", {"in.txt", "out.txt", "params.txt"}, d);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(r.status, 0);
        expect_restored_file(d, tagged);
        if (c.other) {
            EXPECT_EQ(kt::to_utf8(d.read(c.other)), kt::to_utf8(kt::unicode_file(tagged)));
        }
    }
}

// A pass that fails (its output meets a limit on the size of a file, at its
// close) leaves a cut output; the restoration reads it as always, and meets
// the same limit with its own file.
TEST(RestoredPrograms, AFailedPassIsRestoredInFull) {
    std::string input, tagged;
    for (int i = 0; i < 300; ++i) {
        input += "s1 w" + std::to_string(i) + " word\t*KD \n";
        tagged += "s1 w" + std::to_string(i) + " word\tKA9 NN\n";
    }
    kt::temp_dir d;
    d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
    d.write("in.txt", kt::unicode_file(input));
    auto r = kt::run("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" in.txt out.txt params.txt",
                                 kt::program("kelparse")},
                     d);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kt::masked(r.err, {temp_stem}),
              "There was an error closing out.txt. Output may contain errors.\n"
              "There was an error closing " +
                  std::string(temp_stem) + ".XXXXXX. Output may contain errors.\n");
    EXPECT_EQ(r.status, 1);
    std::string out = d.read("out.txt");
    EXPECT_LT(out.size(), kt::unicode_file(tagged).size());
    EXPECT_EQ(out, kt::unicode_file(tagged).substr(0, out.size())) << "the output stays as written";
    auto temps = d.temporaries(temp_stem);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(d.read(temps[0]), out);
}

// No room for the temporary file beside the output: the same message as when
// there are comments to put back, and the output stays as written.
TEST(RestoredPrograms, NoTemporaryFileBesideTheOutput) {
    kt::temp_dir d;
    d.write("params.txt", kt::unicode_file("defaultset:NN\n"));
    d.write("in.txt", kt::unicode_file("s00001 w001 the\t*KD \n"));
    auto r = kt::run_with_small_fs("kelparse", {"in.txt", "small/out.txt", "params.txt"}, d, "size=64k,nr_inodes=2");
    if (r.status == 77) GTEST_SKIP() << "no private mount of a small file system";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kt::masked(r.err, {temp_stem}),
              "There was an error opening small/" + std::string(temp_stem) +
                  ".XXXXXX. Output may contain errors.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(d.read("small-after/out.txt"), kt::unicode_file("s00001 w001 the\tKA9 NN\n"));
}

}  // namespace
