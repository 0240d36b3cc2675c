// An output that is one of the files a program reads: under the same name,
// with "./" before it, as a hard link or a symbolic link to it. Every program
// refuses it before anything is opened or removed for writing, and every file
// stays as it was; an output that does not exist yet runs as ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/robustness/fixture.h"
#include "tests/support/kelvocab_texts.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

enum class alias { same_name, dot_prefix, hard_link, symbolic_link, missing };
constexpr alias all_aliases[] = {alias::same_name, alias::dot_prefix, alias::hard_link, alias::symbolic_link,
                                 alias::missing};

const char* describe(alias a) {
    switch (a) {
    case alias::same_name: return "the same name";
    case alias::dot_prefix: return "a ./ prefix";
    case alias::hard_link: return "a hard link";
    case alias::symbolic_link: return "a symbolic link";
    case alias::missing: return "an output that does not exist";
    }
    return "";
}

// The name under which `target` is given again; the links are made in dir.
std::string make_alias(const kt::temp_dir& dir, const std::string& target, alias a) {
    switch (a) {
    case alias::same_name: return target;
    case alias::dot_prefix: return "./" + target;
    case alias::hard_link:
        if (::link(dir.file(target).c_str(), dir.file("alias.out").c_str()) != 0) ADD_FAILURE() << "link failed";
        return "alias.out";
    case alias::symbolic_link:
        if (::symlink(target.c_str(), dir.file("alias.out").c_str()) != 0) ADD_FAILURE() << "symlink failed";
        return "alias.out";
    case alias::missing: return "fresh.out";
    }
    return "";
}

std::string refusal(const std::string& output, const std::string& input) {
    return "The output file " + output + " is the same file as the input " + input + "; nothing was written.\n";
}

// Every file of the directory and its bytes (links followed), read in one
// block each: the matrix file alone is 11.5 MB.
std::map<std::string, std::string> snapshot(const kt::temp_dir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.list()) {
        std::ifstream f(dir.file(name), std::ios::binary | std::ios::ate);
        std::string& bytes = files[name];
        bytes.resize(static_cast<std::size_t>(f.tellg()));
        f.seekg(0);
        f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return files;
}

std::string with_output(std::string s, const std::string& output) {
    for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + output.size()))
        s.replace(at, 1, output);
    return s;
}

struct program_case {
    std::string program;
    std::vector<std::string> args;  // "@" stands for the output's name
    std::string keys;               // standard input; "@" stands for the output's name
    std::vector<std::string> targets;  // the files read, each in turn given as the output
    std::string refused_out;        // standard output of a refused run
    int refused_status;
    std::string normal_out;         // standard output with an output that does not exist yet
};

std::vector<program_case> cases() {
    namespace v = kt::vocab;
    const std::string sift = "Kelsift has successfully loaded 1 rules (up to R01).\n";
    const std::string derive_save = "\n\nSpecify filename to save lexicon under, or [ENTER] to cancel:\n\n" + v::line_prompt;
    const std::string suffix_save =
        "\n\nSpecify filename to save suffixlist under, or [ENTER] to cancel:\n\n" + v::line_prompt;
    const std::string merge_save =
        "\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n\n" + v::line_prompt;
    const std::string list_read = v::derive_list + "Processing file corpus.tok\n";
    const std::string suffixes_read = v::suffix_list + "Processing file corpus.tok\n";
    return {
        {"verticalise", {"raw.txt", "@"}, "", {"raw.txt"}, "", 1, ""},
        {"kelparse", {"tok.txt", "@", "params.txt"}, "", {"tok.txt", "params.txt", "lex.lex"}, "", 1, ""},
        {"kelparse", {"tok.txt", "@", "all.par"}, "", {"sec.lex", "aff.lex"}, "", 1, ""},
        {"kelfind", {"tok.txt", "@", "lex.lex", "sec.lex", "def.txt"}, "", {"tok.txt", "lex.lex", "sec.lex", "def.txt"},
         "", 1, ""},
        {"kelsift", {"tagged.txt", "@", "rules.txt", "1", "W"}, "", {"tagged.txt", "rules.txt"}, "", 1, sift},
        {"kelchain", {"tagged.txt", "@", "matrix.bin"}, "", {"tagged.txt", "matrix.bin"}, "", 1, ""},
        {"build_matrix", {"corpus.list", "@"}, "", {"corpus.list", "corpus.tok"}, "", 1, ""},
        // kelvocab refuses the name typed for the save and goes back to its menu.
        {"kelvocab", {}, "dcorpus.tok\n0\nn@\nyx", {"corpus.tok"}, v::session({v::derive_one("corpus.tok") + derive_save}),
         0, v::session({v::derive_one("corpus.tok") + v::lexicon_save + "\nDone!\n\n"})},
        {"kelvocab", {}, "lcorpus.list\n0\nn@\nyx", {"corpus.list", "corpus.tok"}, v::session({list_read + derive_save}),
         0, v::session({list_read + v::lexicon_save + "\nDone!\n\n"})},
        {"kelvocab", {}, "fcorpus.list\n0\n2\nn@\nyx", {"corpus.list", "corpus.tok"},
         v::session({suffixes_read + suffix_save}), 0,
         v::session({suffixes_read + suffix_save + "\n\nDo you want to save the suffixlist with probabilities?\n\n" +
                     v::yes_no + "\nDone!\n\n"})},
        {"kelvocab", {}, "mlex.lex\nsec.lex\n@\nx", {"lex.lex", "sec.lex"},
         v::session({v::first_question + v::second_question + merge_save}), 0,
         v::session({v::first_question + v::second_question + v::merged_save + "\nDone!\n\n"})},
    };
}

void add_resources(const kt::temp_dir& dir) {
    dir.write("sec.lex", kt::unicode_file("i000001 runs\tVVZ/70 NN2/30\n"));
    dir.write("aff.lex", kt::unicode_file("i000001 #s\tNN2/50\n"));
    dir.write("all.par",
              kt::unicode_file("lexicon-1:lex.lex\nlexicon-2:sec.lex\naffixlist:aff.lex\ndefaultset:NN1\n"));
}

// One directory of resources serves every run of a program: after each run,
// the output (or the link that named the target) removed, every file must be
// as it was at the start, and no other file may be left.
void run_cases(const std::string& program) {
    bool any = false;
    for (const program_case& c : cases()) {
        if (c.program != program) continue;
        any = true;
        rb::resources res(c.program == "kelchain");
        const kt::temp_dir& dir = res.dir;
        add_resources(dir);
        const auto start = snapshot(dir);
        for (const std::string& target : c.targets) {
            for (alias a : all_aliases) {
                std::string what = c.program + " with " + target + " as the output through " + describe(a);
                const std::string output = make_alias(dir, target, a);
                std::vector<std::string> args;
                for (const std::string& arg : c.args) args.push_back(arg == "@" ? output : arg);

                auto r = kt::run(c.program, args, dir, with_output(c.keys, output));
                if (a == alias::missing) {
                    EXPECT_EQ(r.status, 0) << what;
                    EXPECT_EQ(r.out, c.normal_out) << what;
                    EXPECT_EQ(r.err, "") << what;
                    EXPECT_TRUE(dir.exists(output)) << what;
                } else {
                    EXPECT_EQ(r.status, c.refused_status) << what;
                    EXPECT_EQ(r.out, c.refused_out) << what;
                    EXPECT_EQ(r.err, refusal(output, target)) << what;
                }
                std::remove(dir.file("alias.out").c_str());
                std::remove(dir.file("fresh.out").c_str());
                ASSERT_TRUE(snapshot(dir) == start) << what << ": every file as it was, no other left";
            }
        }
    }
    EXPECT_TRUE(any) << program;
}

TEST(SameFile, Verticalise) { run_cases("verticalise"); }
TEST(SameFile, Kelparse) { run_cases("kelparse"); }
TEST(SameFile, Kelfind) { run_cases("kelfind"); }
TEST(SameFile, Kelsift) { run_cases("kelsift"); }
TEST(SameFile, Kelchain) { run_cases("kelchain"); }
TEST(SameFile, BuildMatrix) { run_cases("build_matrix"); }
TEST(SameFile, Kelvocab) { run_cases("kelvocab"); }

// A lexicon is read whole before it is sorted, so it may be saved sorted under its own name.
TEST(SameFile, KelvocabSortsALexiconOntoItsOwnName) {
    namespace v = kt::vocab;
    for (alias a : {alias::same_name, alias::dot_prefix, alias::hard_link, alias::symbolic_link}) {
        rb::resources res;
        res.dir.write("lex.lex", kt::unicode_file("i000001 the\tAT/90\ni000002 dog\tNN1/60 VV0/40\n"));
        const std::string output = make_alias(res.dir, "lex.lex", a);
        auto r = kt::run("kelvocab", {}, res.dir, "slex.lex\n" + output + "\nyx");
        EXPECT_EQ(r.status, 0) << describe(a);
        EXPECT_EQ(r.out, v::session({v::sort_question + v::sorted_save + "\nDone!\n"})) << describe(a);
        EXPECT_EQ(r.err, "") << describe(a);
        EXPECT_EQ(kt::unicode_text(res.dir.read("lex.lex")), "i000002 dog\tNN1/60 VV0/40\ni000001 the\tAT/90\n")
            << describe(a);
    }
}

// kelpipe: an input that is one of the stage files (which every input's run
// removes and rewrites), or whose final output NAME_kpe.txt is the input
// itself, is reported, counted as failed and left as it is; the other inputs
// go on. The instantiation file or listfile as a stage file stops the run.
TEST(SameFile, Kelpipe) {
    const std::string done_good =
        "Kelsift has successfully loaded 1 rules (up to R01).\nDone with file good.txt !\n";
    struct pipe_case {
        std::string what;
        std::vector<std::string> args;
        // Files made before the run: name and what it is (a name in the
        // directory to link to, after "hard:" or "soft:", else raw text).
        std::vector<std::pair<std::string, std::string>> files;
        std::string out, err;
        int status;
    };
    const std::vector<pipe_case> cases = {
        {"an input of a stage file's name", {"inst.txt", "__analysed_kpe.txt"}, {{"__analysed_kpe.txt", "A text."}}, "",
         refusal("__analysed_kpe.txt", "__analysed_kpe.txt"), 1},
        {"a stage file with a ./ prefix", {"inst.txt", "./__disambiguated_kpe.txt"},
         {{"__disambiguated_kpe.txt", "A text."}}, "", refusal("__disambiguated_kpe.txt", "./__disambiguated_kpe.txt"),
         1},
        {"a stage file that is a hard link to the input", {"inst.txt", "raw.txt"},
         {{"__tokenised_kpe.txt", "hard:raw.txt"}}, "", refusal("__tokenised_kpe.txt", "raw.txt"), 1},
        {"a stage file that is a symbolic link to the input", {"inst.txt", "raw.txt"},
         {{"__decided_kpe.txt", "soft:raw.txt"}}, "", refusal("__decided_kpe.txt", "raw.txt"), 1},
        {"no stage file or final output yet", {"inst.txt", "raw.txt"}, {},
         "Kelsift has successfully loaded 1 rules (up to R01).\nDone with file raw.txt !\n", "", 0},
        {"a final output that is a symbolic link to its input", {"inst.txt", "list.txt", "L"},
         {{"raw.txt_kpe.txt", "soft:raw.txt"}}, done_good, refusal("raw.txt_kpe.txt", "raw.txt"), 1},
        {"a final output that is a hard link to its input", {"inst.txt", "list.txt", "L"},
         {{"raw.txt_kpe.txt", "hard:raw.txt"}}, done_good, refusal("raw.txt_kpe.txt", "raw.txt"), 1},
        {"an instantiation file of a stage file's name", {"__analysed_kpe.txt", "raw.txt"},
         {{"__analysed_kpe.txt", "inst:"}}, "", refusal("__analysed_kpe.txt", "__analysed_kpe.txt"), 1},
        {"a listfile that is a stage file", {"inst.txt", "list.txt", "L"}, {{"__tokenised_kpe.txt", "hard:list.txt"}},
         "", refusal("__tokenised_kpe.txt", "list.txt"), 1},
    };
    rb::resources res;
    const kt::temp_dir& dir = res.dir;
    // No matrix: the disambiguated file becomes the final output.
    dir.write("inst.txt", rb::instantiation({kt::program("verticalise"), kt::program("kelparse"),
                                             kt::program("kelsift"), "NULL", "NULL"},
                                            {"NULL", "params.txt", "rules.txt 1 W", "NULL", "NULL"}));
    dir.write("good.txt", kt::unicode_file("A good text.\n"));
    dir.write("list.txt", "raw.txt\ngood.txt\n");
    for (const pipe_case& c : cases) {
        for (const auto& [name, what] : c.files) {
            if (what.rfind("hard:", 0) == 0) {
                ASSERT_EQ(::link(dir.file(what.substr(5)).c_str(), dir.file(name).c_str()), 0) << c.what;
            } else if (what.rfind("soft:", 0) == 0) {
                ASSERT_EQ(::symlink(what.substr(5).c_str(), dir.file(name).c_str()), 0) << c.what;
            } else if (what == "inst:") {
                dir.write(name, dir.read("inst.txt"));
            } else {
                dir.write(name, kt::unicode_file(what));
            }
        }
        const auto before = snapshot(dir);

        auto r = kt::run("kelpipe", c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        const auto after = snapshot(dir);
        for (const auto& [name, bytes] : before) {
            ASSERT_TRUE(after.count(name)) << c.what << ": " << name << " kept";
            EXPECT_TRUE(after.at(name) == bytes) << c.what << ": " << name << " as it was";
        }
        for (const auto& [name, bytes] : after) {
            if (before.count(name)) continue;
            // An aborted run leaves its temporary listfile under its unique name.
            EXPECT_TRUE(name == "raw.txt_kpe.txt" || name == "good.txt_kpe.txt" ||
                        name.rfind("__tempfilelist_kpe.txt.", 0) == 0)
                << c.what << ": " << name << " left";
            std::remove(dir.file(name).c_str());
        }
        for (const auto& file : c.files) std::remove(dir.file(file.first).c_str());
    }
}

}  // namespace
