// The 18 condition tests: what each looks at, how it steps over markup, and
// its answers for a missing neighbour or a token without tags.
#include <gtest/gtest.h>

#include <cctype>

#include "rules/conditions.h"
#include "tests/rules/fixtures.h"

namespace {

// One row of the table: the lines that rt::chain builds, the index of the token under test, the
// offset and argument passed to the test, and the answer expected, 0 or 1.
struct condition_case {
    const char* name;
    condition_test test;
    std::vector<std::string> chain;
    size_t current;
    int offset;
    const char* arg;
    int expected;
};

// On a token without tags, the "is" tests answer 1 and the "inc" tests answer 0, since no tag is
// there to break "all" or to give "some". Where the neighbour is missing, each positive test
// answers 0 and its "not" twin answers 1.
const condition_case cases[] = {
    // tag is / inc on this token
    {"is N# on NN NNS", cond_ifthistagis, {"w NN NNS"}, 0, 0, "N#", 1},
    {"is N# on NN VB", cond_ifthistagis, {"w NN VB"}, 0, 0, "N#", 0},
    {"is on no tags", cond_ifthistagis, {"w"}, 0, 0, "NN", 1},
    {"inc on no tags", cond_ifthistaginc, {"w"}, 0, 0, "NN", 0},
    {"inc N* on NN", cond_ifthistaginc, {"w NN"}, 0, 0, "N*", 1},
    {"inc N* on N", cond_ifthistaginc, {"w N"}, 0, 0, "N*", 0},
    {"inc N* on NNS", cond_ifthistaginc, {"w NNS"}, 0, 0, "N*", 0},
    {"inc second tag", cond_ifthistaginc, {"w VB/20 NN/80"}, 0, 0, "NN", 1},
    {"is distinguishes case", cond_ifthistagis, {"w NN"}, 0, 0, "nn", 0},
    {"isnot on no tags", cond_ifthistagisnot, {"w"}, 0, 0, "NN", 0},
    {"incnot on no tags", cond_ifthistagincnot, {"w"}, 0, 0, "NN", 1},
    {"isnot some tag differs", cond_ifthistagisnot, {"w NN VB"}, 0, 0, "NN", 1},
    {"isnot all match", cond_ifthistagisnot, {"w NN NN"}, 0, 0, "NN", 0},
    {"incnot one matches", cond_ifthistagincnot, {"w VB NN"}, 0, 0, "NN", 0},
    // word tests: the word form is lower-cased, the argument is taken as given
    {"word The", cond_ifthiswordis, {"The"}, 0, 0, "the", 1},
    {"word THE", cond_ifthiswordis, {"THE"}, 0, 0, "the", 1},
    {"word #ing walking", cond_ifthiswordis, {"walking"}, 0, 0, "#ing", 1},
    {"word #ing ing", cond_ifthiswordis, {"ing"}, 0, 0, "#ing", 0},
    {"word form # matches all", cond_ifthiswordis, {"#"}, 0, 0, "anything", 1},
    {"wordisnot The", cond_ifthiswordisnot, {"The"}, 0, 0, "the", 0},
    {"wordisnot cat", cond_ifthiswordisnot, {"cat"}, 0, 0, "the", 1},
    {"word Cyrillic capital", cond_ifthiswordis, {"\xD0\x94\xD0\x90"}, 0, 0, "\xD0\xB4\xD0\xB0", 1},
    // missing neighbours
    {"prevword at first", cond_ifprevwordis, {"the"}, 0, 1, "#", 0},
    {"prevwordnot at first", cond_ifprevwordisnot, {"the"}, 0, 1, "#", 1},
    {"prevtagis at first", cond_ifprevtagis, {"the"}, 0, 1, "NN", 0},
    {"prevtaginc at first", cond_ifprevtaginc, {"the"}, 0, 1, "NN", 0},
    {"prevtagisnot at first", cond_ifprevtagisnot, {"the"}, 0, 1, "NN", 1},
    {"prevtagincnot at first", cond_ifprevtagincnot, {"the"}, 0, 1, "NN", 1},
    {"nextword at last", cond_ifnextwordis, {"a", "b"}, 1, 1, "#", 0},
    {"nextwordnot at last", cond_ifnextwordisnot, {"a", "b"}, 1, 1, "#", 1},
    {"nexttagis at last", cond_ifnexttagis, {"a", "b"}, 1, 1, "#", 0},
    {"nexttaginc at last", cond_ifnexttaginc, {"a", "b"}, 1, 1, "#", 0},
    {"nexttagisnot at last", cond_ifnexttagisnot, {"a", "b"}, 1, 1, "#", 1},
    {"nexttagincnot at last", cond_ifnexttagincnot, {"a", "b"}, 1, 1, "#", 1},
    {"next 3 beyond end", cond_ifnextwordis, {"a", "b", "c"}, 0, 3, "#", 0},
    // stepping: markup passed over and not counted, untagged tokens counted
    {"prev over markup", cond_ifprevwordis, {"the DT", "<p> NULL", "dog NN"}, 2, 1, "the", 1},
    {"prev untagged counts", cond_ifprevwordis, {"the DT", "x", "dog NN"}, 2, 1, "the", 0},
    {"prev 2 over untagged", cond_ifprevwordis, {"the DT", "x", "dog NN"}, 2, 2, "the", 1},
    {"next over two markups", cond_ifnexttaginc, {"a", "<b> NULL", "<i> NULL", "c VB"}, 0, 1, "VB", 1},
    {"only markup behind", cond_ifprevwordis, {"<p> NULL", "dog"}, 1, 1, "#", 0},
    {"only markup behind, not", cond_ifprevwordisnot, {"<p> NULL", "dog"}, 1, 1, "#", 1},
    {"null in lower case counts", cond_ifprevwordis, {"the", "<p> null", "dog"}, 2, 1, "the", 0},
    {"next 12", cond_ifnextwordis,
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}, 0, 12, "m", 1},
    {"prev 2 tag", cond_ifprevtagis, {"a DT", "b JJ", "c NN"}, 2, 2, "DT", 1},
    {"prevtagisnot neighbour all match", cond_ifprevtagisnot, {"a DT", "b"}, 1, 1, "DT", 0},
    {"nexttagincnot neighbour matches", cond_ifnexttagincnot, {"a", "b VB NN"}, 0, 1, "NN", 0},
    // offset 0 or below looks at the current token
    {"nexttaginc offset 0", cond_ifnexttaginc, {"a NN", "b VB"}, 0, 0, "NN", 1},
    {"prevword offset 0", cond_ifprevwordis, {"a", "b"}, 1, 0, "b", 1},
    {"prevword offset -1", cond_ifprevwordis, {"a", "b"}, 1, -1, "b", 1},
    // the "this" tests ignore the offset
    {"this ignores offset", cond_ifthiswordis, {"a", "b"}, 1, 1, "b", 1},
};

class ConditionTable : public ::testing::TestWithParam<condition_case> {};

// The chain is built fresh for each row, so no earlier row's test can affect this one.
TEST_P(ConditionTable, Answers) {
    const condition_case& c = GetParam();
    rt::chain ch(c.chain);
    // The display is taken before the call so that the failure message shows the input as loaded,
    // and so that the check below can see whether the test wrote to the chain.
    std::string before = ch.show();
    // The converted argument is held in a local so that the pointer from data() stays valid
    // through the call.
    auto arg = rt::u(c.arg);
    // The offset is narrowed to int16_t to match the condition_test signature. The table's
    // offsets, from -1 to 12, all fit.
    EXPECT_EQ(c.test(ch.at(c.current), static_cast<std::int16_t>(c.offset), arg.data()), c.expected)
        << c.name << " on " << before;
    EXPECT_EQ(ch.show(), before) << "a test changes nothing";
}

// Each row becomes its own named test, so a failure names the row as well as its index.
INSTANTIATE_TEST_SUITE_P(All, ConditionTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<condition_case>& i) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_'. For example, "is N# on NN NNS" at
                             // index 0 becomes "is_N__on_NN_NNS_0".
                             for (char ch : std::string(i.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             // Appending the index keeps two names distinct even when they clean
                             // up to the same text.
                             return n + "_" + std::to_string(i.index);
                         });

// Every "not" test is the exact negation of its twin on every token of a chain,
// neighbours missing or not.
TEST(Conditions, NegationsAreExactTwins) {
    // Each pair holds a test and its "not" form, which share the same arguments.
    const std::pair<condition_test, condition_test> twins[] = {
        {cond_ifthiswordis, cond_ifthiswordisnot}, {cond_ifthistagis, cond_ifthistagisnot},
        {cond_ifthistaginc, cond_ifthistagincnot}, {cond_ifprevwordis, cond_ifprevwordisnot},
        {cond_ifprevtagis, cond_ifprevtagisnot},   {cond_ifprevtaginc, cond_ifprevtagincnot},
        {cond_ifnextwordis, cond_ifnextwordisnot}, {cond_ifnexttagis, cond_ifnexttagisnot},
        {cond_ifnexttaginc, cond_ifnexttagincnot},
    };
    // The chain puts markup at index 1 and an untagged token at 3, so stepping is exercised. It
    // also has a token with two tags, and first and last tokens whose neighbours are missing at
    // most offsets.
    rt::chain ch({"The DT", "<p> NULL", "dog NN VB", "x", "runs VBZ"});
    // The loops run 9 pairs × 5 tokens × 4 offsets × 5 arguments, 900 checks in all. The arguments
    // include wildcards and both a word and tags.
    for (const auto& [pos, neg] : twins)
        for (size_t i = 0; i < 5; ++i)
            for (int off = 0; off < 4; ++off)
                for (const char* arg : {"the", "DT", "N#", "#", "VB"}) {
                    // The argument is converted once and used for both calls, so both tests see
                    // the same units.
                    auto a = rt::u(arg);
                    int p = pos(ch.at(i), static_cast<std::int16_t>(off), a.data());
                    int n = neg(ch.at(i), static_cast<std::int16_t>(off), a.data());
                    // A sum of 1 fails both when the two tests hold together (2) and when neither
                    // holds (0).
                    EXPECT_EQ(p + n, 1) << "token " << i << " offset " << off << " arg " << arg;
                }
}

}  // namespace
