// The sparse lexicon index: where its nodes stand, and that its look-up gives
// exactly what the walk of the nodes and the scan of one stretch give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analyse/index.h"
#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "tests/support/records.h"
#include "text/ustring.h"

namespace {

// A lexicon of the forms in the given order, tagged T0 to T9 in turn.
lexicon_entry* lexicon_of_forms(const std::vector<std::u16string>& forms) {
    // The tag is chosen before the pair is added, so a form gets "T" plus its position modulo 10:
    // the third form gets T2, and the eleventh gets T0 again.
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    for (const auto& f : forms) lines.emplace_back(f, u"T" + std::u16string(1, char16_t(u'0' + lines.size() % 10)));
    return kt::lexicon_of(lines);
}

// Adding 10000 keeps every form the same width, so the order of k is also the order of the forms.
// For example, k = 7 gives "w10007" and k = 123 gives "w10123". The tests below rely on this when
// they expect list[k] to be numbered(k).
std::u16string numbered(int k) { return kt::u16_of("w" + std::to_string(10000 + k)); }

std::vector<std::u16string> numbered_forms(int n) {
    std::vector<std::u16string> forms;
    for (int k = n - 1; k >= 0; --k) forms.push_back(numbered(k));  // backwards: the sort has work to do
    return forms;
}

// Follows the next links from first, giving the entries in the order the build left them.
std::vector<const lexicon_entry*> list_of(const lexicon_index* index) {
    std::vector<const lexicon_entry*> v;
    for (const lexicon_entry* e = index->first; e != nullptr; e = e->next) v.push_back(e);
    return v;
}

// The look-up exactly as described: walk the nodes, then scan one stretch.
const lexicon_entry* walked(const unit* w, const lexicon_index* index) {
    // A reference look-up. Nodes are met in order: an exact match at a node is returned at once;
    // the first node greater than w becomes the end of the scan; any smaller node moves the scan's
    // start forward. With 250 entries and nodes at 100 and 200, looking up position 150 starts the
    // scan at node 100 and stops it before node 200.
    const lexicon_entry* last_smaller = nullptr;
    const lexicon_entry* stop = nullptr;
    for (const lexicon_entry* n : index->node_entries) {
        int c = ustralpha(n->wordform, w);
        if (c == 0) return n;
        if (c > 0) {
            stop = n;
            break;
        }
        last_smaller = n;
    }
    // With no node smaller than w, the scan starts at the front. Starting at last_smaller itself
    // only compares one entry already known to differ.
    const lexicon_entry* e = last_smaller != nullptr ? last_smaller : index->first;
    for (; e != nullptr && e != stop; e = e->next)
        if (ustrsame(e->wordform, w)) return e;
    return nullptr;
}

// Nodes stand at positions 100, 200 and so on, counted from 0. A lexicon of exactly 100 or 200
// entries has no entry at position 100 or 200 respectively, which is why 100 gives no node and 200
// gives only one.
TEST(LexiconIndex, PutsANodeAtEveryHundredthEntry) {
    struct node_case {
        int entries;
        std::vector<int> positions;
    };
    const std::vector<node_case> cases = {
        {1, {}}, {100, {}}, {101, {100}}, {200, {100}}, {201, {100, 200}}, {350, {100, 200, 300}},
    };
    for (const auto& c : cases) {
        // numbered_forms lists the forms backwards, so these checks also show that the build sorts
        // the entries.
        lexicon_index* index = build_lexicon_index(lexicon_of_forms(numbered_forms(c.entries)));
        auto list = list_of(index);
        ASSERT_EQ(list.size(), static_cast<std::size_t>(c.entries));
        // Strictly ascending: no two neighbours compare equal here, since every numbered form is
        // distinct.
        for (std::size_t k = 1; k < list.size(); ++k) EXPECT_LT(ustralpha(list[k - 1]->wordform, list[k]->wordform), 0);
        std::vector<int> positions;
        for (const lexicon_entry* n : index->node_entries)
            positions.push_back(static_cast<int>(std::find(list.begin(), list.end(), n) - list.begin()));
        EXPECT_EQ(positions, c.positions) << c.entries << " entries";
        free_lexicon_index(index);
    }
}

// 100 entries have no node, 101 have one node at the last entry, and 250 have two nodes with a
// stretch after the last one.
TEST(LexiconIndex, FindsAtTheBoundariesOfTheStretches) {
    for (int n : {100, 101, 250}) {
        lexicon_index* index = build_lexicon_index(lexicon_of_forms(numbered_forms(n)));
        auto list = list_of(index);
        for (int k = 0; k < n; ++k) {
            auto w = kt::ustr(numbered(k));
            EXPECT_EQ(find_entry_indexed(w.data(), index), list[k]) << n << " entries, position " << k;
        }
        // The misses fall before all entries, are a prefix of all, are longer than an entry, fall
        // between two entries, come after all, differ only in case, or are empty.
        for (std::u16string miss : {u"a", u"w", u"w100005", u"w10010x", u"x", u"W10000", u""}) {
            auto w = kt::ustr(miss);
            EXPECT_EQ(find_entry_indexed(w.data(), index), nullptr);
        }
        free_lexicon_index(index);
    }
}

// A null lexicon still gives an index that can be searched and freed.
TEST(LexiconIndex, EmptyIndexFindsNothing) {
    lexicon_index* index = build_lexicon_index(nullptr);
    auto w = kt::ustr(u"x");
    EXPECT_EQ(find_entry_indexed(w.data(), index), nullptr);
    free_lexicon_index(index);
}

TEST(LexiconIndex, AWordFormAtANodeIsTheNodesEntry) {
    // Positions 99 and 100 hold the same word form: the node at 100 is the
    // result, although a scan from the front would meet position 99 first.
    std::vector<std::u16string> forms;
    // Positions 0 to 98 hold numbered forms, which sort before "z", so the two copies of "z" land
    // at positions 99 and 100.
    for (int k = 0; k < 99; ++k) forms.push_back(numbered(k));
    forms.push_back(u"z");
    forms.push_back(u"z");
    lexicon_index* index = build_lexicon_index(lexicon_of_forms(forms));
    ASSERT_FALSE(index->node_entries.empty());
    auto w = kt::ustr(u"z");
    EXPECT_EQ(find_entry_indexed(w.data(), index), index->node_entries.front());
    // The scan from the front returns a different entry, which shows that the two "z" entries are
    // distinct objects.
    EXPECT_NE(find_entry(w.data(), index->first), index->node_entries.front());
    free_lexicon_index(index);
}

// Each round builds a lexicon of 1 to 900 forms and checks 300 look-ups against walked.
TEST(LexiconIndex, AgreesWithTheWalkOnManyLexicons) {
    std::mt19937 rng(777);
    for (int round = 0; round < 60; ++round) {
        int n = 1 + static_cast<int>(rng() % 900);
        int alphabet = 2 + static_cast<int>(rng() % 5);  // small: many duplicates
        auto random_form = [&] {
            std::u16string f;
            int len = static_cast<int>(rng() % 6);
            for (int u = 0; u < len; ++u) f += char16_t(u'a' + rng() % alphabet);
            return f;
        };
        std::vector<std::u16string> forms;
        for (int k = 0; k < n; ++k) forms.push_back(random_form());
        // Forms of length 0 are dropped, so the lexicon holds only non-empty forms, though queries
        // at odd q may still be empty.
        forms.erase(std::remove(forms.begin(), forms.end(), u""), forms.end());
        if (forms.empty()) continue;
        lexicon_index* index = build_lexicon_index(lexicon_of_forms(forms));
        for (int q = 0; q < 300; ++q) {
            // Even q asks for a form known to be in the lexicon, and odd q asks for a random form
            // that may be missing. ASSERT ends the test at the first disagreement.
            auto w = kt::ustr(q % 2 ? random_form() : forms[rng() % forms.size()]);
            ASSERT_EQ(find_entry_indexed(w.data(), index), walked(w.data(), index)) << "round " << round;
        }
        free_lexicon_index(index);
    }
}

// Each case fixes the first tag and first probability that the look-up leaves in the token. In
// each case the token's word form is left as it was given.
TEST(LookupIndexedWithVariants, MovesTheTagsOfTheFormFound) {
    lexicon_entry* lex = lexicon_of_forms({u"walk", u"Run", u"\u0915"});
    // The count of "walk" is set before the index is built. The case for "walk" then expects a
    // probability of 4.
    lex->counts[0] = 260;
    lex->next->tags[0][0] = 0;  // "Run" holds no tag
    lexicon_index* index = build_lexicon_index(lex);
    struct lookup_case {
        std::u16string wordform;
        std::u16string tag;
        int prob;
    };
    const std::vector<lookup_case> cases = {
        {u"walk", u"T0", 4}, {u"Walk", u"T0", 4}, {u"Run", u"", 0}, {u"run", u"", 0}, {u"\u0915\u094D", u"T2", 0},
    };
    for (const auto& c : cases) {
        token_ptr t{new_token()};
        kt::set_ustr(t->wordform, c.wordform);
        lookup_indexed_with_variants(index, t.get());
        EXPECT_EQ(kt::u16(t->tags[0]), c.tag);
        EXPECT_EQ(t->probs[0], c.prob);
        EXPECT_EQ(kt::u16(t->wordform), c.wordform);
    }
    free_lexicon_index(index);
}

}  // namespace

namespace {

// The tags that a look-up moves into a token: "tags" text of the token.
std::string moved(const lexicon_entry* e) {
    // A null entry leaves the fresh token untouched, so a miss compares as an untagged token.
    token_ptr t{new_token()};
    if (e != nullptr) copy_entry_tags_to_token(t.get(), e);
    return kt::tags_of(*t);
}

}  // namespace

// For every line, the packed lexicon must find the form and move the same tags as the sparse index
// built from the same lines. Since each line carries its own tag, the check also shows which one
// of several equal forms both look-ups pick.
TEST(SettleAsIndex, APackedLexiconFindsWhatTheIndexFinds) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 40; ++round) {
        int n = 1 + static_cast<int>(rng() % 700);
        int alphabet = 2 + static_cast<int>(rng() % 6);  // small: many repeated forms
        std::vector<std::pair<std::u16string, std::u16string>> lines;
        for (int k = 0; k < n; ++k) {
            // Every form starts with 'a', so its length runs from 1 to 5 units and it is never
            // empty.
            std::u16string f(1, u'a');
            int len = static_cast<int>(rng() % 5);
            for (int u = 0; u < len; ++u) f += char16_t(u'a' + rng() % alphabet);
            lines.emplace_back(f, kt::u16_of(std::to_string(k)));  // each entry its own tag
        }
        lexicon_index* index = build_lexicon_index(kt::lexicon_of(lines));
        packed_lexicon* packed = kt::packed_of(kt::lexicon_of(lines));
        settle_as_index(*packed);
        for (const auto& line : lines) {
            auto w = kt::ustr(line.first);
            // A negative result means not found. Every form here was put in, so each must be
            // found.
            long e = packed->find(w.data());
            ASSERT_GE(e, 0);
            token_ptr t{new_token()};
            packed->copy_tags_to_token(static_cast<std::uint32_t>(e), t.get());
            ASSERT_EQ(kt::tags_of(*t), moved(find_entry_indexed(w.data(), index))) << "round " << round;
        }
        delete packed;
        free_lexicon_index(index);
    }
}

TEST(LookupPackedWithVariants, TriesTheVariantsInTurn) {
    // "Run" and "run" are separate entries: one has no tags and the other is tagged NN.
    packed_lexicon* packed = kt::packed_of(kt::lexicon_of({{u"walk", u"VB/60"}, {u"Run", u""}, {u"run", u"NN"}}));
    const struct {
        std::u16string wordform;
        std::string tags;
    } cases[] = {
        {u"walk", "VB/60"},
        {u"Walk", "VB/60"},  // lower-cased
        {u"Run", ""},        // found as it stands, holding no tag
        {u"RUN", "NN"},
        {u"sprint", ""},
    };
    for (const auto& c : cases) {
        token_ptr t{new_token()};
        kt::set_ustr(t->wordform, c.wordform);
        lookup_packed_with_variants(*packed, t.get());
        EXPECT_EQ(kt::tags_of(*t), c.tags) << kt::u8(t->wordform);
    }
    delete packed;
}
