// Sorting lexicons: the order the quicksort leaves (equal entries included),
// the five comparators, relinking, and sorting large ordered lexicons.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/sort.h"
#include "tests/support/records.h"
#include "text/ustring.h"

namespace {

lexicon_entry* entry(std::u16string_view wordform, std::u16string_view tag = u"", std::u16string_view id = u"") {
    lexicon_entry* e = kt::entry_of(wordform, tag);
    kt::set_ustr(e->id, id);
    return e;
}

// Links the entries in the given order and gives the first.
lexicon_entry* link(const std::vector<lexicon_entry*>& es) {
    for (std::size_t k = 0; k + 1 < es.size(); ++k) es[k]->next = es[k + 1];
    if (!es.empty()) es.back()->next = nullptr;
    return es.empty() ? nullptr : es.front();
}

// The ids along the list, blank-separated.
std::string ids(const lexicon_entry* e) {
    std::string s;
    for (; e != nullptr; e = e->next) s += (s.empty() ? "" : " ") + kt::u8(e->id);
    return s;
}

std::string wordforms(const lexicon_entry* e) {
    std::string s;
    for (; e != nullptr; e = e->next)
        s += (s.empty() ? "" : " ") + kt::u8(e->wordform);
    return s;
}

struct sort_case {
    const char* name;
    entry_comparator cmp;
    std::vector<std::pair<std::u16string, std::u16string>> entries;  // word form, first tag; ids e1, e2, ...
    std::string order;                                               // ids after the sort
};

TEST(SortLexicon, LeavesEntriesInTheQuicksortOrder) {
    const std::vector<sort_case> cases = {
        {"all equal: the first goes to the end", compare_first_tag, {{u"x", u"NN"}, {u"y", u"NN"}, {u"z", u"NN"}}, "e2 e3 e1"},
        {"first tags A B A B", compare_first_tag, {{u"a", u"A"}, {u"b", u"B"}, {u"c", u"A"}, {u"d", u"B"}}, "e3 e1 e4 e2"},
        {"untagged before tagged", compare_first_tag, {{u"a", u"B"}, {u"b", u""}, {u"c", u"A"}}, "e2 e3 e1"},
        {"longest first", compare_length_longest_first, {{u"#ing", u""}, {u"#ed", u""}, {u"#ung", u""}, {u"#s", u""}}, "e3 e1 e2 e4"},
        {"shortest first", compare_length_shortest_first, {{u"#ing", u""}, {u"#ed", u""}, {u"#ung", u""}, {u"#s", u""}}, "e4 e2 e3 e1"},
        {"capitals before small letters", compare_wordform, {{u"apple", u""}, {u"Zebra", u""}}, "e2 e1"},
        {"a prefix first", compare_wordform, {{u"walker", u""}, {u"walk", u""}}, "e2 e1"},
        {"null comparator is by word form", nullptr, {{u"walker", u""}, {u"Zebra", u""}, {u"walk", u""}}, "e2 e3 e1"},
        {"units unsigned", compare_wordform, {{u"\uFF00", u""}, {u"a", u""}}, "e2 e1"},
        {"reversed word forms", compare_reverse_wordform, {{u"walked", u""}, {u"talks", u""}, {u"jumped", u""}}, "e1 e3 e2"},
        {"one entry", compare_wordform, {{u"x", u""}}, "e1"},
    };
    for (const auto& c : cases) {
        std::vector<lexicon_entry*> es;
        for (std::size_t k = 0; k < c.entries.size(); ++k)
            es.push_back(entry(c.entries[k].first, c.entries[k].second, u"e" + std::u16string(1, char16_t(u'1' + k))));
        lexicon_entry* sorted = sort_lexicon(link(es), c.cmp);
        EXPECT_EQ(ids(sorted), c.order) << c.name;
        free_lexicon(sorted);
    }
}

TEST(SortLexicon, AffixesLongestFirstKeepTheirTexts) {
    lexicon_entry* sorted = sort_lexicon(link({entry(u"#ing"), entry(u"#ed"), entry(u"#ung"), entry(u"#s")}),
                                         compare_length_longest_first);
    EXPECT_EQ(wordforms(sorted), "#ung #ing #ed #s");
    free_lexicon(sorted);
    sorted = sort_lexicon(link({entry(u"walked"), entry(u"talks"), entry(u"jumped")}), compare_reverse_wordform);
    EXPECT_EQ(wordforms(sorted), "walked jumped talks");
    free_lexicon(sorted);
}

TEST(SortLexicon, NullLexiconGivesNull) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sort_lexicon(nullptr, compare_wordform), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SortLexicon, RelinksWithoutChangingTheRecords) {
    lexicon_entry* b = entry(u"b", u"NN", u"000001");
    lexicon_entry* a = entry(u"a", u"VB", u"000002");
    b->counts[0] = 7;
    lexicon_entry* sorted = sort_lexicon(link({b, a}), nullptr);
    ASSERT_EQ(sorted, a);
    ASSERT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(ids(sorted), "000002 000001") << "ids are not renumbered";
    EXPECT_EQ(b->counts[0], 7u);
    EXPECT_EQ(kt::u16(b->tags[0]), u"NN");
    free_lexicon(sorted);
}

TEST(Comparators, GiveThreeWayResults) {
    struct cmp_case {
        entry_comparator cmp;
        std::u16string a_form, a_tag, b_form, b_tag;
        int result;
    };
    const std::vector<cmp_case> cases = {
        {compare_wordform, u"ab", u"", u"abc", u"", -1},
        {compare_wordform, u"abc", u"", u"ab", u"", 1},
        {compare_wordform, u"a", u"", u"B", u"", 1},
        {compare_wordform, u"", u"", u"", u"", 0},
        {compare_reverse_wordform, u"walked", u"", u"jumped", u"", -1},  // deklaw / depmuj
        {compare_reverse_wordform, u"ab", u"", u"cb", u"", -1},          // ba / bc
        {compare_reverse_wordform, u"b", u"", u"ab", u"", -1},           // b / ba
        {compare_reverse_wordform, u"abc", u"", u"abc", u"", 0},
        {compare_first_tag, u"x", u"", u"y", u"A", -1},
        {compare_first_tag, u"x", u"NNS", u"y", u"NN", 1},
        {compare_first_tag, u"x", u"NN", u"y", u"NN", 0},
        {compare_length_longest_first, u"abc", u"", u"ab", u"", -1},
        {compare_length_longest_first, u"ab", u"", u"xy", u"", 0},
        {compare_length_longest_first, u"a", u"", u"ab", u"", 1},
        {compare_length_shortest_first, u"abc", u"", u"ab", u"", 1},
        {compare_length_shortest_first, u"ab", u"", u"xy", u"", 0},
        {compare_length_shortest_first, u"a", u"", u"ab", u"", -1},
    };
    for (const auto& c : cases) {
        lexicon_entry* a = entry(c.a_form, c.a_tag);
        lexicon_entry* b = entry(c.b_form, c.b_tag);
        EXPECT_EQ(c.cmp(a, b), c.result) << std::string(c.a_form.begin(), c.a_form.end())
                                         << " / " << std::string(c.b_form.begin(), c.b_form.end());
        std::free(a);
        std::free(b);
    }
}

// The partitioning exactly as described, one nested call per side: the
// reference the sort must agree with on every input.
void reference_quicksort(std::vector<lexicon_entry*>& a, long lo, long hi, entry_comparator cmp) {
    if (lo >= hi) return;
    lexicon_entry* pivot = a[lo];
    long i = lo, j = hi;
    while (i < j) {
        while (cmp(a[i], pivot) != 1 && i != hi) ++i;
        while (cmp(a[j], pivot) == 1) --j;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::swap(a[lo], a[j]);
    reference_quicksort(a, lo, j - 1, cmp);
    reference_quicksort(a, j + 1, hi, cmp);
}

// Sorts the entries with sort_lexicon and tells whether the order is the
// reference's; the entries are released.
bool sorts_as_the_reference(std::vector<lexicon_entry*> es, entry_comparator cmp) {
    const long n = static_cast<long>(es.size());
    std::vector<lexicon_entry*> expected = es;
    reference_quicksort(expected, 0, n - 1, cmp);
    lexicon_entry* sorted = sort_lexicon(link(es), cmp);
    long k = 0;
    bool same = true;
    for (lexicon_entry* e = sorted; e != nullptr; e = e->next, ++k)
        if (k >= n || e != expected[k]) same = false;
    free_lexicon(sorted);
    return same && k == n;
}

TEST(SortLexicon, AgreesWithThePlainPartitioningOnManyInputs) {
    std::mt19937 rng(12345);
    const entry_comparator cmps[] = {compare_wordform, compare_reverse_wordform, compare_first_tag,
                                     compare_length_longest_first, compare_length_shortest_first};
    for (int round = 0; round < 400; ++round) {
        int n = 1 + static_cast<int>(rng() % 300);
        int alphabet = 1 + static_cast<int>(rng() % 40);
        std::vector<lexicon_entry*> es;
        for (int k = 0; k < n; ++k) {
            std::u16string w;
            int len = 1 + static_cast<int>(rng() % 4);
            for (int u = 0; u < len; ++u) w += char16_t(u'a' + rng() % alphabet);
            es.push_back(entry(w, std::u16string(1, char16_t(u'A' + rng() % alphabet))));
        }
        entry_comparator cmp = cmps[round % 5];
        // Long rising runs, alone or with disorder behind them, are where the
        // sort takes its short cut; make many inputs of that shape.
        int shape = round % 4;
        if (shape != 0) {
            auto mid = es.begin() + (shape == 1 ? es.size() : es.size() * (rng() % 100) / 100);
            std::sort(es.begin(), mid, [&](lexicon_entry* x, lexicon_entry* y) { return cmp(x, y) < 0; });
        }
        EXPECT_TRUE(sorts_as_the_reference(es, cmp)) << "round " << round << ", n " << n;
    }
}

std::u16string numbered_form(int k) { return kt::u16_of(std::to_string(100000 + k)); }

// Few keys shared by many entries (the pattern lengths of an affixlist, the
// first tags of a lexicon) are where the sort skips the partitions whose
// pivot is a greatest entry of its range.
TEST(SortLexicon, AgreesWithThePlainPartitioningOnFewKeys) {
    std::mt19937 rng(4242);
    const entry_comparator cmps[] = {compare_length_longest_first, compare_length_shortest_first, compare_first_tag,
                                     compare_wordform};
    for (int round = 0; round < 24; ++round) {
        int n = 500 + static_cast<int>(rng() % 3000);
        int keys = 1 + static_cast<int>(rng() % 6);
        std::vector<lexicon_entry*> es;
        for (int k = 0; k < n; ++k) {
            // Lengths and letters of k keys; some inputs lean towards one key.
            int key = static_cast<int>(rng() % (round % 3 == 0 ? 2 * keys : keys)) % keys;
            std::u16string w(1 + key, u'a' + key);
            es.push_back(entry(w, std::u16string(1, char16_t(u'A' + key))));
        }
        entry_comparator cmp = cmps[round % 4];
        if (round % 4 == 1) std::sort(es.begin(), es.end(), [&](lexicon_entry* x, lexicon_entry* y) {
            return cmp(x, y) > 0;  // falling: every pivot a greatest entry
        });
        EXPECT_TRUE(sorts_as_the_reference(es, cmp)) << "round " << round << ", n " << n << ", keys " << keys;
    }
}

// Distinct keys in falling order, wholly or at the front of a range, and with
// one rising step: the sort reverses a range that falls throughout.
TEST(SortLexicon, AgreesWithThePlainPartitioningOnFallingInputs) {
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        int n = 2 + static_cast<int>(rng() % 2000);
        std::vector<lexicon_entry*> es;
        for (int k = 0; k < n; ++k) es.push_back(entry(numbered_form(n - k)));
        if (round % 3 == 1) std::shuffle(es.begin() + n / 2, es.end(), rng);
        if (round % 3 == 2) std::swap(es[rng() % n], es[rng() % n]);
        EXPECT_TRUE(sorts_as_the_reference(es, compare_wordform)) << "round " << round << ", n " << n;
    }
}

// Sorting in a thread with a small stack: a sort that nested one call per
// partition level would overflow it on an ordered lexicon.
struct big_sort {
    std::vector<lexicon_entry*> entries;
    entry_comparator cmp;
    lexicon_entry* result = nullptr;
};

void* run_sort(void* arg) {
    auto* job = static_cast<big_sort*>(arg);
    job->result = sort_lexicon(link(job->entries), job->cmp);
    return nullptr;
}

lexicon_entry* sort_on_small_stack(std::vector<lexicon_entry*> entries, entry_comparator cmp) {
    big_sort job{std::move(entries), cmp};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, run_sort, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return job.result;
}

std::u16string numbered(int k) { return kt::u16_of(std::to_string(1000000 + k)); }

// Long ranges of one key (a sort by first tag of a derived lexicon) and
// lexicons already sorted with equal neighbours (one entry per word form and
// tag), alone or with disorder behind them: the order must still be that of
// the plain partitioning.
TEST(SortLexicon, EqualKeysAndSortedRunsAgreeWithThePlainPartitioning) {
    std::mt19937 rng(777);
    for (int round = 0; round < 32; ++round) {
        int n = 500 + static_cast<int>(rng() % 1500);
        int kinds = 1 + round % 4;
        entry_comparator cmp = round % 2 ? compare_first_tag : compare_wordform;
        std::vector<lexicon_entry*> es;
        for (int k = 0; k < n; ++k) {
            // Skewed: the first tag is far the commonest; word forms repeat.
            int t = rng() % 10 < 6 ? 0 : static_cast<int>(rng() % kinds);
            es.push_back(entry(numbered(static_cast<int>(rng() % (n / 2 + 1))), std::u16string(1, char16_t(u'A' + t))));
        }
        int shape = (round / 2) % 4;  // random, sorted, sorted with a tail, sorted in front of a sorted half
        if (shape != 0) {
            auto mid = shape == 1 ? es.end() : es.begin() + static_cast<long>(es.size() * (50 + rng() % 50) / 100);
            std::stable_sort(es.begin(), mid, [&](lexicon_entry* x, lexicon_entry* y) { return cmp(x, y) < 0; });
            if (shape == 3)
                std::stable_sort(mid, es.end(), [&](lexicon_entry* x, lexicon_entry* y) { return cmp(x, y) < 0; });
        }
        EXPECT_TRUE(sorts_as_the_reference(es, cmp)) << "round " << round << ", n " << n;
    }
}

TEST(SortLexicon, OrderedLexiconsSortWithoutDeepNesting) {
    const int n = 100000;
    std::vector<lexicon_entry*> rising, falling;
    for (int k = 0; k < n; ++k) rising.push_back(entry(numbered(k)));
    lexicon_entry* sorted = sort_on_small_stack(rising, compare_wordform);
    int k = 0;
    bool in_order = true;
    for (lexicon_entry* e = sorted; e != nullptr; e = e->next, ++k)
        if (e != rising[k]) in_order = false;
    EXPECT_TRUE(in_order && k == n);
    free_lexicon(sorted);

    // Backwards and all equal: the plain partitioning splits off one entry
    // per level here too.
    const int m = 10000;
    for (int q = 0; q < m; ++q) falling.push_back(entry(numbered(m - q)));
    sorted = sort_on_small_stack(falling, compare_wordform);
    std::u16string prev;
    k = 0;
    in_order = true;
    for (lexicon_entry* e = sorted; e != nullptr; e = e->next, ++k) {
        if (kt::u16(e->wordform) < prev) in_order = false;
        prev = kt::u16(e->wordform);
    }
    EXPECT_TRUE(in_order && k == m);
    free_lexicon(sorted);

    std::vector<lexicon_entry*> equal;
    for (int q = 0; q < m; ++q) equal.push_back(entry(u"same"));
    sorted = sort_on_small_stack(equal, compare_wordform);
    // All equal: the first entry goes to the end and the others keep their order.
    k = 0;
    bool rotated = true;
    for (lexicon_entry* e = sorted; e != nullptr; e = e->next, ++k)
        if (e != equal[(k + 1) % m]) rotated = false;
    EXPECT_TRUE(rotated && k == m);
    free_lexicon(sorted);
}

}  // namespace
