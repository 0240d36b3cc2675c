// The word-form index finds exactly the entry that find_entry finds.
#include <cstdio>
#include <random>
#include <string>

#include "corpus/wordform_index.h"
#include "tests/corpus/corpus_fixture.h"

namespace {

TEST(WordformIndex, SameAsFindEntry) {
    // Short forms over a small alphabet: many duplicates, case variants, and
    // forms that are prefixes of others.
    std::mt19937 rng(7);
    const char letters[] = "abAB\xC3\xA4";
    auto random_form = [&] {
        std::string s;
        int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) {
            int k = static_cast<int>(rng() % 5);
            s += k == 4 ? std::string("\xC3\xA4") : std::string(1, letters[k]);
        }
        return s;
    };
    lexicon_entry* first = nullptr;
    lexicon_entry** tail = &first;
    std::vector<std::string> forms;
    for (int i = 0; i < 3000; ++i) {
        lexicon_entry* e = new_entry();
        forms.push_back(random_form());
        ustrcpy(e->wordform, ct::us(forms.back()).data());
        *tail = e;
        tail = &e->next;
    }
    lexicon_ptr lex(first);
    wordform_index index(lex.get());
    for (int i = 0; i < 2000; ++i) forms.push_back(random_form() + (i % 2 ? "" : "zz"));
    for (const auto& f : forms) {
        SCOPED_TRACE(f);
        auto key = ct::us(f);
        EXPECT_EQ(index.find(key.data()), find_entry(key.data(), lex.get()));
    }
}

// Added one by one, growing from empty, each word form keeps the entry added
// first for it, as a scan from the head of the list in adding order finds it.
TEST(WordformIndex, AddKeepsTheFirstEntryOfEachWordForm) {
    lexicon_entry* first = nullptr;
    lexicon_entry** tail = &first;
    std::vector<std::string> forms;
    for (int i = 0; i < 5000; ++i) {
        lexicon_entry* e = new_entry();
        char form[16];
        std::snprintf(form, sizeof form, "w%d", i % 1700);
        forms.push_back(form);
        ustrcpy(e->wordform, ct::us(forms.back()).data());
        *tail = e;
        tail = &e->next;
    }
    lexicon_ptr lex(first);
    wordform_index index;
    for (lexicon_entry* e = lex.get(); e; e = e->next) {
        lexicon_entry* held = index.add(e);
        EXPECT_EQ(held, find_entry(e->wordform, lex.get()));
        EXPECT_EQ(index.find(e->wordform), held);
    }
    EXPECT_EQ(index.size(), 1700u);
    EXPECT_EQ(index.find(ct::us("w1700").data()), nullptr);
}

TEST(WordformIndex, EmptyIndexFindsNothing) {
    wordform_index none(nullptr);
    EXPECT_EQ(none.find(ct::us("a").data()), nullptr);
    EXPECT_EQ(none.find(ct::us("").data()), nullptr);
    wordform_index unset;
    EXPECT_EQ(unset.find(ct::us("a").data()), nullptr);
}

}  // namespace
