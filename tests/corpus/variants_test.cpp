// Look-up with spelling variants: which forms are tried for each script, in
// which order, and what a hit does to the token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "corpus/variants.h"
#include "tests/support/records.h"

namespace {

// Makes a new token whose word form is set to the given text; every caller puts it straight into a
// token_ptr.
token* token_of(std::u16string_view wordform) {
    token* t = new_token();
    kt::set_ustr(t->wordform, wordform);
    return t;
}

// Records, in order, each form that try_spelling_variants hands to the callback. The callback
// reports a hit on the hit_at-th form, counting from 1, so the default of 99 means no case here
// ever hits.
std::vector<std::u16string> forms_tried(std::u16string_view wordform, std::size_t hit_at = 99) {
    token_ptr t{token_of(wordform)};
    std::vector<std::u16string> tried;
    int hit = try_spelling_variants(t.get(), [&](const unit* form) {
        tried.push_back(kt::u16(form));
        // With hit_at 2, the first call returns false and the second returns true, so the walk
        // must stop with exactly two forms recorded.
        return tried.size() == hit_at;
    });
    // tried.size() can reach hit_at only if the callback returned true, so a return of 1 is
    // expected exactly when a hit happened and 0 otherwise.
    EXPECT_EQ(hit, hit_at <= tried.size() ? 1 : 0);
    EXPECT_EQ(kt::u16(t->wordform), wordform) << "the token's word form is never changed";
    return tried;
}

// The first unit picks the list of forms. Latin-like text gives the word form, then its lowered
// copy even when the two are equal. Hebrew, Arabic and Devanagari-like text gives the word form,
// then the form without marks, then the form without joiners. Thai and Hangul give only the word
// form.
TEST(SpellingVariants, TriesTheFormsOfTheFirstUnitsScript) {
    struct variant_case {
        const char* name;
        std::u16string wordform;
        std::vector<std::u16string> tried;
    };
    // Duplicate forms are kept here, as in "walk" and the Oriya case. Only the script of the first
    // unit counts, so a Latin letter after Hebrew stays capital.
    const std::vector<variant_case> cases = {
        {"Latin capital", u"Walk", {u"Walk", u"walk"}},
        {"Latin already small", u"walk", {u"walk", u"walk"}},
        {"Cyrillic", u"Дом", {u"Дом", u"дом"}},
        {"Greek", u"Λόγος", {u"Λόγος", u"λόγος"}},
        {"empty word form is Latin", u"", {u"", u""}},
        {"a digit first is Latin", u"9A", {u"9A", u"9a"}},
        {"ASCII punctuation first is Latin", u"-X", {u"-X", u"-x"}},
        {"Latin then Greek: lowered whole", u"AΣ", {u"AΣ", u"aσ"}},
        {"Latin keeps its joiners", u"A\u200Db", {u"A\u200Db", u"a\u200Db"}},
        {"Hebrew points and a joiner, never both removed", u"\u05E9\u05B8\u200D\u05DC",
         {u"\u05E9\u05B8\u200D\u05DC", u"\u05E9\u200D\u05DC", u"\u05E9\u05B8\u05DC"}},
        {"Arabic vowel mark and non-joiner", u"\u0643\u064E\u200C\u062A",
         {u"\u0643\u064E\u200C\u062A", u"\u0643\u200C\u062A", u"\u0643\u064E\u062A"}},
        {"Devanagari final virama and a joiner, never both removed", u"\u0915\u200D\u0937\u094D",
         {u"\u0915\u200D\u0937\u094D", u"\u0915\u0937\u094D", u"\u0915\u200D\u0937"}},
        {"Bengali final virama", u"\u0995\u09CD", {u"\u0995\u09CD", u"\u0995\u09CD", u"\u0995"}},
        {"Oriya has no virama class", u"\u0B15\u0B4D", {u"\u0B15\u0B4D", u"\u0B15\u0B4D", u"\u0B15\u0B4D"}},
        {"Thai: the word form alone", u"\u0E01\u200D\u0E32", {u"\u0E01\u200D\u0E32"}},
        {"Hangul: the word form alone", u"\uAC00", {u"\uAC00"}},
        {"a Latin letter after a Hebrew one is not lowered", u"\u05D0A", {u"\u05D0A", u"\u05D0A", u"\u05D0A"}},
    };
    // The case name goes into the failure message, so a failing script can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(forms_tried(c.wordform), c.tried) << c.name;
}

// Unlike try_spelling_variants, a later form equal to the word form is skipped: "walk" gives one
// form, and Bengali drops its repeated second form. The callback always returns false, so 0 is
// expected.
TEST(SpellingVariants, NewVariantsPassOverTheWordFormItself) {
    const struct {
        const char* name;
        std::u16string wordform;
        std::vector<std::u16string> tried;
    } cases[] = {
        {"Latin capital", u"Walk", {u"Walk", u"walk"}},
        {"Latin already small", u"walk", {u"walk"}},
        {"empty word form", u"", {u""}},
        {"Hebrew points and a joiner", u"\u05E9\u05B8\u200D\u05DC",
         {u"\u05E9\u05B8\u200D\u05DC", u"\u05E9\u200D\u05DC", u"\u05E9\u05B8\u05DC"}},
        {"Bengali final virama, no joiner", u"\u0995\u09CD", {u"\u0995\u09CD", u"\u0995"}},
        {"Oriya", u"\u0B15\u0B4D", {u"\u0B15\u0B4D"}},
    };
    for (const auto& c : cases) {
        token_ptr t{token_of(c.wordform)};
        std::vector<std::u16string> tried;
        EXPECT_EQ(try_new_spelling_variants(t.get(),
                                            [&](const unit* form) {
                                                tried.push_back(kt::u16(form));
                                                return false;
                                            }),
                  0)
            << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
    token_ptr t{token_of(u"Walk")};
    // "Walk" gives "walk" as its second form, which starts with 'w', so the result is 1.
    EXPECT_EQ(try_new_spelling_variants(t.get(), [&](const unit* form) { return form[0] == u'w'; }), 1) << "a hit";
}

TEST(SpellingVariants, FormsMadeOnceAreAskedForAgainInAnyOrder) {
    // Several stages walk the same forms in turn: a later walk, or one that
    // starts past the forms made so far, sees the same forms.
    token_ptr t{token_of(u"\u05E9\u05B8\u200D\u05DC")};
    // Index 0 is the token's own word-form pointer, not a copy. Later indexes are made forms, and
    // an index past the last gives nullptr each time it is asked for.
    spelling_variant_forms forms(t->wordform);
    EXPECT_EQ(kt::u16(forms.form(2)), u"\u05E9\u05B8\u05DC");
    EXPECT_EQ(forms.form(3), nullptr);
    EXPECT_EQ(forms.form(3), nullptr) << "past the last, again";
    EXPECT_EQ(forms.form(0), static_cast<const unit*>(t->wordform));
    EXPECT_EQ(kt::u16(forms.form(1)), u"\u05E9\u200D\u05DC");
    EXPECT_EQ(kt::u16(forms.form(2)), u"\u05E9\u05B8\u05DC");
    token_ptr small{token_of(u"walk")};
    spelling_variant_forms one(small->wordform);
    // Duplicates are dropped here as well: the lowered "walk" equals the word form, so there is no
    // index 1.
    EXPECT_EQ(one.form(1), nullptr) << "the lowered form equals the word form";
}

TEST(SpellingVariants, StopsAtTheFirstHit) {
    // A hit on the first form means no variant is ever tried.
    EXPECT_EQ(forms_tried(u"\u05E9\u05B8\u200D\u05DC", 1), std::vector<std::u16string>{u"\u05E9\u05B8\u200D\u05DC"});
    EXPECT_EQ(forms_tried(u"\u05E9\u05B8\u200D\u05DC", 2),
              (std::vector<std::u16string>{u"\u05E9\u05B8\u200D\u05DC", u"\u05E9\u200D\u05DC"}));
}

TEST(LookupTokenWithVariants, MovesTheTagsOfTheFirstFormFound) {
    // The forms are ordered so that the Hebrew lookup finds its points-removed form (NOPTS) before
    // the others. "Run" has an entry with empty tags.
    lexicon_ptr lex{kt::lexicon_of({
        {u"walk", u"VB/60 NN/300"},
        {u"Run", u""},
        {u"run", u"VB/1"},
        {u"\u05E9\u05DC", u"BOTH/1"},
        {u"\u05E9\u200D\u05DC", u"NOPTS/1"},
        {u"\u05E9\u05B8\u05DC", u"NOJOIN/1"},
    })};
    struct lookup_case {
        std::u16string wordform;
        std::string tags;
    };
    // "WALKS" is untagged because its lowered form is not in the lexicon either, and "Walk" gets
    // the tags of "walk" through its lowered form.
    const std::vector<lookup_case> cases = {
        {u"walk", "VB/60 NN/44"},
        {u"Walk", "VB/60 NN/44"},
        {u"WALKS", ""},
        {u"Run", ""},  // found with no tags: the sequence stops, the token stays untagged
        {u"\u05E9\u05B8\u200D\u05DC", "NOPTS/1"},
        {u"\u05E9\u05B8\u05DC", "NOJOIN/1"},
        {u"sprint", ""},
    };
    for (const auto& c : cases) {
        token_ptr t{token_of(c.wordform)};
        lookup_token_with_variants(lex.get(), t.get());
        EXPECT_EQ(kt::tags_of(*t), c.tags) << "word form " << kt::u8(c.wordform);
    }
}

// EXPECT_EXIT runs the block in a child process. The process must end with exit code 1, and the
// empty pattern accepts any error output.
TEST(LookupTokenWithVariants, NullLexiconIsAFatalStop) {
    EXPECT_EXIT(
        {
            token_ptr t{token_of(u"x")};
            lookup_token_with_variants(nullptr, t.get());
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
