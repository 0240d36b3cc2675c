// Merging two lexicons and folding repeated word forms: the order, tags, counts
// and ids of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "corpus/merge.h"
#include "tests/corpus/corpus_fixture.h"

namespace {

using ct::u8;
using ct::us;

// A lexicon from lines "wordform\ttags" (tags as "NN1/5 VV"), ids "e1", "e2", ...
lexicon_entry* build(const std::vector<std::string>& lines, const std::string& id_prefix = "e") {
    // Entries are appended at tail, so the list keeps the order of lines.
    lexicon_entry* head = nullptr;
    lexicon_entry* tail = nullptr;
    int k = 0;
    for (const auto& line : lines) {
        // The form runs up to the first TAB; a line without a TAB is all form and has empty tags.
        std::string form = line.substr(0, line.find('\t'));
        std::string tags = line.find('\t') == std::string::npos ? "" : line.substr(line.find('\t') + 1);
        lexicon_entry* e = kt::entry_of(kt::u16(us(form).data()), kt::u16(us(tags).data()));
        // ids are the prefix plus the 1-based position, so a test can tell which entries survived,
        // as e1, e2, e4 show in TidyLexicon.
        ustrcpy(e->id, us(id_prefix + std::to_string(++k)).data());
        if (tail) tail->next = e;
        else head = e;
        tail = e;
    }
    return head;
}

// The lexicon as lines "id wordform\ttags" (counts shown when not 0).
std::vector<std::string> show(const lexicon_entry* lex) {
    std::vector<std::string> lines;
    // Each line is id, a blank, the form, a TAB, and the tags as tags_of shows them.
    for (; lex; lex = lex->next) lines.push_back(u8(lex->id) + " " + u8(lex->wordform) + "\t" + ct::tags_of(*lex));
    return lines;
}

std::string many_tags(int n, const std::string& prefix) {
    std::string s;
    // Tag i gets count i + 1, e.g. many_tags(2, "T") gives "T0/1 T1/2".
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + prefix + std::to_string(i) + "/" + std::to_string(i + 1);
    return s;
}

TEST(MergeLexicons, FoldsKnownFormsAndAppendsNewOnes) {
    struct merge_case {
        const char* what;
        std::vector<std::string> first, second, result;
    };
    const merge_case cases[] = {
        {"known form gains the missing tags, new form appended",
         {"walk\tVV NN1"},
         {"walk\tNN1 VV0", "run\tVV"},
         {"000001 walk\tVV NN1 VV0", "000002 run\tVV"}},
        {"a new form twice in the second becomes one entry at the end",
         {"walk\tVV"},
         {"run\tVV", "jog\tVV", "run\tNN1 VV"},
         {"000001 walk\tVV", "000002 run\tVV NN1", "000003 jog\tVV"}},
        {"forms differing in case stay apart",
         {"Walk\tNP1"},
         {"walk\tVV"},
         {"000001 Walk\tNP1", "000002 walk\tVV"}},
        {"repeats within the first lexicon are folded too",
         {"a\tX", "sing\tVV", "b\tY", "c\tZ", "sing\tNN1 VV", "d\tW"},
         {},
         {"000001 a\tX", "000002 sing\tVV NN1", "000003 b\tY", "000004 c\tZ", "000005 d\tW"}},
        {"a tag repeated in the second entry is added once",
         {"walk\tVV"},
         {"walk\tNN1 NN1 VV NN2"},
         {"000001 walk\tVV NN1 NN2"}},
        {"the second entry's counts are lost, the first's kept",
         {"walk\tVV/40 NN1/60"},
         {"walk\tNN1/7 VV0/9"},
         {"000001 walk\tVV/40 NN1/60 VV0"}},
        {"an entry with 25 tags gains nothing and keeps its counts",
         {"full\t" + many_tags(25, "T")},
         {"full\tNEW/3 T0/9"},
         {"000001 full\t" + many_tags(25, "T")}},
        {"an entry without tags takes the other's",
         {"bare\t"},
         {"bare\tJJ RR"},
         {"000001 bare\tJJ RR"}},
    };
    for (const auto& c : cases) {
        lexicon_entry* first = build(c.first);
        lexicon_entry* head = first;
        // The second list is built with ids s1, s2, ..., so the expected 000001 ids show that the
        // result is renumbered.
        lexicon_entry* merged = merge_lexicons(first, build(c.second, "s"));
        // The result starts at the first lexicon's head; entries with new forms are appended after
        // its entries.
        EXPECT_EQ(merged, head) << c.what;
        EXPECT_EQ(show(merged), c.result) << c.what;
        free_lexicon(merged);
    }
}

// The count already in the slot stays, while the second entry's count of 90 is not carried over.
TEST(MergeLexicons, AnAddedTagKeepsTheCountOfItsSlot) {
    // Slot 1 is empty but holds a count from before: the added tag carries it.
    lexicon_entry* first = build({"walk\tVV/50"});
    first->counts[1] = 7;
    lexicon_entry* merged = merge_lexicons(first, build({"walk\tNN1/90"}, "s"));
    EXPECT_EQ(show(merged), std::vector<std::string>{"000001 walk\tVV/50 NN1/7"});
    free_lexicon(merged);
}

TEST(MergeLexicons, ANullSecondStillTidiesAndNumbers) {
    // Even with nothing to merge, the repeat of x is folded and ids are assigned.
    lexicon_entry* merged = merge_lexicons(build({"x\tA", "y\tB", "x\tC"}), nullptr);
    EXPECT_EQ(show(merged), (std::vector<std::string>{"000001 x\tA C", "000002 y\tB"}));
    free_lexicon(merged);
}

TEST(TidyLexicon, LeavesALexiconWithoutRepeatsAsItWas) {
    // The ids built here already read 000001 to 000003, and "a" and "A" differ only in case, so no
    // entry is folded.
    lexicon_entry* lex = build({"a\tX/3", "b\tY", "A\tZ"}, "00000");
    lexicon_entry* head = lex;
    EXPECT_EQ(tidy_lexicon(lex), head);
    EXPECT_EQ(show(lex), (std::vector<std::string>{"000001 a\tX/3", "000002 b\tY", "000003 A\tZ"}));
    free_lexicon(lex);
}

TEST(TidyLexicon, FoldsLaterEntriesIntoTheFirstAndKeepsIds) {
    lexicon_entry* lex = build({"a\tX", "b\tY", "a\tZ X", "c\tQ", "a\tW", "b\tY V"});
    tidy_lexicon(lex);
    // The later "a" and "b" entries are removed, and the survivors keep their ids e1, e2 and e4
    // without renumbering; X and Y are not added twice.
    EXPECT_EQ(show(lex), (std::vector<std::string>{"e1 a\tX Z W", "e2 b\tY V", "e4 c\tQ"}));
    free_lexicon(lex);
}

// The standard output of a call that ends the process, and its exit status.
struct stopped {
    int status;
    std::string out;
};
// Runs body in a forked child whose standard output goes to a file. A body that returns gives
// status 99, and a child that does not exit normally gives -1.
template <class F>
stopped run_stop(F body) {
    kt::temp_dir dir;
    std::string out = dir.file("out");
    // Flushing first keeps the parent's buffered output from being written a second time by the
    // child.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        body();
        std::fflush(stdout);
        ::_exit(99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out")};
}

TEST(MergeLexicons, NullLexiconsAreFatalStops) {
    auto tidy = run_stop([] { tidy_lexicon(nullptr); });
    EXPECT_EQ(tidy.status, 1);
    EXPECT_EQ(tidy.out, "Error! tidy_lexicon fed a NULL lexicon. Program aborts.\n");
    for (bool empty_second : {true, false}) {
        // With a null first lexicon, every second lexicon, null or not, stops through find_entry's
        // message with status 1.
        auto merge = run_stop([&] { merge_lexicons(nullptr, empty_second ? nullptr : build({"x\tA"})); });
        EXPECT_EQ(merge.status, 1);
        EXPECT_EQ(merge.out, "find_entry was fed a null pointer, aborting program\n");
    }
}

TEST(MergeLexicons, ManyFormsMergeAsTheScanWould) {
    // Large lexicons with repeats on both sides: the result must be exactly that
    // of looking each form up from the head of the list.
    std::vector<std::string> a, b;
    // 3000 entries over 2000 forms, so w0 to w999 appear twice in a, with tags A0 to A6.
    for (int i = 0; i < 3000; ++i) a.push_back("w" + std::to_string(i % 2000) + "\tA" + std::to_string(i % 7));
    // 7 and 4000 share no factor, so the 3000 forms of b are all distinct; those below w2000 meet
    // forms of a.
    for (int i = 0; i < 3000; ++i) b.push_back("w" + std::to_string((i * 7) % 4000) + "\tB" + std::to_string(i % 5));
    std::vector<std::string> expected;
    {
        // The plain algorithm on the same input: scans from the head of the list.
        using entry_t = std::pair<std::string, std::vector<std::string>>;
        // A tag is added only when absent and while fewer than 25 are held, as in merge_lexicons.
        auto fold = [](std::vector<std::string>& into, const std::vector<std::string>& tags) {
            for (auto& tag : tags) {
                bool there = false;
                for (auto& t : into) there = there || t == tag;
                if (!there && into.size() < 25) into.push_back(tag);
            }
        };
        // Each line here carries a single tag, so the tag text is kept as one element.
        auto split = [](const std::string& l) {
            return entry_t{l.substr(0, l.find('\t')), {l.substr(l.find('\t') + 1)}};
        };
        std::vector<entry_t> list, added;
        for (auto& l : a) list.push_back(split(l));
        // A form already in the list folds its tag into the first match; any other form waits to
        // be appended at the end.
        for (auto& l : b) {
            entry_t e = split(l);
            auto f = std::find_if(list.begin(), list.end(), [&](auto& x) { return x.first == e.first; });
            if (f != list.end()) fold(f->second, e.second);
            else added.push_back(e);
        }
        list.insert(list.end(), added.begin(), added.end());
        std::vector<entry_t> r;
        // Then the whole list is folded again, so each form keeps only its first position.
        for (auto& e : list) {
            auto f = std::find_if(r.begin(), r.end(), [&](auto& x) { return x.first == e.first; });
            if (f != r.end()) fold(f->second, e.second);
            else r.push_back(e);
        }
        char id[32];
        for (std::size_t i = 0; i < r.size(); ++i) {
            // ids are assigned in final order from 000001, padded to six digits.
            std::snprintf(id, sizeof id, "%06zu", i + 1);
            std::string tags;
            for (auto& t : r[i].second) tags += (tags.empty() ? "" : " ") + t;
            expected.push_back(std::string(id) + " " + r[i].first + "\t" + tags);
        }
    }
    lexicon_entry* merged = merge_lexicons(build(a), build(b));
    EXPECT_EQ(show(merged), expected);
    free_lexicon(merged);
}

}  // namespace
