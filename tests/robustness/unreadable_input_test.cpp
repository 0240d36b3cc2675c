// Every input of every program made unreadable, one at a time: a directory in
// its place, or a file without read permission. Each run must give the texts
// and the status of an input that cannot be opened, and leave an existing
// output file as it was, except where the program is meant to replace or
// remove it first.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/robustness/fixture.h"
#include "tests/support/kelvocab_texts.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

using rb::opening;

const std::string old_output = "an older output file\n";
const std::string gone = "<gone>";

struct input_case {
    std::string program;
    std::vector<std::string> args;
    std::string bad;    // the input made unreadable
    std::string keys;   // standard input
    std::string out, err;
    int status;
    // out.txt exists before the run; afterwards it holds old_output (kept),
    // this text as a Unicode file, or is gone.
    std::optional<std::string> output_after = std::nullopt;
    std::vector<std::string> also_kept = {};  // other files that exist before and must stay unchanged
};

const std::string overwrite_yes =
    "File out.txt already exists.\nYou will lose all previous data in that file if you continue.\n"
    "Do you wish to overwrite the file?\nType [Y]es or [N]o and press enter:\t";

std::vector<input_case> cases() {
    const std::string input_text = "The input file \"%\" does not exist or cannot be opened.\n";
    auto named = [](std::string text, const std::string& name) { return text.replace(text.find('%'), 1, name); };
    const std::string empty_input = "\nThe input (tagged.txt) appears to be empty.\n\nPlease re-check your files.\n";
    return {
        {"verticalise", {"raw.txt", "out.txt"}, "raw.txt", "",
         named(input_text, "raw.txt") + "It has not been verticalised.\n", "", 1},

        {"kelsplit", {"raw.txt", "out.txt", "tokrules.txt", "exc.lex"}, "raw.txt", "",
         named(input_text, "raw.txt") + "It has not been verticalised.\n", "", 1},
        {"kelsplit", {"raw.txt", "out.txt", "tokrules.txt", "exc.lex"}, "tokrules.txt", "",
         "The tokenrules file \"tokrules.txt\" does not exist or cannot be opened.\nProgram aborts.\n", "", 1},
        {"kelsplit", {"raw.txt", "out.txt", "tokrules.txt", "exc.lex"}, "exc.lex", "",
         "The exceptions file \"exc.lex\" does not exist or cannot be opened.\nProgram aborts.\n", "", 1},

        // The restoration of comments cannot open the input either and leaves the output alone.
        {"kelparse", {"tok.txt", "out.txt", "params.txt"}, "tok.txt", "", "Error opening original file!\n",
         opening("tok.txt"), 1},
        {"kelparse", {"tok.txt", "out.txt", "params.txt"}, "params.txt", "",
         "Error loading parameters! Program aborts.\n", opening("params.txt"), 1},
        {"kelparse", {"tok.txt", "out.txt", "params.txt"}, "lex.lex", "", "Error loading parameters! Program aborts.\n",
         opening("lex.lex"), 1},

        {"kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, "tok.txt", "",
         "Error opening original file!\n", opening("tok.txt"), 1},
        // The output is opened before the resources load: it keeps the mark and,
        // once the comments are restored, the comment line the input begins with.
        {"kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, "lex.lex", "", "", opening("lex.lex"), 1,
         "/ heading\n"},
        {"kelfind", {"tok.txt", "out.txt", "lex.lex", "sec.lex", "def.txt"}, "sec.lex", "", "", opening("sec.lex"), 1,
         "/ heading\n"},
        {"kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, "def.txt", "",
         "Error opening default set file!\n", "", 1, "/ heading\n"},

        // kelsift removes an old output before it reads anything.
        {"kelsift", {"tagged.txt", "out.txt", "rules.txt", "1", "W"}, "tagged.txt", "",
         "Kelsift has successfully loaded 1 rules (up to R01).\n", opening("tagged.txt") + empty_input, 1, gone},
        {"kelsift", {"tagged.txt", "out.txt", "rules.txt", "1", "W"}, "rules.txt", "", "No rulelist loaded!\n",
         opening("rules.txt"), 1, gone},

        {"kelchain", {"tagged.txt", "out.txt", "matrix.bin"}, "tagged.txt", "", "", opening("tagged.txt"), 1},
        {"kelchain", {"tagged.txt", "out.txt", "matrix.bin"}, "matrix.bin", "",
         "Failed to load the transition matrix. Kelchain aborts.\n", opening("matrix.bin"), 1},

        // The overwrite question comes first; the matrix fails after the yes.
        {"kelchaindump", {"matrix.bin", "out.txt"}, "matrix.bin", "y\n",
         overwrite_yes + "Failed to load the specified transition matrix. Program aborts.\n", opening("matrix.bin"),
         1},

        // A listfile that cannot be read writes no matrix; a listed file that
        // cannot be read is reported and the matrix of the rest is written.
        {"build_matrix", {"corpus.list", "out.txt"}, "corpus.list", "", "", opening("corpus.list"), 1},
        {"build_matrix", {"corpus.list", "matrix.bin"}, "corpus.tok", "", "", opening("corpus.tok"), 1, std::nullopt,
         {"corpus.list"}},

        {"kelpipe", {"inst.txt", "raw.txt"}, "inst.txt", "",
         "The instantiation file \"inst.txt\" does not exist or cannot be opened.\nKelpipe aborts.\n", "", 1,
         std::nullopt, {"raw.txt_kpe.txt"}},
        {"kelpipe", {"inst.txt", "raw.txt"}, "raw.txt", "",
         named(input_text, "raw.txt") + "It has not been tagged.\n", "", 1, std::nullopt, {"raw.txt_kpe.txt"}},
        {"kelpipe", {"inst.txt", "list.txt", "L"}, "list.txt", "",
         "The source file \"list.txt\" does not exist or cannot be opened.\nKelpipe aborts.\n", "", 1, std::nullopt,
         {"raw.txt_kpe.txt"}},
        {"kelpipe", {"inst.txt", "list.txt", "L"}, "raw.txt", "",
         named(input_text, "raw.txt") + "It has not been tagged.\n", "", 1, std::nullopt, {"raw.txt_kpe.txt"}},

        // A stage's resource: the stage program reports it, kelpipe abandons
        // the file (stage 2) or only reports it (stage 4, whose missing output
        // then cannot be renamed onto the final one).
        {"kelpipe", {"inst.txt", "raw.txt"}, "params.txt", "",
         "Error loading parameters! Program aborts.\nError reported by " + kt::program("kelparse") +
             " for file raw.txt!\nKelpipe aborting tagging run for this file.\n",
         opening("params.txt"), 1, std::nullopt, {"raw.txt_kpe.txt"}},
        {"kelpipe", {"inst.txt", "raw.txt"}, "matrix.bin", "",
         "Kelsift has successfully loaded 1 rules (up to R01).\n"
         "Failed to load the transition matrix. Kelchain aborts.\nError reported by " +
             kt::program("kelchain") + " for file raw.txt!\nDone with file raw.txt !\n",
         opening("matrix.bin") + rb::renaming("__decided_kpe.txt"), 1, std::nullopt, {"raw.txt_kpe.txt"}},

        // kelvocab reports and goes back to its menu; nothing is saved.
        {"kelvocab", {}, "corpus.tok", "dcorpus.tok\n0\nnx",
         kt::vocab::session({kt::vocab::derive_one("corpus.tok") + kt::vocab::skipped}), opening("corpus.tok"), 0},
        {"kelvocab", {}, "corpus.list", "lcorpus.list\n0\nnx", kt::vocab::session({kt::vocab::derive_list}),
         opening("corpus.list"), 0},
        {"kelvocab", {}, "corpus.tok", "lcorpus.list\n0\nnx",
         kt::vocab::session({kt::vocab::derive_list + "Processing file corpus.tok\n" + kt::vocab::skipped}),
         opening("corpus.tok"), 0},
        {"kelvocab", {}, "corpus.list", "fcorpus.list\n0\n2\nnx", kt::vocab::session({kt::vocab::suffix_list}),
         opening("corpus.list"), 0},
        {"kelvocab", {}, "lex.lex", "mlex.lex\nx",
         kt::vocab::session({kt::vocab::first_question + kt::vocab::load_failed}), opening("lex.lex"), 0},
        {"kelvocab", {}, "sec.lex", "mlex.lex\nsec.lex\nx",
         kt::vocab::session({kt::vocab::first_question + kt::vocab::second_question + kt::vocab::load_failed}),
         opening("sec.lex"), 0},
        {"kelvocab", {}, "lex.lex", "slex.lex\nx",
         kt::vocab::session({kt::vocab::sort_question + kt::vocab::load_failed}), opening("lex.lex"), 0},
    };
}

void run_cases(rb::unreadable how) {
    for (const input_case& c : cases()) {
        std::string what = c.program + " with " + c.bad + " " + rb::describe(how);
        rb::resources res(c.program == "kelchain" || c.program == "kelchaindump" || c.program == "kelpipe");
        const kt::temp_dir& dir = res.dir;
        dir.write("sec.lex", dir.read("lex.lex"));
        dir.write("list.txt", "raw.txt\n");
        dir.write("out.txt", old_output);
        dir.write("raw.txt_kpe.txt", old_output);
        rb::make_unreadable(dir, c.bad, how);
        std::vector<std::pair<std::string, std::string>> kept;
        for (const std::string& name : c.also_kept) kept.push_back({name, dir.read(name)});

        auto r = kt::run(c.program, c.args, dir, c.keys);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        if (!c.output_after) {
            if (c.args.size() < 2 || c.args[1] == "out.txt" || c.program == "kelvocab") {
                EXPECT_EQ(dir.read("out.txt"), old_output) << what << ": out.txt kept";
            }
        } else if (*c.output_after == gone) {
            EXPECT_FALSE(dir.exists("out.txt")) << what << ": out.txt removed";
        } else {
            EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), *c.output_after) << what;
        }
        for (const auto& [name, bytes] : kept) EXPECT_EQ(dir.read(name), bytes) << what << ": " << name << " kept";
    }
}

TEST(UnreadableInput, DirectoryInPlaceOfEachInput) { run_cases(rb::unreadable::directory); }

TEST(UnreadableInput, FileWithoutReadPermission) {
    if (rb::running_as_root()) GTEST_SKIP() << "root reads every file";
    run_cases(rb::unreadable::no_permission);
}

}  // namespace

// An input that opens but whose every read fails (/proc/self/mem: reading its
// first page gives EIO). Readers take the failure for the end of the file; the
// programs must say so and end with status 1, never report success.
TEST(UnreadableInput, ReadFailsAfterTheOpen) {
    const std::string m = "/proc/self/mem";
    if (std::FILE* f = std::fopen(m.c_str(), "rb")) {
        std::fclose(f);
    } else {
        GTEST_SKIP() << "no " << m;
    }
    struct read_case {
        std::string program;
        std::vector<std::string> args;
        std::string keys, out, err;
        int status;
        std::vector<std::string> absent = {};  // files the run must not leave behind
    };
    namespace v = kt::vocab;
    const std::string lexicon_not_unicode = "Specified lexicon source file not recognised as Unicode!";
    const std::string restore_not_unicode = "Unicode file not recognised. Comment-restoration aborts.\n";
    const std::string loaded = "Kelsift has successfully loaded 1 rules (up to R01).\n";
    const std::vector<read_case> cases = {
        {"verticalise", {m, "out.txt"}, "", "", rb::reading(m), 1},
        {"kelsplit", {m, "out.txt", "tokrules.txt", "exc.lex"}, "", "", rb::reading(m), 1, {"out.txt"}},
        {"kelsplit", {"raw.txt", "out.txt", m, "exc.lex"}, "", "Error retokenising: output may contain errors.\n",
         rb::not_unicode(m), 1, {"out.txt"}},
        // The exceptions reader closes every stream, the rules file's with them.
        {"kelsplit", {"raw.txt", "out.txt", "tokrules.txt", m}, "", "Error retokenising: output may contain errors.\n",
         lexicon_not_unicode + rb::closing("tokrules.txt"), 1, {"out.txt"}},
        {"kelparse", {m, "out.txt", "params.txt"}, "", restore_not_unicode, rb::not_unicode(m), 1, {"out.txt"}},
        {"kelparse", {"tok.txt", "out.txt", m}, "", "Error loading parameters! Program aborts.\n", rb::not_unicode(m),
         1, {"out.txt"}},
        {"kelfind", {m, "out.txt", "lex.lex", "NULL", "def.txt"}, "", restore_not_unicode,
         "Specified source file not recognised as Unicode!", 1, {"out.txt"}},
        {"kelfind", {"tok.txt", "out.txt", m, "NULL", "def.txt"}, "", "", lexicon_not_unicode, 1},
        {"kelfind", {"tok.txt", "out.txt", "lex.lex", "NULL", m}, "", "",
         "Specified default set file not recognised as Unicode!", 1},
        {"kelsift", {m, "out.txt", "rules.txt", "1", "W"}, "", loaded,
         rb::not_unicode(m) + "\nThe input (" + m + ") appears to be empty.\n\nPlease re-check your files.\n", 1,
         {"out.txt"}},
        {"kelsift", {"tagged.txt", "out.txt", m, "1", "W"}, "",
         "Unicode file not recognised. Rulelist could not load.\nNo rulelist loaded!\n", "", 1, {"out.txt"}},
        {"kelchain", {m, "out.txt", "matrix.bin"}, "", "", rb::not_unicode(m), 1, {"out.txt"}},
        {"kelchain", {"tagged.txt", "out.txt", m}, "", "Failed to load the transition matrix. Kelchain aborts.\n",
         rb::reading(m), 1, {"out.txt"}},
        {"kelchaindump", {m, "out.txt"}, "", "Failed to load the specified transition matrix. Program aborts.\n",
         rb::reading(m), 1, {"out.txt"}},
        // A listfile that cannot be read writes no matrix.
        {"build_matrix", {m, "out.bin"}, "", "", rb::reading(m), 1, {"out.bin"}},
        {"build_matrix", {"mem.list", "out.bin"}, "", "", rb::not_unicode(m), 1},
        {"kelpipe", {m, "raw.txt"}, "",
         "There was an error reading the instantiation file.\nCheck that this file has all necessary details.\n", "",
         1},
        {"kelpipe", {"inst.txt", m, "L"}, "", "", rb::reading(m), 1},
        {"kelpipe", {"inst.txt", "mem.list", "L"}, "",
         "Error reported by verticalise for file " + m + "!\nKelpipe aborting tagging run for this file.\n",
         rb::reading(m), 1},
        {"kelvocab", {}, "d" + m + "\n0\nnx", v::session({v::derive_one(m) + v::skipped}), rb::not_unicode(m), 0},
        {"kelvocab", {}, "l" + m + "\n0\nnx", v::session({v::derive_list}), rb::reading(m), 0},
        {"kelvocab", {}, "f" + m + "\n0\n2\nnx", v::session({v::suffix_list}), rb::reading(m), 0},
        {"kelvocab", {}, "s" + m + "\nx", v::session({v::sort_question + v::load_failed}), lexicon_not_unicode, 0},
    };
    for (const read_case& c : cases) {
        std::string what = c.program;
        for (const std::string& a : c.args) what += " " + a;
        rb::resources res(c.program == "kelchain" || c.program == "kelpipe");
        res.dir.write("mem.list", m + "\n");
        auto r = kt::run(c.program, c.args, res.dir, c.keys);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        for (const std::string& name : c.absent) EXPECT_FALSE(res.dir.exists(name)) << what << ": " << name;
    }
}
