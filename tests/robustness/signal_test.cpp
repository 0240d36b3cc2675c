// A program stopped by SIGINT, SIGTERM or SIGHUP part-way through a large job
// leaves no partial output and no temporary file, and ends by that signal;
// kelpipe stops its running stage as well, and removes its stage files and its
// lock. Two kelpipe runs in one directory never both go ahead.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/robustness/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// UTF-16LE bytes with the mark, from ASCII text; fast for large texts.
std::string utf16_ascii(const std::string& text) {
    std::string b = "\xFF\xFE";
    b.reserve(2 + 2 * text.size());
    for (char c : text) {
        b += c;
        b += '\0';
    }
    return b;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes) s += piece;
    return s;
}

// Raw text and a token file of some tens of megabytes, made once.
const std::string& huge_raw() {
    static const std::string bytes = utf16_ascii(repeated("The dog runs fast. <p> A cat, sleeping! ", 12 << 20));
    return bytes;
}

const std::string& huge_tokens() {
    static const std::string bytes = [] {
        std::string text = "/ heading\r\n";
        text.reserve(24 << 20);
        char line[64];
        for (int i = 0; text.size() < (12 << 20); ++i) {
            std::snprintf(line, sizeof line, "s%05d w001 dog\tKA1 NN1 VVZ\r\ns%05d w002 .\tKA1 PUN\r\n", i % 99999 + 1,
                          i % 99999 + 1);
            text += line;
        }
        return utf16_ascii(text);
    }();
    return bytes;
}

const char* const restore_stem = "____tagfile_restore_001-temp.txt";
const char* const intermediate_stem = "____retokenise_intermed.txt";
const char* const listfile_stem = "__tempfilelist_kpe.txt";
const char* const lock_name = "__kelpipe_lock_kpe.txt";

struct signal_case {
    std::string what, program;
    std::vector<std::string> args;
    std::string watched;  // the file whose growth shows the job is under way
};

// Starts the program on the large inputs, sends sig once the watched file has
// grown, and checks how it ended and what it left.
void stop_part_way(const signal_case& c, int sig) {
    rb::resources res(true);
    const kt::temp_dir& dir = res.dir;
    dir.write("huge.txt", huge_raw());
    dir.write("hugetok.txt", huge_tokens());
    std::vector<std::string> before = dir.list();
    int pid = kt::start(c.program, c.args, dir);
    ASSERT_TRUE(kt::wait_for_file(dir, c.watched, 1 << 16)) << c.what << " " << dir.list().size();
    ::kill(pid, sig);
    int status = kt::finish(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.what << ": ended by status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig) << c.what;
    EXPECT_EQ(dir.list(), before) << c.what << ": no output and no temporary file left";
}

TEST(Signals, NoPartialOutputIsLeft) {
    const std::vector<signal_case> cases = {
        {"verticalise", "verticalise", {"huge.txt", "out.txt"}, "out.txt"},
        {"kelsplit, verticalising", "kelsplit", {"huge.txt", "out.txt", "tokrules.txt", "exc.lex"}, ""},
        {"kelparse", "kelparse", {"hugetok.txt", "out.txt", "params.txt"}, "out.txt"},
        {"kelfind", "kelfind", {"hugetok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, "out.txt"},
        {"kelchain", "kelchain", {"hugetok.txt", "out.txt", "matrix.bin"}, "out.txt"},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        signal_case c = cases[i];
        if (c.watched.empty()) {
            // kelsplit's intermediate file has a name of its own: watch the
            // output of the retokenising step instead.
            c.what += " (retokenising)";
            c.watched = "out.txt";
        }
        stop_part_way(c, signals[i % 3]);
    }
}

// The restoration of comments, after the output was complete: the output
// stays as it was written, the temporary file goes.
TEST(Signals, DuringTheRestorationTheTemporaryFileGoes) {
    rb::resources res;
    const kt::temp_dir& dir = res.dir;
    dir.write("hugetok.txt", huge_tokens());
    int pid = kt::start("kelfind", {"hugetok.txt", "out.txt", "lex.lex", "NULL", "def.txt"}, dir);
    bool seen = false;
    for (int i = 0; i < 4000 && !seen; ++i) {
        seen = dir.temporaries(restore_stem).size() == 1;
        if (!seen) ::usleep(5000);
    }
    ASSERT_TRUE(seen);
    ::kill(pid, SIGTERM);
    int status = kt::finish(pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(dir.temporaries(restore_stem).empty());
    EXPECT_TRUE(dir.exists("out.txt")) << "complete before the signal";
}

// True once no process of that id is left (a zombie not yet reaped counts as gone).
bool gone(int pid) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        ::usleep(5000);
    }
    return false;
}

// A first stage that writes its process id beside the directory, copies its
// input and then sleeps: kelpipe is stopped while the stage runs.
TEST(Signals, KelpipeStopsItsStage) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        rb::resources res;
        const kt::temp_dir& dir = res.dir;
        kt::temp_dir aside;
        std::string stage = "sh -c 'echo $$ > " + aside.file("pid") + "; cat \"$1\" > \"$2\"; exec sleep 30' sh";
        dir.write("inst.txt", rb::instantiation({stage, "NULL", "NULL", "NULL", "NULL"}, {"NULL", "NULL", "NULL", "NULL", "NULL"}));
        std::vector<std::string> before = dir.list();
        int pid = kt::start("kelpipe", {"inst.txt", "raw.txt"}, dir);
        ASSERT_TRUE(kt::wait_for_file(aside, "pid", 0));
        ASSERT_TRUE(kt::wait_for_file(dir, "__tokenised_kpe.txt", 0));
        ::kill(pid, sig);
        int status = kt::finish(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(dir.list(), before) << sig << ": no stage file, listfile or lock left";
        EXPECT_TRUE(gone(std::stoi(aside.read("pid")))) << sig << ": the stage was stopped";
    }
}

// The stages of the lock tests: the real programs, the first one slowed down.
std::string pipeline_instantiation(const std::string& first) {
    return rb::instantiation({first, kt::program("kelparse"), kt::program("kelsift"), "NULL", "NULL"},
                             {"NULL", "params.txt", "rules.txt 1 W", "NULL", "NULL"});
}

TEST(KelpipeLock, ASecondRunInTheDirectoryStops) {
    rb::resources alone;
    alone.dir.write("inst.txt", pipeline_instantiation(kt::program("verticalise")));
    auto reference = kt::run("kelpipe", {"inst.txt", "raw.txt"}, alone.dir);
    ASSERT_EQ(reference.status, 0);

    rb::resources res;
    const kt::temp_dir& dir = res.dir;
    // The first stage lingers after writing its file, so that the first run
    // stands still while the second one tries.
    dir.write("inst.txt", pipeline_instantiation("sh -c '\"$0\" \"$@\"; s=$?; sleep 2; exit $s' " +
                                                 kt::program("verticalise")));
    int pid = kt::start("kelpipe", {"inst.txt", "raw.txt"}, dir);
    ASSERT_TRUE(kt::wait_for_file(dir, "__tokenised_kpe.txt", 0)) << "the first run is under way";
    ::usleep(300 * 1000);
    std::vector<std::string> during = dir.list();
    for (const auto& args : std::vector<std::vector<std::string>>{{"inst.txt", "raw.txt"}, {"inst.txt", "list.txt", "L"}}) {
        auto second = kt::run("kelpipe", args, dir);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "Another kelpipe is running in this directory. Kelpipe aborts.\n");
    }
    EXPECT_EQ(dir.list(), during) << "the second run touched no file";
    int status = kt::finish(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("raw.txt_kpe.txt"), alone.dir.read("raw.txt_kpe.txt"));
    EXPECT_FALSE(dir.exists(lock_name));
}

// A lock file that a killed run left blocks nobody; a link in its place is
// never followed.
TEST(KelpipeLock, ALeftLockFileBlocksNobody) {
    rb::resources res;
    const kt::temp_dir& dir = res.dir;
    dir.write("inst.txt", pipeline_instantiation(kt::program("verticalise")));
    dir.write(lock_name, "");
    auto r = kt::run("kelpipe", {"inst.txt", "raw.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.exists("raw.txt_kpe.txt"));
    EXPECT_FALSE(dir.exists(lock_name));

    std::remove(dir.file("raw.txt_kpe.txt").c_str());
    dir.write("victim.txt", "keep me");
    ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), dir.file(lock_name).c_str()), 0);
    r = kt::run("kelpipe", {"inst.txt", "raw.txt"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("The lock file \"") + lock_name + "\" cannot be created. Kelpipe aborts.\n");
    EXPECT_EQ(dir.read("victim.txt"), "keep me");
    EXPECT_FALSE(dir.exists("raw.txt_kpe.txt"));
}

// kelpipe's temporary listfile is new: a link under the old fixed name is
// never written through.
TEST(KelpipeLock, TheTemporaryListfileIsNew) {
    rb::resources res;
    const kt::temp_dir& dir = res.dir;
    dir.write("inst.txt", pipeline_instantiation(kt::program("verticalise")));
    dir.write("victim.txt", "keep me");
    ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), dir.file(listfile_stem).c_str()), 0);
    auto r = kt::run("kelpipe", {"inst.txt", "raw.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("victim.txt"), "keep me");
    EXPECT_TRUE(dir.temporaries(listfile_stem).empty());
}

}  // namespace
