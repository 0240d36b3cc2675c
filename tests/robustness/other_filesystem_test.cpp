// An output on another file system than the current directory: the restored
// file, built in the current directory, is moved onto it (a plain rename
// cannot cross file systems), so the output gets its comment lines back and
// no temporary file is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/robustness/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

namespace fs = std::filesystem;

const char* const restore_temp = "____tagfile_restore_001-temp.txt";

// A fresh directory under /dev/shm, removed with its contents at the end.
struct shm_dir {
    std::string path;
    shm_dir() {
        char tmpl[] = "/dev/shm/kelt-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~shm_dir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

bool same_device(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

TEST(OtherFileSystem, TheRestoredFileIsMovedOntoTheOutput) {
    struct rename_case {
        std::string program;
        std::vector<std::string> args;  // the output name is put in place of "OUT"
        std::string out;
        std::string tokens;  // the output afterwards
    };
    const std::vector<rename_case> cases = {
        {"kelparse", {"tok.txt", "OUT", "params.txt"}, "",
         "s00001 w001 The\tKA1 AT/90\ns00001 w002 dog\tKA1 NN1/60 VV0/40\ns00001 w003 runs\tKA9 NN1\n"
         "s00001 w004 .\tKA9 NN1\n"},
        {"kelfind", {"tok.txt", "OUT", "lex.lex", "NULL", "def.txt"}, "",
         "s00001 w001 The\tKA1 AT/90\ns00001 w002 dog\tKA1 NN1/60 VV0/40\ns00001 w003 runs\tKA3 NN1/50 JJ/50\n"
         "s00001 w004 .\tKA3 NN1/50 JJ/50\n"},
        {"kelsift", {"tagged.txt", "OUT", "rules.txt", "1", "W"},
         "Kelsift has successfully loaded 1 rules (up to R01).\n",
         "s00001 w001 The\tKA1 AT\ns00001 w002 dog\tR01 NN1\ns00001 w003 runs\tKA1 VVZ NN1\ns00001 w004 .\tKA1 PUN\n"},
    };
    for (const rename_case& c : cases) {
        rb::resources res;
        shm_dir other;
        if (other.path.empty() || same_device(other.path, res.dir.path()))
            GTEST_SKIP() << "no second file system at /dev/shm";
        std::string output = other.path + "/out.txt";
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "OUT") a = output;

        auto r = kt::run(c.program, args, res.dir);
        EXPECT_EQ(r.status, 0) << c.program;
        EXPECT_EQ(r.out, c.out) << c.program;
        EXPECT_EQ(r.err, "") << c.program;
        ASSERT_TRUE(fs::exists(output)) << c.program << ": the output is lost";
        kt::temp_dir copy;
        fs::copy_file(output, copy.file("out.txt"));
        EXPECT_EQ(kt::unicode_text(copy.read("out.txt")), "/ heading\n" + c.tokens) << c.program;
        EXPECT_FALSE(res.dir.exists(restore_temp)) << c.program;
    }
}

}  // namespace
