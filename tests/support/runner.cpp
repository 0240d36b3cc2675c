/*
 * Supplies the filesystem and process helpers that the program tests run on. temp_dir makes a
 * unique directory with mkdtemp and deletes it recursively, and its listing methods, along with
 * masked, swap the random six-character suffix of temporary file names for XXXXXX so that expected
 * output stays fixed. run forks a child whose standard input, output and error are pipes, runs the
 * program inside the directory, and then polls from the parent: it feeds the input, collects both
 * outputs until each reaches end of file, and kills the child at the deadline. start runs a
 * program in the background, and each started pid must later go to finish to be reaped.
 */
#include "tests/support/runner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kt {

temp_dir::temp_dir() {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated
    // buffer, which c_str() cannot give.
    std::string tmpl = (fs::temp_directory_path() / "kelt-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // Throwing here means every temp_dir that exists has a real path.
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

temp_dir::~temp_dir() {
    // The error_code overloads keep the destructor from throwing; on an error the walk stops and
    // whatever is left stays on disk.
    std::error_code ec;
    // Give back write permission that a test may have taken away, then remove.
    // A symbolic link is passed over: the change would reach its target (a
    // link to /dev/full, say) outside the directory.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // This runs after write permission is restored, so read-only subdirectories can be emptied
    // too.
    fs::remove_all(path_, ec);
}

std::string temp_dir::file(const std::string& name) const { return path_ + "/" + name; }

void temp_dir::write(const std::string& name, const std::string& bytes) const {
    // Binary mode writes the bytes exactly as given, so CR LF and UTF-16 content reach the file
    // unchanged.
    std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string temp_dir::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::ostringstream ss;
    // For a missing file the stream is not open, nothing is copied, and the result is "".
    ss << f.rdbuf();
    return ss.str();
}

bool temp_dir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::vector<std::string> temp_dir::list() const {
    std::vector<std::string> names;
    // With no error_code argument, this throws if the directory cannot be read.
    for (auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the list is sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temp_dir::temporaries(const std::string& stem) const {
    std::vector<std::string> names;
    for (const std::string& n : list()) {
        // The length must be the stem plus a dot and six characters; for example stem "out"
        // matches "out.a1B2c3", which is 3 + 7 = 10 characters.
        if (n.size() != stem.size() + 7 || n.compare(0, stem.size(), stem) != 0 || n[stem.size()] != '.') continue;
        // The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
        if (std::all_of(n.begin() + static_cast<long>(stem.size()) + 1, n.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            names.push_back(n);
    }
    return names;
}

std::vector<std::string> temp_dir::list(const std::vector<std::string>& stems) const {
    std::vector<std::string> names = list();
    for (const std::string& stem : stems)
        for (const std::string& t : temporaries(stem)) std::replace(names.begin(), names.end(), t, stem + ".XXXXXX");
    // The masked names can sort differently from the random ones, so the list is sorted again.
    std::sort(names.begin(), names.end());
    return names;
}

std::string masked(std::string text, const std::vector<std::string>& stems) {
    for (const std::string& stem : stems) {
        // The search restarts one character after each match. Each replacement swaps six
        // characters for six, so the positions already found stay valid.
        for (std::size_t at = text.find(stem + "."); at != std::string::npos; at = text.find(stem + ".", at + 1)) {
            std::size_t p = at + stem.size() + 1;
            // Every later match lies further on, so none of them can have six characters after the
            // dot either.
            if (p + 6 > text.size()) break;
            // For example, stem "lex" turns "lex.Ab12Cd.tmp" into "lex.XXXXXX.tmp". The character
            // after the six is not checked, so "lex.abcdefgh" becomes "lex.XXXXXXgh".
            if (std::all_of(text.begin() + static_cast<long>(p), text.begin() + static_cast<long>(p + 6),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
                text.replace(p, 6, "XXXXXX");
        }
    }
    return text;
}

namespace {

// In a forked child: into dir, then the program with args.
[[noreturn]] void exec_in(const temp_dir& dir, const std::string& exe, const std::vector<std::string>& args) {
    // _exit skips the parent's atexit handlers and its inherited stdio buffers. Status 126 reports
    // a failed chdir and 127 a failed execv, and the parent sees these as the exit status.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    // argv[0] is the resolved full path, not the short name.
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

std::string program(const std::string& name) {
    // A name containing a slash is used as given, for example "/bin/sh" in run_with_small_fs.
    if (name.find('/') != std::string::npos) return name;
    return std::string(KEL_BIN_DIR) + "/" + name;
}

std::string source_dir() { return KEL_SOURCE_DIR; }

run_result run(const std::string& name, const std::vector<std::string>& args, const temp_dir& dir,
               const std::string& input, int timeout_s) {
    run_result res;
    int in_p[2], out_p[2], err_p[2];
    // If any of the three pipes fails, the run stops before anything is forked.
    if (::pipe(in_p) || ::pipe(out_p) || ::pipe(err_p)) throw std::runtime_error("pipe failed");
    // The path is resolved before the fork, so the child only has to change directory and exec.
    std::string exe = program(name);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in_p[0], 0);
        ::dup2(out_p[1], 1);
        ::dup2(err_p[1], 2);
        // Closing the original descriptors leaves 0, 1 and 2 as the child's only copies. The child
        // then gets end of file on stdin once the parent closes its write end.
        for (int fd : {in_p[0], in_p[1], out_p[0], out_p[1], err_p[0], err_p[1]}) ::close(fd);
        exec_in(dir, exe, args);
    }
    ::close(in_p[0]);
    ::close(out_p[1]);
    ::close(err_p[1]);
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(in_p[1], F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    int in_fd = in_p[1];
    // With empty input, stdin is closed at once so the child sees end of file immediately.
    if (input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    // The deadline has whole-second resolution, so the kill comes between timeout_s and about
    // timeout_s + 1 seconds after the start.
    std::time_t deadline = std::time(nullptr) + timeout_s;
    bool killed = false;
    char buf[65536];
    // The loop ends only when both output pipes reach end of file. Stdin is served only while the
    // loop runs.
    while (out_open || err_open) {
        pollfd p[3];
        int n = 0;
        // These are the positions of each descriptor in p for this round, or -1 when it is not
        // polled; the set shrinks as descriptors close.
        int io = -1, ie = -1, ii = -1;
        if (out_open) { io = n; p[n++] = {out_p[0], POLLIN, 0}; }
        if (err_open) { ie = n; p[n++] = {err_p[0], POLLIN, 0}; }
        if (in_fd >= 0) { ii = n; p[n++] = {in_fd, POLLOUT, 0}; }
        // The 200 ms timeout lets the deadline be checked even when the child writes nothing.
        int r = ::poll(p, n, 200);
        if (std::time(nullptr) > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // A timeout, or an error such as EINTR, just starts another round.
        if (r <= 0) continue;
        // Any event, including POLLHUP, leads to a read; a read of 0 (end of file) or an error
        // marks the pipe closed.
        if (io >= 0 && p[io].revents) {
            ssize_t k = ::read(out_p[0], buf, sizeof buf);
            if (k > 0) res.out.append(buf, static_cast<std::size_t>(k));
            else out_open = false;
        }
        if (ie >= 0 && p[ie].revents) {
            ssize_t k = ::read(err_p[0], buf, sizeof buf);
            if (k > 0) res.err.append(buf, static_cast<std::size_t>(k));
            else err_open = false;
        }
        if (ii >= 0 && p[ii].revents) {
            // Partial writes are normal on a non-blocking pipe; sent advances by what was
            // accepted, and the rest goes in later rounds.
            ssize_t k = ::write(in_fd, input.data() + sent, input.size() - sent);
            if (k > 0) sent += static_cast<std::size_t>(k);
            // An error other than EAGAIN, such as EPIPE after the child closed its stdin, gives up
            // on the rest of the input.
            if (k < 0 && errno != EAGAIN) sent = input.size();
            if (sent >= input.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    // Stdin is still open here when both outputs closed before all the input was written.
    if (in_fd >= 0) ::close(in_fd);
    ::close(out_p[0]);
    ::close(err_p[0]);
    // waitpid blocks; by now the outputs are closed, so the child has normally finished or been
    // killed.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A timeout is reported as -2 even though the child died by SIGKILL, which would otherwise
    // give -1.
    if (killed) res.status = -2;
    else if (WIFEXITED(status)) res.status = WEXITSTATUS(status);
    else res.status = -1;
    return res;
}

int start(const std::string& name, const std::vector<std::string>& args, const temp_dir& dir) {
    std::string exe = program(name);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // /dev/null on all three descriptors means the background program neither waits for input
        // nor blocks on an unread pipe.
        int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(null, fd);
        exec_in(dir, exe, args);
    }
    // The caller has to pass this pid to finish, which reaps the child.
    return pid;
}

int finish(int pid, int timeout_s) {
    int status = 0;
    // The loop polls every 10 ms, with waited counted in milliseconds. It also ends if waitpid
    // fails, because -1 is not 0.
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= timeout_s * 1000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    return status;
}

bool wait_for_file(const temp_dir& dir, const std::string& name, long long bytes, int timeout_s) {
    // The loop checks every 5 ms. The size must be strictly greater than bytes, so bytes = 0 waits
    // for a non-empty file, and a missing file just means another try.
    for (int waited = 0; waited < timeout_s * 1000; waited += 5) {
        std::error_code ec;
        auto size = fs::file_size(dir.file(name), ec);
        if (!ec && static_cast<long long>(size) > bytes) return true;
        ::usleep(5000);
    }
    return false;
}

run_result run(const std::string& name, const std::vector<std::string>& args, const std::string& input) {
    // The directory is removed once run has returned, after the child has been reaped, so no
    // output files are kept.
    temp_dir dir;
    return run(name, args, dir, input);
}

}  // namespace kt
