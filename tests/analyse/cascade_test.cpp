// The analysis cascade stage by stage: which stage tags a token, with which
// tags and user code, and how the stages hand on a token they leave untagged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analyse/cascade.h"
#include "analyse/index.h"
#include "analyse/parameters.h"
#include "corpus/lexicon.h"
#include "corpus/sort.h"
#include "corpus/tagset.h"
#include "corpus/token.h"
#include "tests/support/records.h"

namespace {

using kt::lexicon_of;
using kt::set_ustr;

// Builds a tag set from its text form, the shape the number, formula, range and default stages
// take.
lexicon_entry* set_of(std::u16string_view text) {
    auto t = kt::ustr(text);
    return parse_tagset(t.data());
}

// Starts with the range 0x0000 to 0xFFFF and every stage pointer null, so a test switches on only
// the stages it sets; the destructor hands whatever was attached to free_parameters.
struct params_owner {
    parameters* p = new parameters{0x0000, 0xFFFF, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    ~params_owner() { free_parameters(p); }
};

// The token after the cascade: "tags | user code".
std::string analysed(const parameters* p, std::u16string_view wordform) {
    // Each token starts with the user code *KD, so a result still showing *KD was tagged by no
    // stage, while a stage that tags writes its own KA code.
    token_ptr t{new_token()};
    set_ustr(t->wordform, wordform);
    set_ustr(t->user_code, u"*KD");
    analyse_token(p, t.get());
    return kt::tags_of(*t) + " | " + kt::u8(t->user_code);
}

struct stage_case {
    const char* name;
    std::u16string wordform;
    std::string result;
};

void expect_cases(const parameters* p, const std::vector<stage_case>& cases) {
    // The case name goes with each failure, telling which of the cases broke.
    for (const auto& c : cases) EXPECT_EQ(analysed(p, c.wordform), c.result) << c.name;
}

TEST(Cascade, LexiconStages) {
    params_owner o;
    // The entry for empty has no tags, which the cascade takes as no hit, so the form is looked up
    // again in lexicon 2.
    o.p->lexicon1 = kt::packed_of(lexicon_of({{u"walk", u"VB/60 NN/40"}, {u"empty", u""}, {u"both", u"L1"}}));
    o.p->lexicon2 = kt::packed_of(lexicon_of({{u"empty", u"L2"}, {u"both", u"L2"}, {u"run", u"VB"}}));
    expect_cases(o.p, {
                          {"lexicon 1", u"walk", "VB/60 NN/40 | KA1"},
                          {"lexicon 1 lower-cased", u"Walk", "VB/60 NN/40 | KA1"},
                          {"an entry without tags goes on to lexicon 2", u"empty", "L2 | KA2"},
                          {"lexicon 1 first", u"both", "L1 | KA1"},
                          {"lexicon 2", u"Run", "VB | KA2"},
                          {"in neither, no further stage", u"sprint", " | *KD"},
                      });
}

TEST(Cascade, NumberFormulaAndRangeStages) {
    params_owner o;
    // With a range set, a form with no unit inside 0x0900..0x097F falls to OUT, while a form with
    // any unit inside is left for later stages; none are set here, hence the untagged results.
    o.p->numberset = set_of(u"NUM/90");
    o.p->formulaset = set_of(u"FRM");
    o.p->outrangeset = set_of(u"OUT");
    o.p->bottom_of_range = 0x0900;
    o.p->top_of_range = 0x097F;
    expect_cases(o.p, {
                          {"digits", u"1999", "NUM/90 | KA4"},
                          {"a decimal number", u"3,14.5", "NUM/90 | KA4"},
                          {"Devanagari digits", u"\u0967\u0968", "NUM/90 | KA4"},
                          {"a numeral and a letter", u"3a", "FRM | KA5"},
                          {"a fraction sign and a blank", u"\u00BD x", "FRM | KA5"},
                          {"a full stop alone is no number", u".", "OUT | KA6"},
                          {"Latin letters lie out of range", u"walk", "OUT | KA6"},
                          {"a Devanagari word is in range", u"\u0915\u093E", " | *KD"},
                          {"a mixed word has a unit in range", u"a\u0915", " | *KD"},
                          {"the range is inclusive below", u"\u0900", " | *KD"},
                          {"the range is inclusive above", u"\u097F", " | *KD"},
                          {"just outside it", u"\u0980", "OUT | KA6"},
                          {"an empty word form", u"", "OUT | KA6"},
                      });
    // Without a number set, numbers with "." or "," are formulas.
    std::free(o.p->numberset);
    // Cleared after the free above so that free_parameters in the destructor does not release the
    // set a second time.
    o.p->numberset = nullptr;
    expect_cases(o.p, {{"a decimal number without a number set", u"3.5", "FRM | KA5"},
                       {"digits alone are no formula", u"35", "OUT | KA6"}});
}

// With the range left at 0x0000..0xFFFF every unit lies inside it, so only forms made of blanks or
// of no units at all count as out of range.
TEST(Cascade, DefaultRangeTakesOnlyBlanksAndEmptyForms) {
    params_owner o;
    o.p->outrangeset = set_of(u"OUT");
    expect_cases(o.p, {{"blanks", u"  ", "OUT | KA6"},
                       {"empty", u"", "OUT | KA6"},
                       {"a letter", u"a", " | *KD"},
                       {"the unit FFFF", u"\uFFFF", " | *KD"}});
}

TEST(Cascade, AffixStage) {
    params_owner o;
    // Sorted longest pattern first; for unwalking both #ing and un# hit and their tags merge, X
    // adding 7 and 5 to give X/12, while bag and cat show that the lone # adds its tag only where
    // no other pattern gave any; #ING has no tags, so WALKING is tried again lower-cased.
    o.p->affixlist = sort_lexicon(lexicon_of({{u"#g", u"G"},
                                              {u"un#", u"NEG/10 X/5"},
                                              {u"#ing", u"VBG/50 X/7"},
                                              {u"#ING", u""},
                                              {u"#", u"NN/1"}}),
                                  compare_length_longest_first);
    expect_cases(o.p, {
                          {"longest suffix and longest other pattern", u"unwalking", "VBG/50 X/12 NEG/10 | KA7"},
                          {"the shorter suffix when the longer fails", u"bag", "G | KA7"},
                          {"a lone # is the fallback", u"cat", "NN/1 | KA7"},
                          {"a tagless match is no hit: the lower-cased form is tried", u"WALKING", "VBG/50 X/7 | KA7"},
                      });
}

TEST(Cascade, DefaultStage) {
    params_owner o;
    o.p->defaultset = set_of(u"NN/70 NNP/30");
    expect_cases(o.p, {{"every token reaching it", u"xyz", "NN/70 NNP/30 | KA9"}});
    std::free(o.p->defaultset);
    // An empty default set still counts as the default stage's answer: the code becomes KA9 though
    // no tag is added.
    o.p->defaultset = set_of(u"");
    expect_cases(o.p, {{"an empty default set", u"xyz", " | KA9"}});
}

TEST(Cascade, StagesAreTriedInOrder) {
    params_owner o;
    o.p->lexicon2 = kt::packed_of(lexicon_of({{u"42", u"CD"}}));
    o.p->numberset = set_of(u"NUM");
    o.p->formulaset = set_of(u"FRM");
    o.p->outrangeset = set_of(u"OUT");
    // Only the capitals A..Z lie in range, so cats, holding none, stops at the range stage, while
    // Cats and Dog go on; Dog has no s ending and reaches the default.
    o.p->bottom_of_range = 0x0041;
    o.p->top_of_range = 0x005A;  // capitals in range
    // A single pattern, so the list is used without sorting.
    o.p->affixlist = lexicon_of({{u"#s", u"NNS"}});
    o.p->defaultset = set_of(u"DEF");
    expect_cases(o.p, {{"lexicon before number", u"42", "CD | KA2"},
                       {"number", u"43", "NUM | KA4"},
                       {"formula before range", u"4x", "FRM | KA5"},
                       {"range before affixes", u"cats", "OUT | KA6"},
                       {"affixes", u"Cats", "NNS | KA7"},
                       {"default last", u"Dog", "DEF | KA9"}});
}

}  // namespace

namespace {

// Random units from a small set that holds the two wildcards.
std::u16string random_units(std::mt19937& rng, int max_length) {
    // Units are drawn with rng() % 5 from the first five elements; the sixth is the terminating
    // zero and is never picked.
    static const char16_t pool[] = u"ab#*c";
    std::u16string s;
    // Lengths run from 0 to max_length inclusive.
    int length = static_cast<int>(rng() % (max_length + 1));
    for (int k = 0; k < length; ++k) s += pool[rng() % 5];
    return s;
}

}  // namespace

TEST(AffixIndex, MergesWhatTheWalkOfTheListMerges) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<std::u16string, std::u16string>> lines;
        int n = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            std::u16string pattern = random_units(rng, 4);
            // Empty patterns always get a leading #, and the others do so at random, about one
            // time in two.
            if (pattern.empty() || rng() % 2) pattern = std::u16string(u"#") + pattern;
            // Tags that overlap, so that the order of the merges shows.
            std::string tags = "T";
            // For k = 4 the line's tags are T1/4 U4: every third line shares a T tag, each with
            // its own weight.
            tags += std::to_string(k % 3);
            tags += "/";
            tags += std::to_string(k);
            tags += " U";
            tags += std::to_string(k);
            lines.emplace_back(pattern, kt::u16_of(tags));
        }
        lexicon_ptr list(kt::lexicon_of(lines));
        affix_index index(list.get());
        for (int q = 0; q < 50; ++q) {
            std::u16string form = random_units(rng, 5);
            // Two queries in three have their wildcard units removed; the rest may keep # or * in
            // the form itself.
            if (q % 3 != 0) std::erase_if(form, [](char16_t u) { return u == u'#' || u == u'*'; });
            token_ptr walked{new_token()}, indexed{new_token()};
            auto w = kt::ustr(form);
            // The same form goes through a walk of the whole list and through the index built from
            // it, and both tokens must end with identical tags.
            apply_affixes(list.get(), walked.get(), w.data());
            index.apply(indexed.get(), w.data());
            ASSERT_EQ(kt::tags_of(*indexed), kt::tags_of(*walked)) << "round " << round << " form " << kt::u8(form);
        }
    }
}

TEST(AffixIndex, NoAffixlist) {
    // An index built on no list adds no tags at all.
    affix_index index(nullptr);
    token_ptr t{new_token()};
    auto w = kt::ustr(u"walks");
    index.apply(t.get(), w.data());
    EXPECT_EQ(kt::tags_of(*t), "");
}
