// The bundled example (examples/): the English and Hindi texts tagged from end
// to end by kelpipe with the committed resources, compared with the reviewed
// outputs in examples/expected; the demo script that `make demo` runs; and the
// generated resources, which examples/tools/regenerate.sh (kelvocab driven by
// its keystroke script) must rebuild byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace fs = std::filesystem;

namespace {

const std::string examples = kt::source_dir() + "/examples";

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// build/bin, where the programs are.
std::string bin_dir() { return fs::path(kt::program("kelpipe")).parent_path().string(); }

struct language {
    std::string name;
    std::string kelpipe_out;  // what the stages print through kelpipe
};

const std::vector<language> languages = {
    {"english", "Kelsift has successfully loaded 5 rules (up to R05).\nDone with file english.txt !\n"},
    {"hindi", "Kelsift has successfully loaded 3 rules (up to R03).\nDone with file hindi.txt !\n"},
};

// The working directory that demo.sh makes: the files of examples/LANG and
// bin/, a link to the built programs, which the instantiation file names.
void set_up(const kt::temp_dir& dir, const std::string& lang) {
    for (const auto& name : names_in(examples + "/" + lang))
        fs::copy_file(examples + "/" + lang + "/" + name, dir.file(name));
    fs::create_directory_symlink(bin_dir(), dir.file("bin"));
}

// A readable comparison of two token files for a failure message.
void expect_same_tokens(const std::string& got, const std::string& want, const std::string& what) {
    EXPECT_TRUE(got == want) << what << " differs from the reviewed output.\n--- got:\n"
                             << kt::unicode_text(got) << "--- expected:\n"
                             << kt::unicode_text(want);
}

TEST(Example, KelpipeTagsEachTextAsReviewed) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        kt::temp_dir dir;
        set_up(dir, lang.name);
        std::vector<std::string> before = dir.list();

        auto matrix = kt::run("build_matrix", {"corpus.list", "matrix.bin"}, dir);
        EXPECT_EQ(matrix.status, 0);
        EXPECT_EQ(matrix.out, "");
        EXPECT_EQ(matrix.err, "");
        EXPECT_EQ(dir.read("matrix.bin").size(), 11544000u);

        const std::string text = lang.name + ".txt";
        auto pipe = kt::run("kelpipe", {"instantiation.txt", text}, dir);
        EXPECT_EQ(pipe.status, 0);
        EXPECT_EQ(pipe.out, lang.kelpipe_out);
        EXPECT_EQ(pipe.err, "");

        const std::string output = text + "_kpe.txt";
        expect_same_tokens(dir.read(output), read_file(examples + "/expected/" + output), output);

        // Nothing left behind but the matrix and the result: no stage files,
        // no temporary listfile, no intermediate file of kelsplit.
        std::set<std::string> after(before.begin(), before.end());
        after.insert("matrix.bin");
        after.insert(output);
        EXPECT_EQ(dir.list(), std::vector<std::string>(after.begin(), after.end()));
    }
}

// demo.sh with a scratch directory of the test's own: it prints what
// examples/expected/demo.txt holds (the scratch path shown as SCRATCH) and
// leaves the same tagged files as kelpipe above.
TEST(Example, DemoScriptShowsTheTaggedTexts) {
    kt::temp_dir dir;
    const std::string scratch = dir.file("scratch");
    const std::string build = fs::path(bin_dir()).parent_path().string();
    auto r = kt::run(examples + "/demo.sh", {build, scratch}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::string out = r.out;
    for (std::size_t at = out.find(scratch); at != std::string::npos; at = out.find(scratch, at))
        out.replace(at, scratch.size(), "SCRATCH");
    EXPECT_EQ(out, read_file(examples + "/expected/demo.txt"));

    for (const auto& lang : languages) {
        const std::string output = lang.name + ".txt_kpe.txt";
        expect_same_tokens(read_file(scratch + "/" + lang.name + "/" + output),
                           read_file(examples + "/expected/" + output), "demo's " + output);
    }
}

// Every generated file of examples/LANG comes back byte for byte from the
// UTF-8 sources and kelvocab's keystroke script; only the two 8-bit files
// written by hand (the listfile and the instantiation file) are not generated.
TEST(Example, RegenerateRebuildsTheCommittedResources) {
    kt::temp_dir dir;
    auto r = kt::run(examples + "/tools/regenerate.sh", {bin_dir(), dir.file("out")}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const std::set<std::string> by_hand = {"corpus.list", "instantiation.txt"};
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        std::vector<std::string> committed;
        for (const auto& name : names_in(examples + "/" + lang.name))
            if (!by_hand.count(name)) committed.push_back(name);
        const std::string out = dir.file("out/" + lang.name);
        ASSERT_EQ(names_in(out), committed);
        for (const auto& name : committed) {
            std::string want = read_file(examples + "/" + lang.name + "/" + name);
            std::string got = read_file(out + "/" + name);
            EXPECT_TRUE(got == want) << name << " is not what its source gives.\n--- regenerated:\n"
                                     << kt::unicode_text(got) << "--- committed:\n"
                                     << kt::unicode_text(want);
        }
    }
}

// The texts and resources are Unicode files as the suite reads them: the mark
// FF FE first, then UTF-16LE units, every line ended by CR LF.
TEST(Example, CommittedUnicodeFilesHaveTheMarkAndCrLf) {
    const std::set<std::string> eight_bit = {"corpus.list", "instantiation.txt"};
    for (const auto& lang : languages) {
        for (const auto& name : names_in(examples + "/" + lang.name)) {
            if (eight_bit.count(name)) continue;
            SCOPED_TRACE(lang.name + "/" + name);
            std::string bytes = read_file(examples + "/" + lang.name + "/" + name);
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
            ASSERT_EQ(bytes.size() % 2, 0u);
            std::string text = kt::to_utf8(bytes.substr(2));
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line feed without CR at byte " << at;
            EXPECT_EQ(text.back(), '\n') << "the last line ends with CR LF";
        }
    }
}

}  // namespace
