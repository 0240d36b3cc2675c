// The token rules reader: type words, comments, the blank-line quirk, parts
// and their limits, the end of the file and the 100-rule limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "tests/support/records.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "tokenise/retokenise.h"

namespace {

// A copy of one tokenrule's fields in a form that compares with ==, so a whole list of read rules
// can be checked against the expected list at once. In the cases, type 1 comes from the merge
// words and 2 from split; the joiner is 0, ' ' or '_' for merge, mergespace and mergescore.
struct rule_view {
    int type;
    char16_t joiner;
    std::u16string left, right, pattern;
    bool operator==(const rule_view&) const = default;
};

// Lets gtest print a rule when a check fails. The joiner is shown as a number, and the three
// strings are shown in UTF-8.
void PrintTo(const rule_view& r, std::ostream* os) {
    *os << "{type " << r.type << ", joiner " << int(r.joiner) << ", \"" << kt::u8(r.left) << "\" | \""
        << kt::u8(r.right) << "\", \"" << kt::u8(r.pattern) << "\"}";
}

// Reads the rules of a file holding `bytes` (the mark included when wanted).
std::vector<rule_view> read_rules_from(const std::string& bytes) {
    // Each call writes its own file in a fresh temporary directory, so cases share no state.
    kt::temp_dir dir;
    dir.write("rules.txt", bytes);
    stream in = open_stream(dir.file("rules.txt").c_str(), "rb");
    EXPECT_TRUE(in);
    // The file must be taken as a Unicode file before its rules are read from the same stream.
    EXPECT_EQ(is_unicode_file(in), 1);
    // The array is not initialised; the loop below expects read_tokenrules to set every slot from
    // n on to nullptr.
    tokenrule* rules[max_tokenrules];
    int n = read_tokenrules(in, rules);
    close_stream(in);
    std::vector<rule_view> out;
    // This walks all max_tokenrules slots, not just the first n, so that stray pointers past the
    // last rule are caught too.
    for (int i = 0; i < max_tokenrules; ++i) {
        if (i >= n) {
            EXPECT_EQ(rules[i], nullptr) << "slot " << i;
            continue;
        }
        const tokenrule* r = rules[i];
        out.push_back({r->type, char16_t(r->joiner), kt::u16(r->left), kt::u16(r->right), kt::u16(r->pattern)});
        // Each rule the reader returns is released with std::free once its fields have been copied
        // out.
        std::free(rules[i]);
    }
    return out;
}

// kt::unicode_file adds the mark and turns each "\n" into CR LF before the bytes are read as a
// rule file.
std::vector<rule_view> read_rules(const std::string& text) { return read_rules_from(kt::unicode_file(text)); }

// This is the rule that survives when a case means to drop the line before it. The pattern is the
// left part followed by the right: "#" + "s" gives "#s".
const rule_view split_s{2, 0, u"#", u"s", u"#s"};

// One reader case holds its test name, the file text and the rules expected in file order. An
// empty list means the text yields no rule.
struct reader_case {
    const char* name;
    std::string text;  // "\n" becomes CR LF
    std::vector<rule_view> rules;
};

class ReaderCases : public testing::TestWithParam<reader_case> {};

// Each case compares the whole list, so rules that are extra, missing or out of order all fail it.
TEST_P(ReaderCases, ReadsTheRules) {
    EXPECT_EQ(read_rules(GetParam().text), GetParam().rules);
}

// The lambda at the end uses each case's name as the test name, so the names must stay unique and
// be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    TokenRules, ReaderCases,
    testing::Values(
        reader_case{"merge", "merge New|York\n", {{1, 0, u"New", u"York", u"NewYork"}}},
        reader_case{"mergespace", "mergespace New|York\n", {{1, u' ', u"New", u"York", u"NewYork"}}},
        reader_case{"mergescore", "mergescore New|York\n", {{1, u'_', u"New", u"York", u"NewYork"}}},
        reader_case{"split", "split #|s\n", {split_s}},
        reader_case{"all_four_in_order", "split un|#\nmerge a|b\nmergescore *|#\nsplit #|ing\n",
                    {{2, 0, u"un", u"#", u"un#"},
                     {1, 0, u"a", u"b", u"ab"},
                     {1, u'_', u"*", u"#", u"*#"},
                     {2, 0, u"#", u"ing", u"#ing"}}},
        reader_case{"type_word_is_case_sensitive", "Merge a|b\nsplit #|s\n", {split_s}},
        reader_case{"unknown_type_skips_its_line", "join a|b\nsplit #|s\n", {split_s}},
        reader_case{"comment_line", "/ merge a|b\nsplit #|s\n", {split_s}},
        reader_case{"slash_anywhere_in_type_word", "mer/ge a|b\nsplit #|s\n", {split_s}},
        reader_case{"slash_after_the_blank_is_data", "split a|/b\n", {{2, 0, u"a", u"/b", u"a/b"}}},
        reader_case{"bar_in_right_part_is_data", "merge a|b|c\n", {{1, 0, u"a", u"b|c", u"ab|c"}}},
        reader_case{"blank_line_loses_the_next_line", "merge a|b\n\nmerge c|d\nmerge e|f\n",
                    {{1, 0, u"a", u"b", u"ab"}, {1, 0, u"e", u"f", u"ef"}}},
        reader_case{"comment_after_blank_line", "\n/ note\nsplit #|s\n", {split_s}},
        reader_case{"leading_blank_gives_empty_type_word", " merge a|b\nsplit #|s\n", {split_s}},
        // TAB, CR and LF belong to the type word, which then runs into the next line.
        reader_case{"tab_is_part_of_type_word", "merge\ta|b\nsplit #|s\nsplit #|x\n", {{2, 0, u"#", u"x", u"#x"}}},
        reader_case{"left_part_spans_a_line_end", "merge ab\ncd|x\n", {{1, 0, u"ab\r\ncd", u"x", u"ab\r\ncdx"}}},
        reader_case{"last_line_without_line_end", "merge a|b\nsplit #|s", {{1, 0, u"a", u"b", u"ab"}, split_s}},
        reader_case{"empty_right_part_at_end", "split un|", {{2, 0, u"un", u"", u"un"}}},
        reader_case{"end_in_left_part_gives_no_rule", "split #|s\nmerge abc", {split_s}},
        reader_case{"end_in_type_word_gives_no_rule", "split #|s\nmerge", {split_s}},
        reader_case{"end_in_skipped_line", "split #|s\nnothing here", {split_s}},
        reader_case{"only_comments", "/ one\n// two\n", {}},
        reader_case{"empty_file", "", {}},
        reader_case{"parts_of_nine_units", "merge abcdefghi|123456789\n",
                    {{1, 0, u"abcdefghi", u"123456789", u"abcdefghi123456789"}}},
        // A part that does not fit its 9 units drops its line and gives no rule.
        reader_case{"left_part_of_ten_units", "merge abcdefghij|x\nsplit #|s\n", {split_s}},
        reader_case{"right_part_of_ten_units", "merge x|abcdefghij\nsplit #|s\n", {split_s}},
        reader_case{"long_right_part_at_end", "split #|s\nmerge x|abcdefghijklmn", {split_s}},
        reader_case{"long_left_part_at_end", "split #|s\nmerge abcdefghijklmn", {split_s}}),
    [](const testing::TestParamInfo<reader_case>& i) { return std::string(i.param.name); });

TEST(TokenRules, OverlongTypeWordNamesNoType) {
    // 300 units before the blank: the line is skipped like an unknown type word.
    EXPECT_EQ(read_rules(std::string(300, 'x') + " a|b\nsplit #|s\n"), std::vector<rule_view>{split_s});
    // 150 blank lines run into one type word of over 300 units: still only the
    // line that ends it is lost, as after a single blank line.
    std::string blanks;
    // Each "\n" becomes CR LF, giving 300 units of line ends before "merge".
    for (int i = 0; i < 150; ++i) blanks += "\n";
    EXPECT_EQ(read_rules(blanks + "merge a|b\nsplit #|s\n"), std::vector<rule_view>{split_s});
    // A "/" after 250 units still makes the line a comment.
    EXPECT_EQ(read_rules(std::string(250, 'x') + "/ a|b\nsplit #|s\n"), std::vector<rule_view>{split_s});
}

// Each line runs to 5000 units, far past the 9 units a part can hold; still only its own line is
// lost.
TEST(TokenRules, LongSkippedLinesAreSkippedWhole) {
    EXPECT_EQ(read_rules("/" + std::string(5000, 'c') + "\nsplit #|s\n"), std::vector<rule_view>{split_s});
    EXPECT_EQ(read_rules("junk " + std::string(5000, 'c') + "\nsplit #|s\n"), std::vector<rule_view>{split_s});
    EXPECT_EQ(read_rules("merge " + std::string(5000, 'c') + "|x\nsplit #|s\n"), std::vector<rule_view>{split_s});
}

TEST(TokenRules, LoneCrOrLfDoesNotEndASkippedLine) {
    // A lone CR inside a comment does not end it, so "b" is still part of the comment.
    EXPECT_EQ(read_rules("/ a\rb\nsplit #|s\n"), std::vector<rule_view>{split_s});
    // Text from kt::utf16le keeps its "\n" as a lone LF. The comment therefore runs on through
    // "split #|x" to the first CR LF, and only "split #|s" is read as a rule.
    EXPECT_EQ(read_rules_from(kt::unicode_file("/ a") + kt::utf16le("\nsplit #|x\r\nsplit #|s\r\n")),
              std::vector<rule_view>{split_s});
}

TEST(TokenRules, AtMostOneHundredRules) {
    std::string text;
    // This builds 101 lines with left parts "0" to "100". Only the first 100 are kept, so "100" is
    // dropped and the last rule read has left part "99".
    for (int i = 0; i < 101; ++i) text += "merge " + std::to_string(i) + "|x\n";
    auto rules = read_rules(text);
    ASSERT_EQ(rules.size(), 100u);
    EXPECT_EQ(rules.front().left, u"0");
    EXPECT_EQ(rules.back().left, u"99");
}

TEST(TokenRules, NewTokenruleIsEmpty) {
    // A fresh rule has every field zero and all three strings empty. It is freed with std::free,
    // like the reader's rules.
    tokenrule* r = new_tokenrule();
    EXPECT_EQ(r->joiner, 0);
    EXPECT_EQ(r->type, 0);
    EXPECT_EQ(r->left[0], 0);
    EXPECT_EQ(r->right[0], 0);
    EXPECT_EQ(r->pattern[0], 0);
    std::free(r);
}

}  // namespace
