// The five actions on a token's tag slots, probabilities moving with their tags.
#include <gtest/gtest.h>

#include "rules/actions.h"
#include "tests/rules/fixtures.h"

namespace {

struct action_case {
    rule_action action;
    const char* tags_before;
    const char* arg;
    const char* tags_after;
};

std::string many_tags(int n, const char* pattern) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += pattern + std::to_string(i);
    }
    return s;
}

const action_case cases[] = {
    {act_assign, "VB/60 NN/40", "NN", "NN"},
    {act_assign, "", "NN", "NN"},
    {act_assign, "NN/70", "NN", "NN"},
    {act_add, "NN", "NN", "NN"},
    {act_add, "nn", "NN", "nn NN"},
    {act_add, "VB/30", "N*", "VB/30 N*"},
    {act_add, "", "JJ", "JJ"},
    {act_select, "NN", "N*", "NN"},
    {act_select, "VB/10 NN/60 NNS/30", "N*", "NN/60"},
    {act_select, "VB NN", "JJ", "VB NN"},
    {act_select, "VB/10 NN/60", "VB", "VB/10"},
    {act_select, "VB/10 NN/60 NP/5", "N#", "NN/60"},
    {act_delete, "NN VB", "NN", "VB"},
    {act_delete, "NN", "NN", "NN"},
    {act_delete, "NN NNS NP", "N#", "NP"},
    {act_delete, "NN NNS NP", "N*", "NNS"},
    {act_delete, "VB NN NN", "NN", "VB"},
    {act_delete, "VB/20 NN/50 JJ/30", "VB", "NN/50 JJ/30"},
    {act_delete, "VB JJ", "NN", "VB JJ"},
    {act_delete, "", "NN", ""},
    {act_deletenot, "VB NN JJ", "NN", "NN"},
    {act_deletenot, "VB JJ", "NN", "JJ"},
    {act_deletenot, "VB/20 NN/50 JJ/30", "NN", "NN/50"},
    {act_deletenot, "NN", "VB", "NN"},
};

class ActionTable : public ::testing::TestWithParam<action_case> {};

TEST_P(ActionTable, ChangesTheTags) {
    const action_case& c = GetParam();
    token* t = rt::make_token(std::string("w ") + c.tags_before);
    auto arg = rt::u(c.arg);
    c.action(t, arg.data());
    EXPECT_EQ(rt::tags_of(t), c.tags_after) << c.tags_before << " with " << c.arg;
    EXPECT_EQ(rt::narrow(t->wordform), "w");
    EXPECT_EQ(rt::narrow(t->user_code), "***") << "only the tags change";
    std::free(t);
}

INSTANTIATE_TEST_SUITE_P(All, ActionTable, ::testing::ValuesIn(cases));

TEST(Actions, AddLeavesAFullTokenAsItIs) {
    std::string tags = many_tags(25, "T");
    token* t = rt::make_token("w " + tags);
    auto arg = rt::u("NN");
    act_add(t, arg.data());
    EXPECT_EQ(rt::tags_of(t), tags);
    std::free(t);
}

TEST(Actions, AddKeepsTheProbabilityOfTheSlot) {
    token* t = rt::make_token("w VB");
    t->probs[1] = 40;  // left over in an empty slot
    auto arg = rt::u("NN");
    act_add(t, arg.data());
    EXPECT_EQ(rt::tags_of(t), "VB NN/40");
    std::free(t);
}

TEST(Actions, AssignClearsEveryProbability) {
    token* t = rt::make_token("w VB/60 NN/40");
    auto arg = rt::u("JJ");
    act_assign(t, arg.data());
    for (int s = 0; s < tag_slots; ++s) EXPECT_EQ(t->probs[s], 0) << s;
    for (int s = 1; s < tag_slots; ++s) EXPECT_EQ(t->tags[s][0], 0) << s;
    std::free(t);
}

TEST(Actions, SelectEmptiesTheOtherSlots) {
    token* t = rt::make_token("w VB/10 NN/60 NNS/30");
    auto arg = rt::u("NN");
    act_select(t, arg.data());
    EXPECT_EQ(rt::narrow(t->tags[0]), "NN");
    for (int s = 1; s < tag_slots; ++s) {
        EXPECT_EQ(t->tags[s][0], 0) << s;
        EXPECT_EQ(t->probs[s], 0) << s;
    }
    std::free(t);
}

// A full token: the freed slots at the end are empty with probability 0, and
// no tag is duplicated by the closing up.
TEST(Actions, DeleteOnAFullToken) {
    std::string tags;
    for (int i = 0; i < 25; ++i) {
        if (i) tags += ' ';
        tags += (i % 2 ? "NN" : "V") + std::to_string(i) + "/" + std::to_string(i + 1);
    }
    token* t = rt::make_token("w " + tags);
    auto arg = rt::u("N#");
    act_delete(t, arg.data());
    std::string want;
    for (int i = 0; i < 25; i += 2) {
        if (i) want += ' ';
        want += "V" + std::to_string(i) + "/" + std::to_string(i + 1);
    }
    EXPECT_EQ(rt::tags_of(t), want);
    for (int s = 13; s < tag_slots; ++s) {
        EXPECT_EQ(t->tags[s][0], 0) << s;
        EXPECT_EQ(t->probs[s], 0) << s;
    }
    std::free(t);
}

TEST(Actions, DeleteEverythingOnAFullTokenLeavesTheLast) {
    token* t = rt::make_token("w " + many_tags(25, "T"));
    auto arg = rt::u("#");
    act_delete(t, arg.data());
    EXPECT_EQ(rt::tags_of(t), "T24");
    for (int s = 1; s < tag_slots; ++s) EXPECT_EQ(t->tags[s][0], 0) << s;
    std::free(t);
}

// A tag after an empty slot in the middle (two blanks in a token line) stays
// where it is: the closing up stops at the first empty slot.
TEST(Actions, DeleteLeavesTagsBehindAnEmptySlot) {
    token* t = rt::make_token("w NN VB");
    rt::set_field(t->tags[3], tag_width, "JJ");
    t->probs[3] = 7;
    auto arg = rt::u("NN");
    act_delete(t, arg.data());
    EXPECT_EQ(rt::tags_of(t), "VB");
    EXPECT_EQ(t->tags[2][0], 0);
    EXPECT_EQ(rt::narrow(t->tags[3]), "JJ");
    EXPECT_EQ(t->probs[3], 7);
    std::free(t);
}

}  // namespace
