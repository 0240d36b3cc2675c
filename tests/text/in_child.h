// tests/text/in_child.h: runs a piece of code in a child process with scripted
// standard input and gives back what it wrote.
//
// The console reader keeps its own buffer of standard input, and the messages
// write to the real standard output and error; a child process gives every
// case a fresh reader and exact bytes of both outputs.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/runner.h"

namespace kt {

struct child_result {
    int value = -1;   // the code's result (0..255), or -1 when the child did not end normally
    std::string out;  // standard output, bytes
    std::string err;  // standard error, bytes
};

// Runs body in a child whose standard input holds `input` (from a file, or from a
// pipe when as_pipe) and whose standard output and error go to files.
inline child_result in_child(const std::function<int()>& body, const std::string& input = "",
                             bool as_pipe = false) {
    temp_dir dir;
    dir.write("in", input);
    std::fflush(stdout);
    std::fflush(stderr);
    int p[2] = {-1, -1};
    if (as_pipe && ::pipe(p) != 0) ADD_FAILURE() << "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = as_pipe ? p[0] : ::open(dir.file("in").c_str(), O_RDONLY);
        int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (as_pipe) {
            ::close(p[0]);
            ::close(p[1]);
        }
        int r = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(r & 0xFF);
    }
    if (as_pipe) {
        ::close(p[0]);
        std::signal(SIGPIPE, SIG_IGN);  // the child may end before reading everything
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t w = ::write(p[1], input.data() + done, input.size() - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
        ::close(p[1]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    child_result r;
    r.value = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = dir.read("out");
    r.err = dir.read("err");
    return r;
}

}  // namespace kt
