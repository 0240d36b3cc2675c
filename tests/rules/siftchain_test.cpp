// kelsift's compact chain read from a file: the same records and the same
// written file as a token chain loaded from it, for plain lines whose user
// code and tags repeat after other forms and in other sentences, and for lines
// that are not plain (over-long fields, 26 tags, probabilities written oddly,
// empty slots, comment lines), and for plain lines of more than 255 units.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "rules/apply.h"
#include "rules/rule.h"
#include "rules/siftchain.h"
#include "rules/tokenchain.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "tests/text/in_child.h"

namespace {

std::string token_file(std::mt19937& rng, int lines) {
    const char* const forms[] = {"the", "dog", "barks", "", "a b"};
    const char* const tails[] = {"KA1 DT/99 NNP", "KA1 NN/99",  "KA1 DT/99 NNP",    "R01 NN VB/40",
                                 "*KD NULL",      "KA1 ",       "KA1 NN/099",       "KA1 NN  VB",
                                 " NN",           "KA1 NN/7 X", "KA1 ABCDEFGHIJK", "KA1 DT/99 NNP"};
    std::string tags26 = "KA1", long25 = "KA1";
    for (int i = 0; i < 26; ++i) tags26 += " T" + std::to_string(i);
    for (int i = 0; i < 25; ++i) long25 += " ABCDEFGH" + std::to_string(i % 10) + "/255";
    std::string text = "\xEF\xBB\xBF/ heading\n";
    int sentence = 1;
    for (int i = 0; i < lines; ++i) {
        if (rng() % 5 == 0) ++sentence;
        if (rng() % 9 == 0) text += "/ comment\n";
        std::string form = rng() % 7 == 0 ? std::string(120, 'x') : forms[rng() % 5];
        std::string tail = rng() % 13 == 0 ? tags26 : rng() % 11 == 0 ? long25 : tails[rng() % 12];
        text += "s" + std::to_string(sentence) + " w" + std::to_string(1 + rng() % 12) + " " + form + "\t" + tail +
                "\n";
    }
    return text;
}

// A file of these token lines, loaded into a chain and saved, comes back
// byte for byte.
void expect_written_back(const std::string& text) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(text));
    sift_chain compact;
    ASSERT_TRUE(load_sift_chain(dir.file("in.txt").c_str(), compact));
    ASSERT_EQ(save_sift_chain(compact, dir.file("out.txt").c_str()), 0);
    EXPECT_EQ(dir.read("out.txt"), dir.read("in.txt"));
}

TEST(SiftChain, LoadsTheRecordsAndWritesTheFileOfATokenChain) {
    std::mt19937 rng(5);
    kt::temp_dir dir;
    for (int round = 0; round < 40; ++round) {
        dir.write("in.txt", kt::unicode_file(token_file(rng, 1 + static_cast<int>(rng() % 80))));
        std::string in = dir.file("in.txt");
        tokenlinks_ptr plain(load_tokenlinks(in.c_str()));
        sift_chain compact;
        ASSERT_TRUE(load_sift_chain(in.c_str(), compact));
        std::size_t i = 0;
        for (const tokenlink* l = plain.get(); l; l = l->next, ++i) {
            ASSERT_LT(i, compact.size());
            token t{};
            compact.fill(i, t);
            ASSERT_EQ(std::memcmp(&t, l->token, sizeof t), 0) << "round " << round << " token " << i;
        }
        ASSERT_EQ(i, compact.size());
        ASSERT_EQ(save_sift_chain(compact, dir.file("compact.txt").c_str()), 0);
        ASSERT_EQ(save_tokenlinks(plain.get(), dir.file("plain.txt").c_str()), 0);
        ASSERT_EQ(dir.read("compact.txt"), dir.read("plain.txt")) << "round " << round;
    }
}

// So many distinct user codes and tag lists that the reader and the writer
// stop keeping them part way through the file, and so many distinct word
// forms, the empty one among them, that their pool keeps the recent ones
// apart: every line still comes back as it was.
TEST(SiftChain, FilesOfManyDistinctTagListsReadAndWriteWhole) {
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        std::string n = std::to_string(i);
        text += "s" + std::to_string(1 + i / 20) + " w" + std::to_string(i % 20) + " " + (i % 7 ? "form" + std::to_string(i % 20000) : "") +
                "\tK" + std::to_string(i % 97) + " A" + n + " B" + n + "/5 C" + n + "\n";
    }
    expect_written_back(text);
}

// The writer copies each field in pieces of a few units at once: a line
// comes back whole for every length of sentence number, word number, word
// form and user code up to their widths (a word form past two pieces of
// eight units).
TEST(SiftChain, FieldsOfEveryShortLengthWriteWhole) {
    struct lengths {
        int sentence, word, form, code;
    };
    const lengths cases[] = {{1, 1, 1, 0}, {2, 2, 2, 1}, {3, 3, 3, 2}, {4, 4, 4, 3}, {5, 5, 5, 0},
                             {6, 6, 6, 1}, {7, 7, 7, 2}, {1, 2, 8, 3}, {2, 1, 9, 1}, {3, 7, 15, 3},
                             {7, 3, 16, 0}, {4, 5, 17, 2}, {5, 4, 24, 3}, {6, 1, 25, 1}, {1, 6, 99, 3}};
    std::string text;
    int at = 0;
    for (const lengths& l : cases) {
        // Each field's units differ, so that a unit copied to a wrong place shows.
        auto field = [&at](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += static_cast<char>('a' + (at + i) % 26);
            at += n;
            return s;
        };
        std::string sentence = field(l.sentence), word = field(l.word), form = field(l.form);
        text += "s" + sentence + " w" + word + " " + form + "\t" + field(l.code) + " NN/5 " + field(9) + "\n";
    }
    expect_written_back(text);
}

// More distinct word numbers than the writer keeps put together, of every
// length up to the width, each met again after others: the kept ones and the
// ones put together every time come back alike.
TEST(SiftChain, FilesOfManyDistinctWordNumbersWriteWhole) {
    std::string text;
    for (int i = 0; i < 140000; ++i) {
        int number = i < 70000 ? i : 139999 - i;
        text += "s" + std::to_string(1 + i / 3) + " w" + std::to_string(number % 3 ? number * 137 : number) + " f" +
                std::to_string(i % 5) + "\tK NN/5\n";
    }
    expect_written_back(text);
}

// A save that fails partway, at a limit on the size of a file met at the
// first, a later or the last write-out, gives what a token chain's save gives:
// the same bytes on disk, messages and status.
TEST(SiftChain, AFailedSaveLeavesWhatATokenChainsSaveLeaves) {
    kt::temp_dir dir;
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "s" + std::to_string(i / 20 + 1) + " w" + std::to_string(i % 20 + 1) + " form" +
                std::to_string(i % 50) + "\tKA" + std::to_string(i % 7) + " NN/" + std::to_string(1 + i % 255) +
                " VB\n";
    dir.write("in.txt", kt::unicode_file(text));
    std::string in = dir.file("in.txt");
    std::size_t whole = dir.read("in.txt").size();
    ASSERT_GT(whole, std::size_t{3} << 16);
    tokenlinks_ptr plain(load_tokenlinks(in.c_str()));
    sift_chain compact;
    ASSERT_TRUE(load_sift_chain(in.c_str(), compact));
    // Both write the same name, so that the messages that name it match.
    auto save_within = [&](rlim_t limit, bool sift) {
        kt::child_result r = kt::in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit size_limit = {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return 99;
            std::string out = dir.file("out.txt");
            return sift ? save_sift_chain(compact, out.c_str()) : save_tokenlinks(plain.get(), out.c_str());
        });
        return std::pair{r, dir.read("out.txt")};
    };
    for (rlim_t limit : {rlim_t{1001}, rlim_t{100000}, rlim_t{whole - 10}, rlim_t{whole}}) {
        SCOPED_TRACE(limit);
        auto [plain_run, plain_held] = save_within(limit, false);
        auto [sift_run, sift_held] = save_within(limit, true);
        EXPECT_EQ(sift_run.value, limit < whole ? 1 : 0);
        EXPECT_EQ(sift_run.value, plain_run.value);
        EXPECT_EQ(sift_run.out, plain_run.out);
        EXPECT_EQ(sift_run.err, plain_run.err);
        EXPECT_EQ(sift_held, plain_held);
        EXPECT_EQ(sift_held, dir.read("in.txt").substr(0, limit));
    }
}

// The rules of rules.txt in dir, one pass in the given mode over in.txt
// read into a compact chain and into a token chain: both write the same file.
void expect_pass_as_token_chain(const kt::temp_dir& dir, apply_mode mode) {
    rulelist_ptr rules(load_rulelist(dir.file("rules.txt").c_str()));
    ASSERT_TRUE(rules);
    std::string in = dir.file("in.txt");
    tokenlinks_ptr plain(load_tokenlinks(in.c_str()));
    sift_chain compact;
    ASSERT_TRUE(load_sift_chain(in.c_str(), compact));
    appy_rules_text(rules.get(), plain.get(), mode, 'R');
    run_sift_passes(rules.get(), compact, 1, mode, 'R');
    ASSERT_EQ(save_sift_chain(compact, dir.file("compact.txt").c_str()), 0);
    ASSERT_EQ(save_tokenlinks(plain.get(), dir.file("plain.txt").c_str()), 0);
    EXPECT_EQ(dir.read("compact.txt"), dir.read("plain.txt"));
}

// Rules that change some tokens and leave others, over a file of lines that
// are plain and lines that are not, comment lines between them, and more
// bytes than the writer reads again from the file at once: the lines no rule
// touched come back as their very bytes, the touched ones with new tails,
// and the whole file as a token chain's passes and save give it.
TEST(SiftChain, PassesOverAFileWriteWhatATokenChainWrites) {
    std::mt19937 rng(9);
    kt::temp_dir dir;
    dir.write("rules.txt", kt::unicode_file("c IFTHISWORDIS dog\n"
                                            "a select NN\n"
                                            "\n"
                                            "c ifprevtaginc 1 DT\n"
                                            "a delete VB\n"
                                            "\n"
                                            "c ifthistaginc NNP\n"
                                            "a assign NNP\n"));
    for (int lines : {1, 40, 30000}) {
        for (apply_mode mode : {apply_mode::by_token, apply_mode::by_rule}) {
            SCOPED_TRACE(lines);
            dir.write("in.txt", kt::unicode_file(token_file(rng, lines)));
            expect_pass_as_token_chain(dir, mode);
        }
    }
}

// Few touched lines far apart, in twos and threes, and comment lines among
// runs of untouched lines longer than the writer reads again at once: the
// runs are cut where the window ends and where a comment line lies, and the
// file comes back as a token chain's pass and save give it.
TEST(SiftChain, FewTouchedLinesAmongLongRunsWriteWhatATokenChainWrites) {
    kt::temp_dir dir;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        if (i % 12345 == 100) text += "/ a comment\n";
        bool dog = i % 9001 == 0 || i % 7919 < 3;
        text += "s" + std::to_string(i / 10 + 1) + " w" + std::to_string(i % 10 + 1) + " " +
                (dog ? std::string("dog") : "w" + std::to_string(i % 50)) + "\tKA1 NN/99 VB\n";
    }
    dir.write("in.txt", kt::unicode_file(text));
    dir.write("rules.txt", kt::unicode_file("c IFTHISWORDIS dog\na select VB\n"));
    for (apply_mode mode : {apply_mode::by_token, apply_mode::by_rule}) expect_pass_as_token_chain(dir, mode);
}

// More distinct tag lists in a file than two bytes number: the columns
// widen in the middle of a run of lines put in at once, and every token a
// rule touches is written with its own tags.
TEST(SiftChain, ManyDistinctTagListsFromAFileKeepTheirNumbers) {
    kt::temp_dir dir;
    std::string text;
    for (int i = 0; i < 70000; ++i) text += "s1 w" + std::to_string(i % 100) + " f\tK T" + std::to_string(i) + "\n";
    dir.write("in.txt", kt::unicode_file(text));
    dir.write("rules.txt", kt::unicode_file("c ifthistaginc T*\na add NN\n"));
    expect_pass_as_token_chain(dir, apply_mode::by_token);
}

// A source file cut short after it was read cannot give its lines again: the
// save fails as a write that fails does, with its messages.
TEST(SiftChain, ASourceCutShortFailsTheSave) {
    kt::temp_dir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "s1 w" + std::to_string(i) + " form\tKA1 NN VB\n";
    dir.write("in.txt", kt::unicode_file(text));
    std::string in = dir.file("in.txt");
    sift_chain compact;
    ASSERT_TRUE(load_sift_chain(in.c_str(), compact));
    ASSERT_EQ(::truncate(in.c_str(), 1000), 0);
    kt::child_result r = kt::in_child([&] { return save_sift_chain(compact, dir.file("out.txt").c_str()); });
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.out, "Error writing token/tag line to file!\n");
    EXPECT_EQ(r.err, "There was an error writing to " + dir.file("out.txt") + ". Output may contain errors.\n");
}

}  // namespace

// The pool gives each distinct string one number, kept as the table grows past
// the point where it keeps recent strings apart, and tells apart strings of 255
// units or more, whose keys do not hold their lengths: one that is the start of
// another, one the other's start, two that differ in their last unit only.
TEST(SiftChain, APoolNumbersEachDistinctStringOnce) {
    rules_detail::unit_pool pool;
    std::vector<std::u16string> strings;
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 9, 254, 255, 256, 257, 300, 301, 65534, 65535, 65536};
    for (std::size_t n : lengths) {
        strings.push_back(std::u16string(n, u'a'));
        if (n > 0) strings.push_back(std::u16string(n - 1, u'a') + u'b');
    }
    // Digits as units: enough distinct forms for several growths of the table.
    auto digits = [](int i) {
        std::u16string s;
        for (char d : std::to_string(i)) s += static_cast<char16_t>(d);
        return s;
    };
    for (int i = 0; i < 40000; ++i) strings.push_back(u"form" + digits(i));
    auto units = [](const std::u16string& s) { return reinterpret_cast<const unit*>(s.data()); };
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            ASSERT_EQ(pool.intern(units(strings[i]), strings[i].size()), i) << "round " << round << " string " << i;
            ASSERT_EQ(pool.find(units(strings[i]), strings[i].size()), i);
        }
    }
    ASSERT_EQ(pool.size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        ASSERT_EQ(pool.length(static_cast<std::uint32_t>(i)), strings[i].size());
        ASSERT_EQ(kt::u16(pool.at(static_cast<std::uint32_t>(i))), strings[i]);
    }
    std::u16string longer(302, u'a'), other = u"form" + digits(40000);
    EXPECT_EQ(pool.find(units(longer), longer.size()), rules_detail::unit_pool::none);
    EXPECT_EQ(pool.find(units(other), other.size()), rules_detail::unit_pool::none);
    EXPECT_EQ(pool.find(units(longer), 299), rules_detail::unit_pool::none);
}

// Room from the block that the small tables share: rooms in use never
// overlap, whichever order they are given back in, and room given back at
// the end is handed out again.
TEST(SiftChain, SharedRoomNeverHandsOutRoomInUse) {
    struct taken {
        unsigned char* p;
        std::size_t bytes;
        unsigned char stamp;
    };
    auto intact = [](const taken& t) {
        for (std::size_t i = 0; i < t.bytes; ++i)
            if (t.p[i] != t.stamp) return false;
        return true;
    };
    std::mt19937 rng(11);
    std::vector<taken> live;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            std::size_t bytes = 1 + rng() % 3000;
            auto* p = static_cast<unsigned char*>(rules_detail::shared_room(bytes));
            ASSERT_NE(p, nullptr);
            auto stamp = static_cast<unsigned char>(step);
            std::memset(p, stamp, bytes);
            live.push_back({p, bytes, stamp});
        } else {
            // The last room taken, or any other.
            std::size_t k = rng() % 2 ? live.size() - 1 : rng() % live.size();
            ASSERT_TRUE(intact(live[k])) << "step " << step;
            ASSERT_TRUE(rules_detail::release_shared_room(live[k].p, live[k].bytes));
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    for (const taken& t : live) EXPECT_TRUE(intact(t));
    // The last room given back is the next one handed out.
    void* a = rules_detail::shared_room(100);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(rules_detail::release_shared_room(a, 100));
    void* b = rules_detail::shared_room(100);
    EXPECT_EQ(a, b);
    ASSERT_TRUE(rules_detail::release_shared_room(b, 100));
    for (const taken& t : live) EXPECT_TRUE(rules_detail::release_shared_room(t.p, t.bytes));
    int on_stack = 0;
    EXPECT_FALSE(rules_detail::release_shared_room(&on_stack, sizeof on_stack));
}

// Once the shared block has no room left, a small table takes its room from
// the heap, and the block serves again after its rooms are given back.
TEST(SiftChain, SharedRoomRunsOutIntoTheHeap) {
    const std::size_t bytes = std::size_t{900} << 10;
    std::vector<void*> rooms;
    while (void* p = rules_detail::shared_room(bytes)) {
        rooms.push_back(p);
        ASSERT_LT(rooms.size(), 1000u);
    }
    {
        rules_detail::large_vector<unsigned char> v(bytes, 7);
        v.push_back(8);  // grows past a megabyte: a block of its own
        EXPECT_EQ(v[bytes - 1], 7);
        EXPECT_EQ(v[bytes], 8);
        rules_detail::large_vector<std::uint32_t> small(1000, 5);
        EXPECT_EQ(small[999], 5u);
    }
    for (void* p : rooms) EXPECT_TRUE(rules_detail::release_shared_room(p, bytes));
    void* again = rules_detail::shared_room(bytes);
    EXPECT_NE(again, nullptr);
    if (again) {
        EXPECT_TRUE(rules_detail::release_shared_room(again, bytes));
    }
}
