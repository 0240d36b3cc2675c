// Opening a reader's input and creating a writer's output: the report the
// caller names for each failure, all streams closed after it, and what the
// stream holds or stands at after success.
#include <gtest/gtest.h>

#include <string>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "text/files.h"
#include "text/ustring.h"

namespace {

// Every report appends here, so a call that reported twice, or reported under the wrong kind,
// would fail the comparison; each case clears it before opening.
std::string reported;  // "open:NAME" or "mark:NAME" or "write:NAME", as the reports saw them
void on_open(const char* name) { reported += std::string("open:") + name; }
void on_mark(const char* name) { reported += std::string("mark:") + name; }
void on_write(const char* name) { reported += std::string("write:") + name; }

TEST(Files, InputsReportTheCallersMessageAndCloseEverything) {
    kt::temp_dir dir;
    dir.write("marked.txt", kt::unicode_file("ab"));
    dir.write("plain.txt", kt::unicode_file_nobom("ab"));
    dir.write("empty.txt", "");
    const struct {
        std::string name;
        bool unicode;        // open_unicode_input, else open_input
        std::string report;  // empty: the stream opens
        unit next;           // the unit read next after success
    } cases[] = {
        {"marked.txt", true, "", u'a'},
        {"plain.txt", true, "mark:", 0},
        {"empty.txt", true, "mark:", 0},
        {"missing.txt", true, "open:", 0},
        {"missing.txt", false, "open:", 0},
        {"plain.txt", false, "", u'a'},
        {"marked.txt", false, "", byte_order_mark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        // This second stream is open before each call, so the count tells whether a failure closes
        // every stream or only its own: 2 after success (this one and the input), and 0 after
        // failure.
        stream other = open_stream(dir.file("marked.txt").c_str(), "rb");
        std::string name = dir.file(c.name);
        stream in = c.unicode ? open_unicode_input(name.c_str(), on_open, on_mark) : open_input(name.c_str(), on_open);
        if (c.report.empty()) {
            ASSERT_TRUE(in);
            EXPECT_EQ(reported, "");
            // open_unicode_input has already read past the mark, so 'a' comes next; open_input
            // starts at the first unit, which for marked.txt is the mark itself. A file without
            // the mark, or an empty one, fails open_unicode_input with the mark report.
            EXPECT_EQ(read_unit(in), c.next);
            EXPECT_EQ(open_stream_count(), 2);
        } else {
            EXPECT_FALSE(in);
            // The name reported is the one passed, the full path inside the temporary directory,
            // so the expected text is the prefix followed by that path.
            EXPECT_EQ(reported, c.report + name);
            EXPECT_EQ(open_stream_count(), 0) << "the caller's other stream is closed too";
        }
        // Closes the input and the second stream after a success, so every case starts with no
        // stream open.
        close_all_streams();
        (void)other;
    }
}

TEST(Files, OutputsAreEmptiedAndBeginWithTheMark) {
    kt::temp_dir dir;
    dir.write("old.txt", "older text");
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        reported.clear();
        std::string name = dir.file("old.txt");
        stream out = unicode ? create_unicode_output(name.c_str(), on_open, on_write) : create_output(name.c_str(), on_open);
        ASSERT_TRUE(out);
        EXPECT_EQ(close_stream(out), 0);
        // The old text is dropped: a Unicode output holds only the mark's two bytes FF FE, and a
        // plain output holds nothing at all.
        EXPECT_EQ(dir.read("old.txt"), unicode ? std::string("\xFF\xFE") : std::string());
        EXPECT_EQ(reported, "");

        std::string bad = dir.file("no/such/dir.txt");
        stream other = open_stream(dir.file("old.txt").c_str(), "rb");
        (void)other;
        out = unicode ? create_unicode_output(bad.c_str(), on_open, on_write) : create_output(bad.c_str(), on_open);
        EXPECT_FALSE(out);
        // A path under a directory that does not exist fails at the open and is reported as an
        // open, not as a write; the caller's other stream is closed as well.
        EXPECT_EQ(reported, "open:" + bad);
        EXPECT_EQ(open_stream_count(), 0);
    }
}

}  // namespace
