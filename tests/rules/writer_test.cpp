// The rule learner and the rule-list writer, and the round trip through the reader.
#include <gtest/gtest.h>

#include "rules/actions.h"
#include "rules/conditions.h"
#include "rules/keywords.h"
#include "rules/learner.h"
#include "rules/rulewriter.h"
#include "tests/rules/fixtures.h"
#include "tests/support/runner.h"

namespace {

std::string text_of(const rule* r) {
    // rule_to_text returns a buffer that the caller frees with std::free. The text is copied into
    // the string before the free.
    unit* t = rule_to_text(r);
    std::string out = rt::narrow(t);
    std::free(t);
    return out;
}

std::string all_text(const rule* list) {
    std::string out;
    // Joins the text of every rule in the list by following next, so two lists can be compared as
    // one string.
    for (const rule* r = list; r; r = r->next) out += text_of(r);
    return out;
}

rulelist_ptr learn(const std::string& file_text, bool mark = true) {
    kt::temp_dir d;
    // mark chooses whether the example file is written with the Unicode mark or without it. The
    // learned list is returned owned by rulelist_ptr.
    d.write("ex.txt", mark ? kt::unicode_file(file_text) : kt::unicode_file_nobom(file_text));
    return rulelist_ptr(load_example_rules(d.file("ex.txt").c_str()));
}

TEST(Learner, OneRulePerPosition) {
    auto list = learn("the_DT dog_NN\n");
    // Each word_tag item gives one rule. It has a condition on this word and ifprevwordis or
    // ifnextwordis conditions with offset 1 for the neighbours, then assign of the tag. Each
    // rule's text opens and closes with a blank "\r\n" line.
    EXPECT_EQ(all_text(list.get()),
              "\r\nc ifthiswordis the\r\nc ifnextwordis 1 dog\r\na assign DT\r\n\r\n"
              "\r\nc ifprevwordis 1 the\r\nc ifthiswordis dog\r\na assign NN\r\n\r\n");
}

TEST(Learner, OnlyTheFirstUnderscoreDivides) {
    auto list = learn("New_York_NP");
    ASSERT_TRUE(list);
    // The word is lowercased ("New" becomes "new"), and everything after the first underscore,
    // "York_NP", becomes the action argument.
    EXPECT_EQ(rt::narrow(list->conditions->arg), "new");
    EXPECT_EQ(rt::narrow(list->action_arg), "York_NP");
    EXPECT_EQ(list->next, nullptr);
}

TEST(Learner, CommentsAndBlankLinesArePassedOverAndALineWithoutUnderscoreEnds) {
    // The comment and blank lines are skipped. "dog NN" has no underscore, so learning stops there
    // and "x_Y" adds nothing. That leaves 3 rules, and "A" is stored as "a".
    auto list = learn("/ examples\n\nA_DT b_NN c_VB\n\ndog NN\nx_Y\n");
    EXPECT_EQ(count_rules(list.get()), 3);
    // The middle rule of three: offsets run both ways.
    EXPECT_EQ(text_of(list->next),
              "\r\nc ifprevwordis 1 a\r\nc ifthiswordis b\r\nc ifnextwordis 1 c\r\na assign NN\r\n\r\n");
}

TEST(Learner, LinesThatGiveNoRule) {
    // A doubled space, a leading or trailing space, or an item without an underscore makes the
    // whole line give no rule, and the result is null.
    const char* cases[] = {"a_B  c_D", " a_B", "a_B ", "a_B c"};
    for (const char* c : cases) EXPECT_EQ(learn(std::string(c) + "\n"), nullptr) << c;
}

TEST(Learner, Limits) {
    std::string items;
    for (int i = 0; i < 25; ++i) items += (i ? " w" : "w") + std::to_string(i) + "_T";
    auto list = learn(items + "\n");
    ASSERT_EQ(count_rules(list.get()), 25);
    // The first rule's last condition has offset 24, so a rule gets a condition for each of the
    // other 24 words on its line.
    const condition* c = list->conditions;
    while (c->next) c = c->next;
    EXPECT_EQ(c->offset, 24);

    // With 26 items there is no result. A word of 99 units still learns, and one of 100 does not.
    EXPECT_EQ(learn(items + " w25_T\n"), nullptr) << "26 items";
    EXPECT_EQ(learn(std::string(99, 'w') + "_T\n").get() != nullptr, true);
    EXPECT_EQ(learn(std::string(100, 'w') + "_T\n"), nullptr) << "word of 100 units";
    // The 602-unit line stops learning but keeps the rule from "a_B" before it. A comment line of
    // the same length is only skipped.
    EXPECT_EQ(count_rules(learn("a_B\n" + std::string(600, 'w') + "_T\nc_D\n").get()), 1)
        << "a line over 499 units ends the learning";
    EXPECT_EQ(count_rules(learn("/" + std::string(600, 'x') + "\na_B\n").get()), 1)
        << "a long comment line is passed over";
}

TEST(Learner, FileWithoutMark) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(learn("a_B\n", false), nullptr);
    // With no mark, this message goes to stdout, not stderr, and the result is null.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unicode file not recognised. Rulelist could not load.\n");
}

TEST(Writer, EveryKeywordAndAction) {
    for (const auto& k : condition_keywords) {
        rule r;
        condition c;
        c.test = k.test;
        c.offset = 12;
        rt::set_field(c.arg, condition_arg_width, "DT");
        r.conditions = &c;
        r.action = act_select;
        rt::set_field(r.action_arg, action_arg_width, "NN");
        // The offset is written only for keywords whose table entry has has_offset.
        std::string want = std::string("\r\nc ") + k.name + " " + (k.has_offset ? "12 " : "") +
                           "DT\r\na select NN\r\n\r\n";
        EXPECT_EQ(text_of(&r), want) << k.name;
    }
    for (const auto& a : action_keywords) {
        rule r;
        r.action = a.action;
        rt::set_field(r.action_arg, action_arg_width, "X");
        // These rules are given no conditions, so the text is only the action line between the
        // blank lines.
        EXPECT_EQ(text_of(&r), std::string("\r\na ") + a.name + " X\r\n\r\n");
    }
}

TEST(Writer, NegativeOffsetIsWrittenSigned) {
    rule r;
    condition c;
    c.test = cond_ifprevtagis;
    c.offset = -3;
    rt::set_field(c.arg, condition_arg_width, "DT");
    r.conditions = &c;
    r.action = act_add;
    rt::set_field(r.action_arg, action_arg_width, "NN");
    // A negative offset is written with its minus sign, here "-3".
    EXPECT_EQ(text_of(&r), "\r\nc ifprevtagis -3 DT\r\na add NN\r\n\r\n");
}

TEST(WriterDeath, UnknownTestStops) {
    rule r;
    r.action = nullptr;
    // A rule with a null action makes rule_to_text exit with code 1 after this message.
    EXPECT_EXIT(text_of(&r), ::testing::ExitedWithCode(1), "^Error - unrecognised condition-assess type!$");
}

// Numbered headers, exact bytes, and reading back as the same rules.
TEST(Writer, SavedListReadsBack) {
    kt::temp_dir d;
    d.write("ex.txt", kt::unicode_file("the_DT dog_NN\n"));
    rulelist_ptr learned(load_example_rules(d.file("ex.txt").c_str()));
    rule* extra = new_rule();
    extra->action = act_deletenot;
    rt::set_field(extra->action_arg, action_arg_width, "V#");
    condition* c = rt::make_condition(cond_ifprevtagis, 12, "DT");
    extra->conditions = c;
    // The extra rule is linked in as the third rule, so the list owned by learned now holds it
    // too.
    learned->next->next = extra;

    ASSERT_EQ(save_rulelist(learned.get(), d.file("out.txt").c_str(), 1), 0);
    // With the flag set to 1, each rule gets a two-digit "/! Rule #" header, and lines end in "\n"
    // rather than the "\r\n" of rule_to_text.
    EXPECT_EQ(kt::unicode_text(d.read("out.txt")),
              "/! Rule # 01\n\nc ifthiswordis the\nc ifnextwordis 1 dog\na assign DT\n\n"
              "/! Rule # 02\n\nc ifprevwordis 1 the\nc ifthiswordis dog\na assign NN\n\n"
              "/! Rule # 03\n\nc ifprevtagis 12 DT\na deletenot V#\n\n");

    rulelist_ptr back(load_rulelist(d.file("out.txt").c_str()));
    // Reading the file back gives the same rule texts, and offset 12 is kept.
    EXPECT_EQ(all_text(back.get()), all_text(learned.get()));
    EXPECT_EQ(back->next->next->conditions->offset, 12);

    ASSERT_EQ(save_rulelist(learned.get(), d.file("plain.txt").c_str(), 0), 0);
    // With the flag set to 0, no headers are written and the rest is the same.
    EXPECT_EQ(kt::unicode_text(d.read("plain.txt")),
              "\nc ifthiswordis the\nc ifnextwordis 1 dog\na assign DT\n\n"
              "\nc ifprevwordis 1 the\nc ifthiswordis dog\na assign NN\n\n"
              "\nc ifprevtagis 12 DT\na deletenot V#\n\n");
}

TEST(Writer, HeaderNumbersInBase36) {
    rule* first = nullptr;
    // tail points at the last next field, so each new rule is appended in order.
    rule** tail = &first;
    for (int i = 0; i < 1300; ++i) {
        rule* r = new_rule();
        r->action = act_add;
        rt::set_field(r->action_arg, action_arg_width, "X");
        *tail = r;
        tail = &r->next;
    }
    rulelist_ptr list(first);
    kt::temp_dir d;
    ASSERT_EQ(save_rulelist(list.get(), d.file("out.txt").c_str(), 1), 0);
    std::string text = kt::unicode_text(d.read("out.txt"));
    // The headers count in two base-36 digits: rule 1 is "01", 35 is "0z", 36 is "10", and 1295
    // (36*36-1) is "zz".
    for (const char* h : {"/! Rule # 01\n", "/! Rule # 0z\n", "/! Rule # 10\n", "/! Rule # zz\n"})
        EXPECT_NE(text.find(h), std::string::npos) << h;
    size_t count = 0;
    for (size_t p = 0; (p = text.find("/! Rule # zz\n", p)) != std::string::npos; ++p) ++count;
    // Rules 1295 to 1300 all reuse "zz", giving 6 such headers. The loader still reads all 1300,
    // so the header number does not mark a rule.
    EXPECT_EQ(count, 1300u - 1294u) << "1295 and on share the last header";
    rulelist_ptr back(load_rulelist(d.file("out.txt").c_str()));
    EXPECT_EQ(count_rules(back.get()), 1300);
}

TEST(Writer, SaveToAnUnopenableFileFails) {
    rule r;
    r.action = act_add;
    kt::temp_dir d;
    std::string name = d.file("no/such/file.txt");
    testing::internal::CaptureStderr();
    // An unopenable path makes save_rulelist return 1 and print the opening error.
    EXPECT_EQ(save_rulelist(&r, name.c_str(), 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + name + ". Output may contain errors.\n");
}

}  // namespace
