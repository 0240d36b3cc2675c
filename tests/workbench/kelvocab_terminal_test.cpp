// kelvocab in a real (pseudo-)terminal: menu keys and yes/no keys are read
// without echo, arrows and function keys are passed over silently, typed lines
// are echoed by the terminal, and the terminal's mode is given back at the end.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

class terminal_session {
public:
    explicit terminal_session(const kt::temp_dir& dir) {
        std::string exe = kt::program("kelvocab");
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~terminal_session() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads until the output (since the last mark) ends with `text`; false on a timeout.
    bool wait_for(const std::string& text, int ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!ends_with(text)) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0 || !read_some(left)) return false;
        }
        return true;
    }
    // Everything that arrives within ms milliseconds.
    void drain(int ms) {
        while (read_some(ms)) {
        }
    }
    void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }
    // The output since the last mark, and a new mark.
    std::string take() {
        std::string s = out_.substr(mark_);
        mark_ = out_.size();
        return s;
    }
    // Waits for the end; the exit status.
    int finish() {
        drain(2000);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int master() const { return master_; }

private:
    bool ends_with(const std::string& t) const {
        return out_.size() - mark_ >= t.size() && out_.compare(out_.size() - t.size(), t.size(), t) == 0;
    }
    bool read_some(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string out_;
    std::size_t mark_ = 0;
};

const std::string menu_prompt = "\tMake a selection :  ";
const std::string line_prompt = "Type and then press [ENTER] :  ";

TEST(KelvocabTerminal, KeysAreReadWithoutEcho) {
    kt::temp_dir dir;
    terminal_session t(dir);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for(menu_prompt));
    std::string first = t.take();
    EXPECT_NE(first.find("Welcome to Kelvocab!\r\n"), std::string::npos);

    // Keys that choose nothing, an arrow, a function key: nothing at all is shown.
    t.type("q");
    t.type("7");
    t.type("\x1b[A");
    t.type("\x1bOP");
    t.type("\x1b[15~");
    t.drain(300);
    EXPECT_EQ(t.take(), "");

    // A menu key is not echoed; a typed line is, by the terminal.
    t.type("b");
    ASSERT_TRUE(t.wait_for(line_prompt));
    EXPECT_EQ(t.take().find('b'), std::string::npos) << "the menu key b is not echoed";
    t.type("blank.lex\r");
    ASSERT_TRUE(t.wait_for("contain?\r\n"));
    EXPECT_NE(t.take().find("blank.lex\r\n"), std::string::npos);
    t.type("2\r");
    ASSERT_TRUE(t.wait_for(menu_prompt));
    t.take();

    // A yes/no key is not echoed either: derive from a missing file, then leave.
    t.type("d");
    ASSERT_TRUE(t.wait_for(line_prompt));
    t.type("none.txt\r");
    ASSERT_TRUE(t.wait_for("[ENTER]:  "));
    t.type("0\r");
    ASSERT_TRUE(t.wait_for("[N]o ?    "));
    t.take();
    t.type("z");
    t.type("n");
    ASSERT_TRUE(t.wait_for(menu_prompt));
    std::string after = t.take();
    EXPECT_EQ(after.rfind("\r\n\r\nKelvocab has begun to build the lexicon! Please wait...\r\n", 0), 0u) << after;
    EXPECT_EQ(after.find('z'), std::string::npos);

    t.type("X");
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.take(), " \r\n") << "X is not echoed";
    EXPECT_EQ(kt::unicode_text(dir.read("blank.lex")), "i000001 \t\ni000002 \t\n");
}

TEST(KelvocabTerminal, TheTerminalModeIsGivenBack) {
    kt::temp_dir dir;
    terminal_session t(dir);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for(menu_prompt));
    termios before{};
    ASSERT_EQ(::tcgetattr(t.master(), &before), 0);
    EXPECT_FALSE(before.c_lflag & ECHO) << "keys are awaited without echo";
    t.type("x");
    EXPECT_EQ(t.finish(), 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(t.master(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
}

}  // namespace
