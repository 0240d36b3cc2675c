// tests/support/runner.h: temporary directories and a runner for built programs.
//
//   kt::temp_dir dir;
//   dir.write("in.txt", kt::unicode_file("Hello, world.\n"));
//   auto r = kt::run("verticalise", {"in.txt", "out.txt"}, dir);
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), "s00001 w001 Hello\t*KD \n...");
#pragma once

#include <string>
#include <vector>

namespace kt {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    // The full name of a file in the directory.
    std::string file(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;
    // The bytes of a file; "" when it does not exist (see exists).
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names of the directory's entries, sorted.
    std::vector<std::string> list() const;
    // The names of temporary files made from stem: stem, a dot, six letters
    // or digits; sorted.
    std::vector<std::string> temporaries(const std::string& stem) const;
    // As list, with each temporary file of the stems shown as stem.XXXXXX.
    std::vector<std::string> list(const std::vector<std::string>& stems) const;

private:
    std::string path_;
};

struct run_result {
    int status = -1;   // exit status; -1 ended by a signal, -2 timed out and killed
    std::string out;   // standard output, bytes
    std::string err;   // standard error, bytes
};

// The text with every temporary file name made from one of the stems (stem, a
// dot, six letters or digits) written as stem.XXXXXX.
std::string masked(std::string text, const std::vector<std::string>& stems);

// The full name of a built program (build/bin/NAME).
std::string program(const std::string& name);

// Runs a program of build/bin (or any path holding a "/") with args, in the
// directory dir, feeding input on standard input and closing it. No terminal is
// attached. A run that takes longer than timeout_s seconds is killed.
run_result run(const std::string& name, const std::vector<std::string>& args, const temp_dir& dir,
               const std::string& input = "", int timeout_s = 60);

// Starts a program as run does, but leaves it running: standard input is
// empty, output and error are dropped. Gives its process id.
int start(const std::string& name, const std::vector<std::string>& args, const temp_dir& dir);
// Waits for a started program (killed after timeout_s seconds); its raw wait
// status (WIFSIGNALED, WTERMSIG...).
int finish(int pid, int timeout_s = 20);
// Waits (up to timeout_s seconds) until the file exists and holds more than
// `bytes` bytes; true when it does.
bool wait_for_file(const temp_dir& dir, const std::string& name, long long bytes, int timeout_s = 20);

// The same in a fresh directory of its own, for runs that need no files.
run_result run(const std::string& name, const std::vector<std::string>& args, const std::string& input = "");

// The source tree (for fixtures kept in the repository).
std::string source_dir();

}  // namespace kt
