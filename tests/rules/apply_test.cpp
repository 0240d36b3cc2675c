// One pass of a rule list over a chain in mode W and mode R, and the rule marks.
#include <gtest/gtest.h>

#include "rules/actions.h"
#include "rules/apply.h"
#include "rules/conditions.h"
#include "tests/rules/fixtures.h"

namespace {

// A list of rules, each built from its conditions and its action.
struct rule_spec {
    std::vector<condition*> conditions;
    rule_action action;
    const char* arg;
};

rulelist_ptr make_list(const std::vector<rule_spec>& specs) {
    rule* first = nullptr;
    rule** tail = &first;
    for (const auto& s : specs) {
        rule* r = new_rule();
        condition** ct = &r->conditions;
        for (condition* c : s.conditions) {
            *ct = c;
            ct = &c->next;
        }
        r->action = s.action;
        rt::set_field(r->action_arg, action_arg_width, s.arg);
        *tail = r;
        tail = &r->next;
    }
    return rulelist_ptr(first);
}

TEST(RuleMark, Base36Digits) {
    const std::pair<int, const char*> cases[] = {
        {1, "R01"}, {5, "R05"}, {10, "R0a"}, {35, "R0z"}, {36, "R10"}, {37, "R11"},
        {100, "R2s"}, {1295, "Rzz"}, {1296, "Rzz"}, {5000, "Rzz"}, {0, "R00"},
    };
    for (const auto& [n, want] : cases) {
        unit dest[5] = {9, 9, 9, 9, 9};
        make_rule_mark(dest, n, 'R');
        EXPECT_EQ(rt::narrow(dest), want) << n;
        EXPECT_EQ(dest[3], 0) << n;
        EXPECT_EQ(dest[4], 9) << "nothing written beyond the terminator";
    }
}

TEST(RuleMark, MarkUnitIsWidened) {
    unit dest[4];
    make_rule_mark(dest, 1, 'X');
    EXPECT_EQ(dest[0], 'X');
}

// Rule 1: ifthistaginc NN, select NN; rule 2: no condition, add VB.
TEST(Apply, SelectThenAddInBothModes) {
    for (apply_mode mode : {apply_mode::by_token, apply_mode::by_rule}) {
        auto list = make_list({{{rt::make_condition(cond_ifthistaginc, 0, "NN")}, act_select, "NN"},
                               {{}, act_add, "VB"}});
        rt::chain ch({"dog NN JJ"});
        EXPECT_EQ(appy_rules_text(list.get(), ch.first(), mode, 'R'), 0);
        EXPECT_EQ(ch.show(), "dog NN VB [R02]") << "mode " << static_cast<int>(mode);
    }
}

// Rule 1: ifprevtaginc 1 DT, select NN; rule 2: ifthiswordis the, assign DT.
// Mode W reduces the follower in the first pass, mode R only in the second.
TEST(Apply, WhatTheConditionsSeeInEachMode) {
    auto list = make_list({{{rt::make_condition(cond_ifprevtaginc, 1, "DT")}, act_select, "NN"},
                           {{rt::make_condition(cond_ifthiswordis, 0, "the")}, act_assign, "DT"}});
    rt::chain w({"the PRP", "dog NN VB"});
    appy_rules_text(list.get(), w.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(w.show(), "the DT [R02] | dog NN [R01]");

    rt::chain r({"the PRP", "dog NN VB"});
    appy_rules_text(list.get(), r.first(), apply_mode::by_rule, 'R');
    EXPECT_EQ(r.show(), "the DT [R02] | dog NN VB [***]");
    appy_rules_text(list.get(), r.first(), apply_mode::by_rule, 'R');
    EXPECT_EQ(r.show(), "the DT [R02] | dog NN [R01]");
}

TEST(Apply, RuleWithoutConditionsMarksEveryChangedTokenButMarkup) {
    auto list = make_list({{{}, act_add, "VB"}});
    rt::chain ch({"a NN", "<p> NULL", "b VB", "c"});
    appy_rules_text(list.get(), ch.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(ch.show(), "a NN VB [R01] | <p> NULL [***] | b VB [***] | c VB [R01]");
}

TEST(Apply, ActionsThatChangeNothingLeaveTheUserCode) {
    auto list = make_list({{{}, act_delete, "JJ"}, {{}, act_add, "NN"}, {{}, act_select, "N*"},
                           {{}, act_assign, "NN"}});
    rt::chain ch({"a NN/70"});
    appy_rules_text(list.get(), ch.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(ch.show(), "a NN [***]") << "assign dropped only the probability";
}

// All 25 slots are compared: a change behind an empty slot in the middle marks.
TEST(Apply, ChangeBehindAnEmptySlotMarks) {
    auto list = make_list({{{}, act_assign, "NN"}});
    rt::chain ch({"a NN"});
    rt::set_field(ch.tok(0)->tags[2], tag_width, "VB");
    appy_rules_text(list.get(), ch.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(ch.show(), "a NN [R01]");
    EXPECT_EQ(ch.tok(0)->tags[2][0], 0);
}

TEST(Apply, LastChangingRuleMarks) {
    auto list = make_list({{{}, act_add, "VB"}, {{}, act_add, "JJ"}, {{}, act_add, "JJ"}});
    rt::chain ch({"a NN"});
    appy_rules_text(list.get(), ch.first(), apply_mode::by_rule, 'R');
    EXPECT_EQ(ch.show(), "a NN VB JJ [R02]");
}

TEST(Apply, ShortUserCodeGetsAWholeMark) {
    auto list = make_list({{{}, act_add, "VB"}});
    rt::chain ch({"a NN"});
    rt::set_field(ch.tok(0)->user_code, user_code_width, "K");
    appy_rules_text(list.get(), ch.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(rt::narrow(ch.tok(0)->user_code), "R01");
}

// A token made NULL-tagged by rule 1 still meets rule 2 in mode W (the test is
// made once per token), but is passed over by rule 2 in mode R.
TEST(Apply, TokenMadeNullTaggedDuringAPass) {
    auto make = [] { return make_list({{{}, act_assign, "NULL"}, {{}, act_add, "VB"}}); };
    auto lw = make();
    rt::chain w({"a NN"});
    appy_rules_text(lw.get(), w.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(w.show(), "a NULL VB [R02]");

    auto lr = make();
    rt::chain r({"a NN"});
    appy_rules_text(lr.get(), r.first(), apply_mode::by_rule, 'R');
    EXPECT_EQ(r.show(), "a NULL [R01]");
}

// Mode W: the token after has been through none of this pass's rules; mode R:
// every token has been through the earlier rules.
TEST(Apply, TokensAheadInEachMode) {
    auto make = [] {
        return make_list({{{rt::make_condition(cond_ifthistaginc, 0, "B")}, act_assign, "Z"},
                          {{rt::make_condition(cond_ifnexttaginc, 1, "Z")}, act_assign, "Y"}});
    };
    auto lw = make();
    rt::chain w({"a A", "b B"});
    appy_rules_text(lw.get(), w.first(), apply_mode::by_token, 'R');
    EXPECT_EQ(w.show(), "a A [***] | b Z [R01]");

    auto lr = make();
    rt::chain r({"a A", "b B"});
    appy_rules_text(lr.get(), r.first(), apply_mode::by_rule, 'R');
    EXPECT_EQ(r.show(), "a Y [R02] | b Z [R01]");
}

TEST(Apply, ApplyRuleRunsTheActionOnlyWhenAllConditionsHold) {
    auto list = make_list({{{rt::make_condition(cond_ifthistaginc, 0, "NN"),
                             rt::make_condition(cond_ifthiswordis, 0, "dog")},
                            act_assign, "X"}});
    rt::chain ch({"dog NN", "cat NN"});
    apply_rule(list.get(), ch.at(0));
    apply_rule(list.get(), ch.at(1));
    EXPECT_EQ(ch.show(), "dog X [***] | cat NN [***]") << "apply_rule writes no mark";
}

TEST(ApplyDeath, InvalidModeStops) {
    auto list = make_list({{{}, act_add, "VB"}});
    rt::chain ch({"a NN"});
    EXPECT_EXIT(appy_rules_text(list.get(), ch.first(), static_cast<apply_mode>(3), 'R'), ::testing::ExitedWithCode(1),
                "^Error! invalid argument fed to appy_rules_text!!$");
}

}  // namespace
