// Every writer of every program meets a full disk: an output named as a link
// to /dev/full (a small output fails when it is closed, a large one while it is
// written), or a limit on the size of the files that the run may write, for the
// files a program makes itself in the current directory. Each run must give
// the messages and the status of a failed write, no crash, and leave alone the
// existing files that it is meant to keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/robustness/fixture.h"
#include "tests/support/kelvocab_texts.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

using rb::closing;
using rb::writing;

const std::string old_output = "an older output file\n";
const char* const restore_temp = "____tagfile_restore_001-temp.txt";
const char* const intermediate = "____retokenise_intermed.txt";
const char* const listfile = "__tempfilelist_kpe.txt";
const char* const vocab_listfile = "____kelvocab____temp_file_list_00001.txt";
// Temporary files have names of their own; messages show them as stem.XXXXXX.
const std::vector<std::string> temporaries = {restore_temp, intermediate, listfile, vocab_listfile};
const std::string token_line_failed = "Error writing token/tag line to file!\n";
const std::string restore_not_unicode = "Unicode file not recognised. Comment-restoration aborts.\n";

std::string overwrite_yes(const std::string& name) {
    return "File " + name +
           " already exists.\nYou will lose all previous data in that file if you continue.\n"
           "Do you wish to overwrite the file?\nType [Y]es or [N]o and press enter:\t";
}

struct disk_case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> full;  // names made links to /dev/full
    int limit;                      // size limit of written files in 512-byte blocks; -1 none
    std::string keys;               // standard input
    std::string out, err;
    int status;
    std::vector<std::string> kept = {};  // files holding old_output before the run that must keep it
    std::vector<std::pair<std::string, std::string>> after = {};  // files and their text afterwards
};

void run_cases(const std::vector<disk_case>& cases, bool with_matrix = false) {
    for (const disk_case& c : cases) {
        rb::resources res(with_matrix);
        const kt::temp_dir& dir = res.dir;
        for (const std::string& name : c.full) rb::link_full(dir, name);
        for (const std::string& name : c.kept) dir.write(name, old_output);
        auto r = c.limit < 0 ? kt::run(c.program, c.args, dir, c.keys)
                             : rb::run_limited(c.limit, c.program, c.args, dir, c.keys);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(kt::masked(r.out, temporaries), c.out) << c.what;
        EXPECT_EQ(kt::masked(r.err, temporaries), c.err) << c.what;
        for (const std::string& name : c.kept) EXPECT_EQ(dir.read(name), old_output) << c.what << ": " << name;
        for (const auto& [name, text] : c.after) {
            EXPECT_TRUE(dir.exists(name)) << c.what << ": " << name;
            EXPECT_EQ(kt::unicode_text(dir.read(name)), text) << c.what << ": " << name;
        }
    }
}

// The tokens of tok.txt as kelparse and kelfind tag them from lex.lex (no comment line).
const std::string parsed_tokens =
    "s00001 w001 The\tKA1 AT/90\ns00001 w002 dog\tKA1 NN1/60 VV0/40\ns00001 w003 runs\tKA9 NN1\n"
    "s00001 w004 .\tKA9 NN1\n";
const std::string found_tokens =
    "s00001 w001 The\tKA1 AT/90\ns00001 w002 dog\tKA1 NN1/60 VV0/40\ns00001 w003 runs\tKA3 NN1/50 JJ/50\n"
    "s00001 w004 .\tKA3 NN1/50 JJ/50\n";
const std::string sifted_tokens =
    "s00001 w001 The\tKA1 AT\ns00001 w002 dog\tR01 NN1\ns00001 w003 runs\tKA1 VVZ NN1\ns00001 w004 .\tKA1 PUN\n";

TEST(FullDisk, Verticalise) {
    run_cases({
        {"small output", "verticalise", {"raw.txt", "full"}, {"full"}, -1, "", "", closing("full"), 1},
        {"large output", "verticalise", {"big.txt", "full"}, {"full"}, -1, "", "", writing("full"), 1},
        {"size limit", "verticalise", {"big.txt", "out.txt"}, {}, 1, "", "", writing("out.txt"), 1},
    });
}

// The verticalising step writes the intermediate file: its failures are
// reported with the output's name and stop the run before the output is touched.
TEST(FullDisk, Kelsplit) {
    const std::vector<std::string> args = {"raw.txt", "full", "tokrules.txt", "exc.lex"};
    const std::vector<std::string> to_out = {"raw.txt", "out.txt", "tokrules.txt", "exc.lex"};
    const std::vector<std::string> big_to_out = {"big.txt", "out.txt", "tokrules.txt", "exc.lex"};
    const std::string retokenising = "Error retokenising: output may contain errors.\n";
    run_cases({
        {"small output", "kelsplit", args, {"full"}, -1, "y\n", overwrite_yes("full") + retokenising, closing("full"),
         1},
        {"large output", "kelsplit", {"big.txt", "full", "tokrules.txt", "exc.lex"}, {"full"}, -1, "y\n",
         overwrite_yes("full") + token_line_failed + retokenising, writing("full"), 1},
        {"small intermediate file", "kelsplit", to_out, {}, 0, "y\n", overwrite_yes("out.txt"), closing("out.txt"), 1,
         {"out.txt"}},
        // The intermediate file is new: a link under its old fixed name is never written through.
        {"link at the intermediate file's stem", "kelsplit", to_out, {intermediate}, -1, "", "", "", 0, {},
         {{"out.txt", "s00001 w001 The\t*** \ns00001 w002 dog\t*** \ns00001 w003 runs\t*** \ns00001 w004 .\t*** \n"}}},
        {"size limit", "kelsplit", big_to_out, {}, 1, "y\n", overwrite_yes("out.txt"), writing("out.txt"), 1,
         {"out.txt"}},
    });
}

// The output is read again by the restoration of comments, which finds no
// byte-order mark on a full disk. The restoration's own temporary file is
// new, so a link to /dev/full under its stem changes nothing.
TEST(FullDisk, Kelparse) {
    run_cases({
        {"small output", "kelparse", {"tok.txt", "full", "params.txt"}, {"full"}, -1, "", restore_not_unicode,
         closing("full"), 1},
        {"large output", "kelparse", {"bigtok.txt", "full", "params.txt"}, {"full"}, -1, "",
         token_line_failed + restore_not_unicode, writing("full"), 1},
        {"size limit", "kelparse", {"tok.txt", "out.txt", "params.txt"}, {}, 0, "", restore_not_unicode,
         closing("out.txt"), 1},
        // The restoration's file is new: a link under its stem is never written through.
        {"link at the restoration file's stem", "kelparse", {"tok.txt", "out.txt", "params.txt"}, {restore_temp}, -1,
         "", "", "", 0, {}, {{"out.txt", "/ heading\n" + parsed_tokens}}},
    });
}

TEST(FullDisk, Kelfind) {
    const std::vector<std::string> args = {"tok.txt", "full", "lex.lex", "NULL", "def.txt"};
    run_cases({
        {"small output", "kelfind", args, {"full"}, -1, "", "Error closing processed file!\n" + restore_not_unicode,
         "", 1},
        {"large output", "kelfind", {"bigtok.txt", "full", "lex.lex", "NULL", "def.txt"}, {"full"}, -1, "",
         token_line_failed + restore_not_unicode, "", 1},
        {"size limit", "kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, {}, 0, "",
         "Error closing processed file!\n" + restore_not_unicode, "", 1},
        {"link at the restoration file's stem", "kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", "def.txt"},
         {restore_temp}, -1, "", "", "", 0, {}, {{"out.txt", "/ heading\n" + found_tokens}}},
    });
}

// kelsift removes an old output file first, but not a device named as the
// output: the write to it fails and the link to /dev/full is still there.
TEST(FullDisk, Kelsift) {
    const std::string loaded = "Kelsift has successfully loaded 1 rules (up to R01).\n";
    run_cases({
        {"small output", "kelsift", {"tagged.txt", "full", "rules.txt", "1", "W"}, {"full"}, -1, "", loaded,
         closing("full") + writing("full"), 1},
        {"large output", "kelsift", {"bigtagged.txt", "full", "rules.txt", "1", "W"}, {"full"}, -1, "",
         loaded + token_line_failed, writing("full") + writing("full"), 1},
        {"size limit", "kelsift", {"tagged.txt", "out.txt", "rules.txt", "1", "W"}, {}, 0, "", loaded,
         closing("out.txt") + writing("out.txt"), 1},
        {"link at the restoration file's stem", "kelsift", {"tagged.txt", "out.txt", "rules.txt", "1", "W"},
         {restore_temp}, -1, "", loaded, "", 0, {}, {{"out.txt", "/ heading\n" + sifted_tokens}}},
    });
    kt::temp_dir dir;
    rb::link_full(dir, "full");
    dir.write("in.txt", kt::unicode_file("s00001 w001 a\tKA1 X\n"));
    dir.write("rules.txt", kt::unicode_file("c IFTHISWORDIS a\na select X\n"));
    kt::run("kelsift", {"in.txt", "full", "rules.txt", "1", "W"}, dir);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"full", "in.txt", "rules.txt"}));
}

TEST(FullDisk, Kelchain) {
    run_cases(
        {
            {"small output", "kelchain", {"tagged.txt", "full", "matrix.bin"}, {"full"}, -1, "", "", closing("full"),
             1},
            {"large output", "kelchain", {"bigtagged.txt", "full", "matrix.bin"}, {"full"}, -1, "", token_line_failed,
             writing("full"), 1},
            {"size limit", "kelchain", {"tagged.txt", "out.txt", "matrix.bin"}, {}, 0, "", "", closing("out.txt"), 1},
        },
        true);
}

TEST(FullDisk, Kelchaindump) {
    const std::string failed = "Output file may contain errors!\n";
    run_cases(
        {
            {"output", "kelchaindump", {"matrix.bin", "full"}, {"full"}, -1, "y\n", overwrite_yes("full") + failed,
             closing("full"), 1},
            {"size limit", "kelchaindump", {"matrix.bin", "out.txt"}, {}, 0, "", failed, closing("out.txt"), 1},
        },
        true);
}

// The matrix is written in one block: it fails while written, never at the close.
TEST(FullDisk, BuildMatrix) {
    run_cases({
        {"output", "build_matrix", {"corpus.list", "full"}, {"full"}, -1, "", "", writing("full"), 1},
        {"size limit", "build_matrix", {"corpus.list", "out.bin"}, {}, 1, "", "", writing("out.bin"), 1},
    });
}

// kelpipe's own temporary listfile, a stage file and the final output. A
// stage that fails on a full disk abandons the file, or at stage 4 is only
// reported; an existing final output is never replaced.
TEST(FullDisk, Kelpipe) {
    const std::string sift_loaded = "Kelsift has successfully loaded 1 rules (up to R01).\n";
    // Stage 4 under its own size limit: kelchain cannot write the decided file.
    const std::string limited_chain = "sh -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$0\" \"$@\"' " + kt::program("kelchain");
    auto with_limited_chain = [&](const kt::temp_dir& dir) {
        dir.write("inst.txt", rb::instantiation({kt::program("verticalise"), kt::program("kelparse"),
                                                 kt::program("kelsift"), limited_chain, "NULL"},
                                                {"NULL", "params.txt", "rules.txt 1 W", "matrix.bin", "NULL"}));
    };
    run_cases(
        {
            {"temporary listfile", "kelpipe", {"inst.txt", "raw.txt"}, {}, 0, "", "",
             closing(std::string(listfile) + ".XXXXXX"), 1, {"raw.txt_kpe.txt"}},
            {"stage 1 file", "kelpipe", {"inst.txt", "corpus.list", "L"}, {}, 0, "",
             "Error reported by verticalise for file corpus.tok!\nKelpipe aborting tagging run for this file.\n",
             closing("__tokenised_kpe.txt"), 1, {"corpus.tok_kpe.txt"}},
        },
        true);

    // The decided file fails: reported, and the run of the file goes on to the
    // rename, which never replaces an existing final output.
    for (bool existing : {false, true}) {
        rb::resources res(true);
        with_limited_chain(res.dir);
        res.dir.write("list.txt", "raw.txt\n");
        if (existing) res.dir.write("raw.txt_kpe.txt", old_output);
        auto r = kt::run("kelpipe", {"inst.txt", "list.txt", "L"}, res.dir);
        EXPECT_EQ(r.status, 1) << existing;
        EXPECT_EQ(r.out, sift_loaded + "Error reported by " + limited_chain + " for file raw.txt!\n" +
                             "Done with file raw.txt !\n")
            << existing;
        EXPECT_EQ(r.err, closing("__decided_kpe.txt") + (existing ? rb::renaming("__decided_kpe.txt") : ""))
            << existing;
        // Without an older one, the final output is whatever kelchain wrote: nothing here.
        EXPECT_EQ(res.dir.read("raw.txt_kpe.txt"), existing ? old_output : "") << existing;
        for (const char* f : {"__tokenised_kpe.txt", "__analysed_kpe.txt", "__disambiguated_kpe.txt",
                              "__decided_kpe.txt"})
            EXPECT_FALSE(res.dir.exists(f)) << existing << ": " << f;
    }
}

// kelvocab reports a failed save and goes back to its menu; the closing text
// of the workflow is printed all the same.
TEST(FullDisk, Kelvocab) {
    namespace v = kt::vocab;
    const std::string derive = v::derive_one("corpus.tok") + v::lexicon_save + "\nDone!\n\n";
    const std::string derive_question = "\n\nSpecify file to derive lexicon from, or [ENTER] to cancel:\n\n" + v::line_prompt;
    const std::string threshold =
        "\n\nSet a frequency threshold. Wordforms must occur at least this many\n"
        "times to be added to the lexicon. To include every word, enter zero.\n\n";
    const std::string abort_question = "\n\n                        Abort the program ([Y] / [N]) ?\n\n";
    auto blanks = [](int n) {
        std::string b;
        for (int i = 0; i < n; ++i) b += " \n";
        return b;
    };
    std::string big_lexicon;
    for (int i = 1; i <= 4000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "i%06d word%d\tNN1/50 VV0/50\n", i, i);
        big_lexicon += line;
    }
    const std::vector<disk_case> cases = {
        {"derived lexicon", "kelvocab", {}, {"full"}, -1, "dcorpus.tok\n0\nnfull\nyx", v::session({derive}),
         closing("full"), 0},
        {"sorted lexicon", "kelvocab", {}, {"full"}, -1, "slex.lex\nfull\nyx",
         v::session({v::sort_question + v::sorted_save + "\nDone!\n"}), closing("full"), 0},
        {"large sorted lexicon", "kelvocab", {}, {"full"}, -1, "sbig.lex\nfull\nyx",
         v::session({v::sort_question + v::sorted_save + "\nDone!\n"}), writing("full"), 0},
        {"merged lexicon", "kelvocab", {}, {"full"}, -1, "mlex.lex\nlex.lex\nfull\nx",
         v::session({v::first_question + v::second_question + v::merged_save + "\nDone!\n\n"}), closing("full"), 0},
        {"blank template", "kelvocab", {}, {"full"}, -1, "bfull\n3\nx",
         v::session({v::blank_questions + "Error closing finished blank lexicon file!\n"}), "", 0},
        {"large blank template", "kelvocab", {}, {"full"}, -1, "bfull\n30000\nx",
         v::session({v::blank_questions + "Error writing to file!\n"}), "", 0},
        // The name cannot be written into the temporary listfile: after the
        // closing dialog, answered no, the derivation reads an empty list.
        {"temporary listfile", "kelvocab", {}, {}, 0, "dcorpus.tok\nn0\nnx",
         v::session({derive_question + blanks(21) + v::yes_no + threshold + v::number_prompt + v::progress_question +
                     v::begun}),
         "\n\n                 There was an error closing \"" + std::string(vocab_listfile) + ".XXXXXX\"" + abort_question,
         0},
        {"size limit", "kelvocab", {}, {}, 0, "slex.lex\nout.lex\nyx",
         v::session({v::sort_question + v::sorted_save + "\nDone!\n"}), closing("out.lex"), 0},
    };
    for (const disk_case& c : cases) {
        rb::resources res;
        res.dir.write("big.lex", kt::unicode_file(big_lexicon));
        for (const std::string& name : c.full) rb::link_full(res.dir, name);
        auto r = c.limit < 0 ? kt::run(c.program, c.args, res.dir, c.keys)
                             : rb::run_limited(c.limit, c.program, c.args, res.dir, c.keys);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(kt::masked(r.out, temporaries), c.out) << c.what;
        EXPECT_EQ(kt::masked(r.err, temporaries), c.err) << c.what;
    }
}

}  // namespace
