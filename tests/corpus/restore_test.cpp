// Comment lines of a source token file put back into a rewritten one.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "corpus/restore.h"
#include "tests/corpus/corpus_fixture.h"
#include "tests/support/append_only.h"
#include "tests/text/in_child.h"

namespace {

struct restored {
    restore_result result;
    std::string tagged;  // the tagged file afterwards, as text
    std::string out, err;
    bool temp_left;
    std::string temp;  // the temporary file left behind, as text
};

restored restore(const std::string& source_bytes, const std::string& tagged_bytes, bool unchanged = false) {
    kt::temp_dir dir;
    dir.write("src.txt", source_bytes);
    dir.write("tag.txt", tagged_bytes);
    ct::in_dir here(dir);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    restore_result r = restore_comments("src.txt", "tag.txt", unchanged);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    auto temps = dir.temporaries(restore_temp_name);
    return {r, kt::to_utf8(dir.read("tag.txt")), out, err, temps.size() == 1,
            temps.size() == 1 ? kt::to_utf8(dir.read(temps[0])) : ""};
}

TEST(RestoreComments, CommentsComeBackInPlace) {
    const struct {
        const char* what;
        std::string source, tagged, expected;  // source and tagged as file bytes; expected as text
    } cases[] = {
        {"no comments", kt::unicode_file("s1 w1 a\tK \ns1 w2 b\tK \n"),
         kt::unicode_file("s1 w1 a\tKA1 NN\ns1 w2 b\tKA1 JJ/5\n"),
         "\xEF\xBB\xBFs1 w1 a\tKA1 NN\r\ns1 w2 b\tKA1 JJ/5\r\n"},
        {"before, between and after",
         kt::unicode_file("/ head\ns1 w1 walk\tK \n/>\n/>\xE0\xA4\x85\ns1 w2 ing\tK \n/ tail\n"),
         kt::unicode_file("s1 w1 walk\tKA1 VB\ns1 w2 ing\tKA3 SUF\n"),
         "\xEF\xBB\xBF/ head\r\ns1 w1 walk\tKA1 VB\r\n/>\r\n/>\xE0\xA4\x85\r\ns1 w2 ing\tKA3 SUF\r\n/ tail\r\n"},
        {"comment lines keep their own line ends", "\xFF\xFE" + kt::utf16le("/a\rb\ns1 w1 a\tK \r\n/z"),
         kt::unicode_file("s1 w1 a\tK NN\n"), "\xEF\xBB\xBF/a\rb\ns1 w1 a\tK NN\r\n/z"},
        {"a comment after an empty line is lost",
         kt::unicode_file("s1 w1 a\tK \n\n/ lost\ns1 w2 b\tK \n"),
         kt::unicode_file("s1 w1 a\tK NN\ns1 w2 b\tK NN\n"), "\xEF\xBB\xBFs1 w1 a\tK NN\r\ns1 w2 b\tK NN\r\n"},
        {"a unit FFFF inside a comment line is copied with it",
         kt::unicode_file("s1 w1 a\tK \n/a\xEF\xBF\xBF" "b\ns1 w2 b\tK \n"),
         kt::unicode_file("s1 w1 a\tK NN\ns1 w2 b\tK JJ\n"),
         "\xEF\xBB\xBFs1 w1 a\tK NN\r\n/a\xEF\xBF\xBF" "b\r\ns1 w2 b\tK JJ\r\n"},
        {"extra tagged tokens dropped", kt::unicode_file("s1 w1 a\tK \n"),
         kt::unicode_file("s1 w1 a\tK NN\ns1 w2 b\tK NN\n"), "\xEF\xBB\xBFs1 w1 a\tK NN\r\n"},
        {"fewer tagged tokens end the file",
         kt::unicode_file("/ one\ns1 w1 a\tK \n/ two\ns1 w2 b\tK \n/ three\n"),
         kt::unicode_file("s1 w1 a\tK NN\n"), "\xEF\xBB\xBF/ one\r\ns1 w1 a\tK NN\r\n/ two\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restored r = restore(c.source, c.tagged);
        EXPECT_EQ(r.result, restore_result::done);
        EXPECT_EQ(r.tagged, c.expected);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_FALSE(r.temp_left);
    }
}

// A token line of the tagged file read in place is copied as it stands, which
// must give the bytes that write_token gives for its record. Each line is
// restored from the start of both files, where it is read in place, and
// after an empty line in the tagged file, the source file or both, where it
// is read unit by unit into a record: the results are the same.
TEST(RestoreComments, ALineComesBackAlikeWhereverItStands) {
    const std::u16string after = u"/ c\r\ns9 w9 end\tK NN\r\n";
    for (const std::u16string& line : ct::lines_near_the_written_form(300)) {
        SCOPED_TRACE(kt::to_utf8(ct::le_bytes(line)));
        const std::string at_start = "\xFF\xFE" + ct::le_bytes(line + after);
        const std::string later = "\xFF\xFE" + ct::le_bytes(u"\r\n" + line + after);
        restored in_place = restore(at_start, at_start);
        for (const auto& [source, tagged] : {std::pair{at_start, later}, {later, at_start}, {later, later}}) {
            restored r = restore(source, tagged);
            EXPECT_EQ(r.result, in_place.result);
            EXPECT_EQ(r.tagged, in_place.tagged);
            EXPECT_EQ(r.out + r.err, in_place.out + in_place.err);
        }
    }
}

// Comment lines and token lines across the boundaries of the streams'
// buffers, some of them read in place and some not.
TEST(RestoreComments, LongFilesAcrossBufferBoundaries) {
    std::string source, tagged, expected;
    for (int i = 0; i < 5000; ++i) {
        std::string number = "s" + std::to_string(i) + " w" + std::to_string(i % 100) + " ";
        std::string form(static_cast<std::size_t>(1 + i % 29), static_cast<char>('a' + i % 26));
        if (i % 7 == 3) source += "/> comment " + std::string(static_cast<std::size_t>(i % 300), 'c') + "\n";
        source += number + form + "\tK \n";
        std::string tags = i % 5 ? "NN/" + std::to_string(1 + i % 99) + " VB" : "ABCDEFGHIJKL JJ/07";
        std::string written = i % 5 ? tags : "ABCDEFGHI JJ/7";
        tagged += number + form + "\tKA1 " + tags + "\n";
        if (i % 7 == 3) expected += "/> comment " + std::string(static_cast<std::size_t>(i % 300), 'c') + "\n";
        expected += number + form + "\tKA1 " + written + "\n";
    }
    restored r = restore(kt::unicode_file(source), kt::unicode_file(tagged));
    EXPECT_EQ(r.result, restore_result::done);
    EXPECT_EQ(r.tagged, kt::to_utf8(kt::unicode_file(expected)));
    EXPECT_EQ(r.out + r.err, "");
}

TEST(RestoreComments, MismatchAbandonsTheWork) {
    std::string tagged = kt::unicode_file("s00001 w001 the\tK DT\ns00002 w007 Dog\tK NN\n");
    restored r = restore(kt::unicode_file("/ c\ns1 w1 the\tK \ns1 w2 dog\tK \n"), tagged);
    EXPECT_EQ(r.result, restore_result::abandoned);
    EXPECT_EQ(r.out, "ERROR! tokenisation match broke down at s2 w7!\n"
                     "Reinsertion of comments aborts! Output may contain errors!\n");
    EXPECT_EQ(r.tagged, kt::to_utf8(tagged));
    EXPECT_TRUE(r.temp_left);
}

// Token lines whose numbers differ between the two files, or agree, pair by
// their word forms, across the buffers' boundaries; what was restored before
// a mismatch stays in the temporary file.
TEST(RestoreComments, WorkBeforeAMismatchStaysInTheTemporaryFile) {
    std::string source, tagged, restored_text = "\xEF\xBB\xBF";
    const int mismatch_at = 3000;
    for (int i = 0; i < 4000; ++i) {
        std::string form = "f" + std::to_string(i % 41) + std::string(static_cast<std::size_t>(i % 13), 'x');
        std::string number = "s" + std::to_string(i / 20 + 1) + " w" + std::to_string(i % 20 + 1);
        std::string comment = "/ comment " + std::to_string(i) + "\n";
        if (i % 97 == 5) source += comment;
        source += (i % 3 ? number : "s0" + std::to_string(i) + " w0" + std::to_string(i % 7)) + " " + form + "\t*KD \n";
        std::string line = number + " " + (i == mismatch_at ? "other" : form) + "\tKA1 NN/" +
                           std::to_string(1 + i % 255) + (i % 2 ? " VB\n" : "\n");
        tagged += line;
        if (i < mismatch_at) {
            if (i % 97 == 5) restored_text += comment;
            restored_text += line;
        } else if (i == mismatch_at && i % 97 == 5) {
            restored_text += comment;
        }
    }
    restored r = restore(kt::unicode_file(source), kt::unicode_file(tagged));
    EXPECT_EQ(r.result, restore_result::abandoned);
    EXPECT_EQ(r.out, "ERROR! tokenisation match broke down at s151 w1!\n"
                     "Reinsertion of comments aborts! Output may contain errors!\n");
    EXPECT_EQ(r.tagged, kt::to_utf8(kt::unicode_file(tagged)));
    ASSERT_TRUE(r.temp_left);
    EXPECT_EQ(r.temp, kt::to_utf8(kt::unicode_file_nobom(restored_text)));
}

// A write of the restored file that fails partway (here at a limit on the
// size of a file) is reported once; the temporary file keeps what went out
// before and the tagged file stays as it was.
TEST(RestoreComments, AFailedWriteAbandonsTheWork) {
    std::string source, tagged;
    for (int i = 0; i < 6000; ++i) {
        std::string head = "s" + std::to_string(i / 20 + 1) + " w" + std::to_string(i % 20 + 1) + " form" +
                           std::to_string(i % 50);
        if (i % 500 == 9) source += "/ comment\n";
        source += head + "\t*KD \n";
        tagged += head + "\tKA1 NN/" + std::to_string(1 + i % 255) + " VB\n";
    }
    const std::size_t limit = 100000;  // bytes; the tagged file holds more
    kt::temp_dir dir;
    dir.write("src.txt", kt::unicode_file(source));
    dir.write("tag.txt", kt::unicode_file(tagged));
    ASSERT_GT(dir.read("tag.txt").size(), limit + (1 << 16));
    kt::child_result r = kt::in_child([&] {
        ct::in_dir here(dir);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit size_limit = {limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return 99;
        return static_cast<int>(restore_comments("src.txt", "tag.txt"));
    });
    EXPECT_EQ(r.value, static_cast<int>(restore_result::abandoned));
    EXPECT_EQ(r.out, "Error writing token/tag line to file!\n");
    auto temps = dir.temporaries(restore_temp_name);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(r.err, "There was an error writing to " + temps[0] + ". Output may contain errors.\n");
    EXPECT_EQ(dir.read("tag.txt"), kt::unicode_file(tagged));
    // What the temporary file holds is the start of the restored file.
    std::string restored_text;
    for (int i = 0; i < 6000; ++i) {
        if (i % 500 == 9) restored_text += "/ comment\n";
        restored_text += "s" + std::to_string(i / 20 + 1) + " w" + std::to_string(i % 20 + 1) + " form" +
                         std::to_string(i % 50) + "\tKA1 NN/" + std::to_string(1 + i % 255) + " VB\n";
    }
    std::string held = dir.read(temps[0]);
    EXPECT_EQ(held.size(), limit);
    EXPECT_EQ(held, kt::unicode_file(restored_text).substr(0, limit));
}

// The restored file is built in a new file beside the tagged file: a file or
// a link under the old fixed name, here or there, is never written through.
TEST(RestoreComments, TheTemporaryFileIsNewAndBesideTheTaggedFile) {
    kt::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    dir.write("victim.txt", "keep me");
    dir.write("sub/src.txt", kt::unicode_file("/ c\ns1 w1 a\tK \n"));
    dir.write("sub/tag.txt", kt::unicode_file("s1 w1 a\tK NN\n"));
    for (const char* at : {"", "sub/"})
        ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), dir.file(std::string(at) + restore_temp_name).c_str()), 0);
    ct::in_dir here(dir);
    EXPECT_EQ(restore_comments("sub/src.txt", "sub/tag.txt"), restore_result::done);
    EXPECT_EQ(kt::to_utf8(dir.read("sub/tag.txt")), "\xEF\xBB\xBF/ c\r\ns1 w1 a\tK NN\r\n");
    EXPECT_EQ(dir.read("victim.txt"), "keep me");
    EXPECT_TRUE(dir.temporaries(restore_temp_name).empty());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("sub"))) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{restore_temp_name, "src.txt", "tag.txt"}));
}

// A tagged file that its program vouches for is taken as it stands: the
// same bytes under its name as a restoration gives, the same kind of file,
// and nothing else left.
TEST(RestoreComments, AnUnchangedFileIsTakenAsItStands) {
    std::string source, tagged;
    for (int i = 0; i < 5000; ++i) {
        std::string head = "s" + std::to_string(i / 20 + 1) + " w" + std::to_string(i % 20 + 1) + " f" +
                           std::to_string(i % 77);
        source += head + "\t*KD \n";
        tagged += head + "\tKA1 NN/" + std::to_string(1 + i % 255) + " VB\n";
    }
    restored full = restore(kt::unicode_file(source), kt::unicode_file(tagged));
    kt::temp_dir dir;
    dir.write("src.txt", kt::unicode_file(source));
    dir.write("tag.txt", kt::unicode_file(tagged));
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("tag.txt").c_str(), &before), 0);
    ct::in_dir here(dir);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(restore_comments("src.txt", "tag.txt", true), restore_result::done);
    EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kt::to_utf8(dir.read("tag.txt")), full.tagged);
    struct stat after {};
    ASSERT_EQ(::lstat(dir.file("tag.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not copied";
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"src.txt", "tag.txt"}));
}

// Where the tagged file cannot stand for a new file (a link, a file of two
// links, another mode), or the source is no regular file, the restoration
// runs in full also when the program vouches for the file.
TEST(RestoreComments, AnUnchangedFileThatIsNoPlainNewFileIsRestoredInFull) {
    const std::string source = kt::unicode_file("s1 w1 a\tK \ns1 w2 b\tK \n");
    const std::string tagged = kt::unicode_file("s1 w1 a\tK NN\ns1 w2 b\tK JJ\n");
    mode_t mask = ::umask(0);
    ::umask(mask);
    const struct {
        const char* what;
        void (*make)(const kt::temp_dir&, const std::string& tagged);
        const char* other;  // a file that keeps the tagged bytes
    } cases[] = {
        {"a link",
         [](const kt::temp_dir& d, const std::string& t) {
             d.write("target.txt", t);
             ASSERT_EQ(::symlink("target.txt", d.file("tag.txt").c_str()), 0);
         },
         "target.txt"},
        {"two links",
         [](const kt::temp_dir& d, const std::string& t) {
             d.write("tag.txt", t);
             ASSERT_EQ(::link(d.file("tag.txt").c_str(), d.file("second.txt").c_str()), 0);
         },
         "second.txt"},
        {"another mode",
         [](const kt::temp_dir& d, const std::string& t) {
             d.write("tag.txt", t);
             ASSERT_EQ(::chmod(d.file("tag.txt").c_str(), 0604), 0);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        dir.write("src.txt", source);
        c.make(dir, tagged);
        struct stat before {};
        ASSERT_EQ(::stat(dir.file("tag.txt").c_str(), &before), 0);
        ct::in_dir here(dir);
        testing::internal::CaptureStdout();
        EXPECT_EQ(restore_comments("src.txt", "tag.txt", true), restore_result::done);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(dir.read("tag.txt"), tagged);
        struct stat after {};
        ASSERT_EQ(::lstat(dir.file("tag.txt").c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_NE(after.st_ino, before.st_ino) << "a new file";
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(after.st_mode & 07777, 0666 & ~mask);
        if (c.other) {
            EXPECT_EQ(dir.read(c.other), tagged);
        }
        EXPECT_TRUE(dir.temporaries(restore_temp_name).empty());
    }
}

// Where the tagged file cannot move (it is append-only, or lies in an
// append-only directory), the restoration runs in full and fails in its
// last step, as it does for a file that it is not told is unchanged.
TEST(RestoreComments, AnUnchangedFileThatCannotMoveIsRestoredInFull) {
    struct outcome {
        restore_result result;
        std::string said;
        std::vector<std::string> files;
        std::string tagged, temp;
    };
    auto run = [](bool whole_dir, bool unchanged, bool* allowed) {
        kt::temp_dir dir;
        dir.write("src.txt", kt::unicode_file("s1 w1 a\tK \n"));
        dir.write("tag.txt", kt::unicode_file("s1 w1 a\tK NN\n"));
        int fd = ::open(dir.file("tag.txt").c_str(), O_RDONLY);
        int flags = 0, on = FS_APPEND_FL;
        bool file_set = !whole_dir && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        ::ioctl(fd, FS_IOC_SETFLAGS, &on) == 0;
        outcome o{};
        {
            kt::append_only_dir fixed(whole_dir ? dir.path() : "/nonexistent");
            *allowed = whole_dir ? fixed.ok() : file_set;
            if (*allowed) {
                ct::in_dir here(dir);
                testing::internal::CaptureStdout();
                testing::internal::CaptureStderr();
                o.result = restore_comments("src.txt", "tag.txt", unchanged);
                o.said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
                o.said = kt::masked(o.said, {restore_temp_name});
                o.files = dir.list({restore_temp_name});
                o.tagged = dir.read("tag.txt");
                auto temps = dir.temporaries(restore_temp_name);
                if (temps.size() == 1) o.temp = dir.read(temps[0]);
            }
        }
        if (file_set) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        return o;
    };
    for (bool whole_dir : {false, true}) {
        SCOPED_TRACE(whole_dir ? "directory" : "file");
        bool allowed = false;
        outcome full = run(whole_dir, false, &allowed);
        if (!allowed) GTEST_SKIP() << "no append-only attribute here";
        outcome taken = run(whole_dir, true, &allowed);
        EXPECT_EQ(full.result, restore_result::final_step_failed);
        EXPECT_EQ(taken.result, full.result);
        EXPECT_EQ(taken.said, full.said);
        EXPECT_EQ(taken.files, full.files);
        EXPECT_EQ(taken.tagged, full.tagged);
        EXPECT_EQ(taken.temp, full.temp);
        EXPECT_EQ(full.temp, kt::unicode_file("s1 w1 a\tK NN\n"));
    }
}

TEST(RestoreComments, PlainTags) {
    const struct {
        std::u16string tag;
        bool plain;
    } cases[] = {
        {u"NN", true}, {u"", true}, {u"ABCDEFGHI", true}, {u"A\nB", true}, {u"A\tB", true}, {u"A*#", true},
        {u"A B", false}, {u"A/B", false}, {u"/", false}, {u"A\rB", false}, {u"A\uFFFF", false},
    };
    for (const auto& c : cases) {
        unit tag[tag_width] = {};
        std::copy(c.tag.begin(), c.tag.end(), tag);
        EXPECT_EQ(plain_tag(tag), c.plain) << kt::to_utf8(ct::le_bytes(c.tag));
    }
    EXPECT_TRUE(plain_tags(nullptr));
}

// What the programs rely on: a record that the token reader filled, with
// tags that are plain_tag in its slots, gives a plain line (one that the
// restoration copies as it stands).
TEST(RestoreComments, RecordsOfTheReaderWithPlainTagsGivePlainLines) {
    kt::temp_dir dir;
    std::vector<token_ptr> records;
    for (const std::u16string& line : ct::lines_near_the_written_form(600)) {
        dir.write("odd.txt", "\xFF\xFE" + ct::le_bytes(line));
        for (token_ptr& t : ct::read_tokens(dir.file("odd.txt"))) records.push_back(std::move(t));
    }
    ASSERT_GT(records.size(), 500u);
    const std::u16string plain_tags[] = {u"NN", u"A\nB", u"ABCDEFGHI", u"\t", u"KA1"};
    std::mt19937 random(16);
    for (const token_ptr& t : records) {
        for (bool retagged : {false, true}) {
            token r = *t;
            if (retagged) {
                int n = static_cast<int>(random() % 4);
                for (int i = 0; i < n; ++i) {
                    const std::u16string& tag = plain_tags[random() % std::size(plain_tags)];
                    std::fill(std::begin(r.tags[i]), std::end(r.tags[i]), 0);
                    std::copy(tag.begin(), tag.end(), r.tags[i]);
                    r.probs[i] = static_cast<std::uint8_t>(random() % 256);
                }
            }
            unit line[token_line_max];
            std::string bytes = ct::le_bytes(std::u16string(line, line + format_token_line(&r, line)));
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
            std::size_t used = 0;
            EXPECT_EQ(plain_line_run(b, bytes.size(), b, bytes.size(), &used), bytes.size())
                << kt::to_utf8(bytes);
        }
    }
}

TEST(RestoreComments, UnusableFiles) {
    std::string good = kt::unicode_file("s1 w1 a\tK NN\n");
    restored r = restore(kt::unicode_file_nobom("s1 w1 a\tK \n"), good);
    EXPECT_EQ(r.result, restore_result::abandoned);
    EXPECT_EQ(r.out, "Unicode file not recognised. Comment-restoration aborts.\n");
    EXPECT_EQ(r.tagged, kt::to_utf8(good));
    r = restore(good, "");
    EXPECT_EQ(r.result, restore_result::abandoned);
    EXPECT_EQ(r.out, "Unicode file not recognised. Comment-restoration aborts.\n");

    kt::temp_dir dir;
    ct::in_dir here(dir);
    testing::internal::CaptureStderr();
    EXPECT_EQ(restore_comments("missing.txt", "also-missing.txt"), restore_result::abandoned);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening missing.txt. Output may contain errors.\n");
}

}  // namespace
