// Temporary files made new beside the file they stand in for, and the files
// removed when a signal ends the process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cleanup.h"
#include "platform/stream.h"
#include "tests/support/runner.h"

namespace {

// "wbx" opens only a name that does not yet exist, so an existing file, a link to one and a
// dangling link all fail with EEXIST.
TEST(ExclusiveOpen, OnlyANewFileNeverThroughALink) {
    kt::temp_dir d;
    d.write("old", "keep");
    d.write("target", "keep too");
    ASSERT_EQ(::symlink(d.file("target").c_str(), d.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(d.file("nowhere").c_str(), d.file("dangling").c_str()), 0);
    for (const char* name : {"old", "link", "dangling"}) {
        // errno is cleared so the EEXIST check shows this open alone.
        errno = 0;
        EXPECT_FALSE(open_stream(d.file(name).c_str(), "wbx")) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(d.read("old"), "keep");
    EXPECT_EQ(d.read("target"), "keep too");
    // The refused dangling link must not have created its target either.
    EXPECT_FALSE(d.exists("nowhere"));
    stream s = open_stream(d.file("new").c_str(), "wbx");
    ASSERT_TRUE(s);
    EXPECT_EQ(stream_write("x", 1, 1, s), 1u);
    EXPECT_EQ(close_stream(s), 0);
    EXPECT_EQ(d.read("new"), "x");
}

TEST(CreateTemp, ANewFileOfItsOwnNameBesideTheGivenFile) {
    kt::temp_dir d;
    ASSERT_EQ(::mkdir(d.file("sub").c_str(), 0700), 0);
    char a[cleanup_name_max], b[cleanup_name_max];
    std::string beside = d.file("sub/out.txt");
    // The temp name is the directory of `beside`, then the stem, a dot and six more characters, so
    // two calls with the same arguments still get two names.
    stream s = create_temp(beside.c_str(), "stem.txt", a, sizeof a);
    stream t = create_temp(beside.c_str(), "stem.txt", b, sizeof b);
    ASSERT_TRUE(s && t);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_EQ(std::string(a).rfind(d.file("sub/stem.txt."), 0), 0u) << a;
    // The full length is the stem path plus its dot plus exactly six characters.
    EXPECT_EQ(std::string(a).size(), d.file("sub/stem.txt.").size() + 6);
    EXPECT_EQ(close_stream(s) + close_stream(t), 0);
    EXPECT_EQ(cleanup_remove(a) + cleanup_remove(b), 0);
    // After both removals the top directory holds only sub.
    EXPECT_TRUE(d.list().size() == 1);  // only sub
    // Without a directory in the name: the current directory.
    s = create_temp(nullptr, "stem.txt", a, sizeof a);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(a).find('/'), std::string::npos);
    close_stream(s);
    cleanup_remove(a);
}

// In a child process: the registered files go, a file marked done stays, and
// the child ends by the signal.
TEST(CleanupOnSignal, RegisteredFilesGoAndTheSignalEndsTheProcess) {
    // Each signal gets its own directory and child process.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        kt::temp_dir d;
        d.write("unfinished", "part");
        d.write("finished", "whole");
        // The signal is raised in a forked child, so it ends the child and not the test runner.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            cleanup_add(d.file("unfinished").c_str());
            cleanup_add(d.file("finished").c_str());
            // A name marked done is taken out of the set removed on a signal, so its file stays.
            cleanup_done(d.file("finished").c_str());
            ::raise(sig);
            ::_exit(0);
        }
        // _exit(0) runs only if raise returns; a normal exit would then fail the WIFSIGNALED
        // check.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child must end by the signal itself, not by an exit with some status.
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(d.exists("unfinished")) << sig;
        EXPECT_EQ(d.read("finished"), "whole") << sig;
    }
}

}  // namespace
