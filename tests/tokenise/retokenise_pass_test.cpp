// The retokenising pass on real files: merges, splits, marker lines, vowel
// signs, exceptions, the limits on joined forms, pushed-back tokens and rules,
// and the failures. Rules that undo each other are run through kelsplit, under
// a time and file-size limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "text/wildcard.h"
#include "tokenise/retokenise.h"

namespace {

// Token lines "s00001 wNNN form\t*** " for the forms, numbered from 1.
std::string tokens(const std::vector<std::string>& forms) {
    std::string text;
    int w = 1;
    for (const auto& f : forms) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "s00001 w%03d ", w++);
        text += prefix + f + "\t*** \n";
    }
    return text;
}

// An exceptions lexicon of the given word forms.
std::string lexicon(const std::vector<std::string>& forms) {
    std::string text;
    int i = 1;
    for (const auto& f : forms) {
        char id[16];
        std::snprintf(id, sizeof id, "i%06d ", i++);
        text += id + f + "\t\n";
    }
    return text;
}

struct run_out {
    int result;
    std::string output;  // readable text of the output file, "" when none was made
    bool made;
};

run_out retokenise_text(const std::string& input, const std::string& rules, const std::vector<std::string>& exceptions) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(input));
    dir.write("rules.txt", kt::unicode_file(rules));
    dir.write("exc.txt", kt::unicode_file(lexicon(exceptions)));
    int r = retokenise(dir.file("in.txt").c_str(), dir.file("out.txt").c_str(), dir.file("rules.txt").c_str(),
                       dir.file("exc.txt").c_str());
    std::string bytes = dir.read("out.txt");
    EXPECT_EQ(bytes.substr(0, 2), dir.exists("out.txt") ? std::string("\xFF\xFE") : std::string());
    return {r, kt::unicode_text(bytes), dir.exists("out.txt")};
}

struct pass_case {
    const char* name;
    std::string input;
    std::string rules;
    std::vector<std::string> exceptions;
    std::string expected;
};

void PrintTo(const pass_case& c, std::ostream* os) { *os << c.name; }

class PassCases : public testing::TestWithParam<pass_case> {};

TEST_P(PassCases, WritesTheRetokenisedFile) {
    const pass_case& c = GetParam();
    run_out r = retokenise_text(c.input, c.rules, c.exceptions);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, c.expected);
}

const std::string new_york_is = tokens({"New", "York", "is"});
const std::string new_york_city = tokens({"New", "York", "City"});

INSTANTIATE_TEST_SUITE_P(
    Retokenise, PassCases,
    testing::Values(
        pass_case{"merge", new_york_is, "merge New|York\n", {},
                  "s00001 w001 NewYork\t*** \ns00001 w003 is\t*** \n"},
        pass_case{"mergespace", new_york_is, "mergespace New|York\n", {},
                  "s00001 w001 New York\t*** \ns00001 w003 is\t*** \n"},
        pass_case{"mergescore", new_york_is, "mergescore New|York\n", {},
                  "s00001 w001 New_York\t*** \ns00001 w003 is\t*** \n"},
        pass_case{"merged_token_keeps_its_numbers_code_and_tags",
                  "s00004 w007 New\tABC NP/60 NN\ns00009 w001 York\tXYZ NP\n", "mergespace New|York\n", {},
                  "s00004 w007 New York\tABC NP/60 NN\n"},
        pass_case{"merged_token_merges_again", new_york_city, "mergespace New|York\nmergespace #|City\n", {},
                  "s00001 w001 New York City\t*** \n"},
        pass_case{"no_merge_at_the_end_of_the_data", tokens({"New"}), "mergespace New|#\n", {},
                  "s00001 w001 New\t*** \n"},
        pass_case{"suffix_split", tokens({"cats", "s"}), "split #|s\n", {},
                  "s00001 w001 cat\t*** \n/>\ns00001 w001 s\t*** \ns00001 w002 s\t*** \n"},
        pass_case{"piece_keeps_numbers_code_and_tags", "s00002 w005 cats\tABC NNS/80\n", "split #|s\n", {},
                  "s00002 w005 cat\tABC NNS/80\n/>\ns00002 w005 s\tABC NNS/80\n"},
        pass_case{"prefix_split", tokens({"unhappy", "un"}), "split un|#\n", {},
                  "s00001 w001 un\t*** \n/>\ns00001 w001 happy\t*** \ns00001 w002 un\t*** \n"},
        pass_case{"piece_split_again", tokens({"unhappiness"}), "split un|#\nsplit #|ness\n", {},
                  "s00001 w001 un\t*** \n/>\ns00001 w001 happi\t*** \n/>\ns00001 w001 ness\t*** \n"},
        pass_case{"devanagari_vowel_sign", tokens({"कि"}), "split *|#\n", {},
                  "s00001 w001 क\t*** \n/>अ\ns00001 w001 इ\t*** \n"},
        pass_case{"other_indic_sign_keeps_its_unit", tokens({"কি"}), "split *|#\n", {},
                  "s00001 w001 ক\t*** \n/>अ\ns00001 w001 ি\t*** \n"},
        pass_case{"independent_vowel_gets_plain_marker", tokens({"कइ"}), "split *|#\n", {},
                  "s00001 w001 क\t*** \n/>\ns00001 w001 इ\t*** \n"},
        pass_case{"exception_is_left_alone", tokens({"cats", "dogs"}), "split #|s\n", {"cats"},
                  "s00001 w001 cats\t*** \ns00001 w002 dog\t*** \n/>\ns00001 w002 s\t*** \n"},
        pass_case{"exceptions_are_exact", tokens({"Cats"}), "split #|s\n", {"cats", "Cat"},
                  "s00001 w001 Cat\t*** \n/>\ns00001 w001 s\t*** \n"},
        pass_case{"listed_merged_form_stops_further_rules", new_york_city,
                  "mergespace New|York\nmergespace #|City\n", {"New York"},
                  "s00001 w001 New York\t*** \ns00001 w003 City\t*** \n"},
        pass_case{"listed_piece_is_not_split_again", tokens({"unhappiness"}), "split un|#\nsplit #|ness\n",
                  {"happiness"}, "s00001 w001 un\t*** \n/>\ns00001 w001 happiness\t*** \n"},
        pass_case{"exceptions_file_without_entries_lists_none", tokens({"cats"}), "split #|s\n", {},
                  "s00001 w001 cat\t*** \n/>\ns00001 w001 s\t*** \n"},
        pass_case{"line_after_blank_rules_line_is_lost", tokens({"cats", "New", "York"}),
                  "split #|x\n\nsplit #|s\nmergespace New|York\n", {},
                  "s00001 w001 cats\t*** \ns00001 w002 New York\t*** \n"},
        pass_case{"only_comments_copies_the_tokens", "/>\n" + tokens({"a", "b"}) + "/ note\n", "/ nothing\n",
                  {}, tokens({"a", "b"})},
        pass_case{"markup_goes_through_the_rules", "s00001 w001 <p>\t*VE NULL\n", "split <|#\n", {},
                  "s00001 w001 <\t*VE NULL\n/>\ns00001 w001 p>\t*VE NULL\n"},
        // A piece merged back lowers the count of marker lines still owed, so
        // no marker is written before the token after it.
        pass_case{"merge_of_a_piece_owes_no_marker", tokens({"cats", "it"}), "split #|s\nmergescore cat|s\n", {},
                  "s00001 w001 cat_\t*** \n/>\ns00001 w001 s\t*** \ns00001 w002 it\t*** \n"},
        // Word forms are patterns too: a form with a wildcard where a rule looks
        // first meets rules whose literal units it does not hold.
        pass_case{"form_beginning_with_star_meets_a_prefix_rule", tokens({"*bc"}), "split ab|#\n", {},
                  "s00001 w001 *b\t*** \n/>\ns00001 w001 c\t*** \n"},
        pass_case{"form_ending_in_star_meets_a_suffix_rule", tokens({"ab*"}), "split #|s\n", {},
                  "s00001 w001 ab\t*** \n/>\ns00001 w001 *\t*** \n"},
        pass_case{"form_hash_meets_every_left_part", tokens({"#", "cd"}), "merge ab|cd\n", {},
                  "s00001 w001 #cd\t*** \n"},
        pass_case{"next_form_with_star_meets_the_right_part", tokens({"New", "*ork"}), "mergespace New|York\n", {},
                  "s00001 w001 New *ork\t*** \n"},
        pass_case{"empty_left_part_meets_an_empty_form", "s00001 w001 \t*** \ns00001 w002 x\t*** \n",
                  "merge |x\nsplit x|#\n", {}, "s00001 w001 x\t*** \n"},
        // Many rules on one first unit, and on one last unit: the one that
        // meets the form is the last of them.
        pass_case{"fourth_rule_on_the_same_first_unit", tokens({"ac", ".", "ab", "."}),
                  "merge ax|.\nmerge ay|.\nmerge a|x\nmerge az|.\nmerge ab|.\n", {},
                  "s00001 w001 ac\t*** \ns00001 w002 .\t*** \ns00001 w003 ab.\t*** \n"},
        pass_case{"fourth_rule_on_the_same_last_unit", tokens({"ccs", "cbs"}),
                  "split #|xs\nsplit #|ys\nsplit #|s*s\nsplit #|zs\nsplit #|bs\n", {},
                  "s00001 w001 ccs\t*** \ns00001 w002 c\t*** \n/>\ns00001 w002 bs\t*** \n"}),
    [](const testing::TestParamInfo<pass_case>& i) { return std::string(i.param.name); });

// A line that its record does not write back the same way (here a "/0"
// probability, which the record drops, or a word form over 99 units) goes
// through the rules as its record; a line that it does is written
// with only its word form replaced. Both kinds meet in merges and splits.
INSTANTIATE_TEST_SUITE_P(
    RetokeniseLineKinds, PassCases,
    testing::Values(
        pass_case{"other_line_merges_with_the_next", "s00001 w001 New\tABC NP/0\ns00001 w002 York\tXYZ NP\n",
                  "mergespace New|York\n", {}, "s00001 w001 New York\tABC NP\n"},
        pass_case{"line_merges_with_another_after_it", "s00001 w001 New\tABC NP\ns00001 w002 York\tXYZ NP/0\n",
                  "mergespace New|York\n", {}, "s00001 w001 New York\tABC NP\n"},
        pass_case{"other_line_is_split", "s00002 w005 cats\tABC NNS/0 VB\n", "split #|s\n", {},
                  "s00002 w005 cat\tABC NNS VB\n/>\ns00002 w005 s\tABC NNS VB\n"},
        pass_case{"other_line_untouched_is_written_as_its_record", "s00002 w005 dogs\t*** NN/0\n", "split un|#\n",
                  {}, "s00002 w005 dogs\t*** NN\n"},
        pass_case{"short_line_without_numbers_or_code", "s w ab\t \n", "split a|#\n", {},
                  "s w a\t \n/>\ns w b\t \n"},
        pass_case{"line_with_all_its_fields_split_and_merged",
                  "s1234567 w7654321 unhappy\tABC NN/100 VB/5 JJ\ns1 w2 x\tQ A\n", "split un|#\nmerge happy|x\n",
                  {}, "s1234567 w7654321 un\tABC NN/100 VB/5 JJ\n/>\ns1234567 w7654321 happyx\tABC NN/100 VB/5 JJ\n"},
        pass_case{"vowel_sign_of_a_piece_of_an_other_line", "s00001 w001 कि\t*** NN/0\n", "split *|#\n", {},
                  "s00001 w001 क\t*** NN\n/>अ\ns00001 w001 इ\t*** NN\n"},
        pass_case{"form_over_99_units_is_cut_and_split",
                  "s00001 w001 " + std::string(98, 'a') + "xyzzy\t*** \ns00001 w002 b\t*** \n", "split #|x\n", {},
                  "s00001 w001 " + std::string(98, 'a') + "\t*** \n/>\ns00001 w001 x\t*** \ns00001 w002 b\t*** \n"}),
    [](const testing::TestParamInfo<pass_case>& i) { return std::string(i.param.name); });

// Word forms of every length a line holds, split off their last unit and
// merged with the token after them: each form comes out whole, whatever
// length it has and wherever it ends in its line.
TEST(Retokenise, FormsOfEveryLengthSplitAndMerge) {
    for (unsigned n = 2; n <= 99; ++n) {
        const std::string form(n - 1, 'a');
        for (const std::string& code : {std::string("***"), std::string("")}) {
            const std::string line = "s1 w1 " + form + "s\t" + code + " \n";
            run_out r = retokenise_text(line, "split #|s\n", {});
            EXPECT_EQ(r.output, "s1 w1 " + form + "\t" + code + " \n/>\ns1 w1 s\t" + code + " \n") << n;
            r = retokenise_text(line + "s1 w2 z\t*** \n", "merge #s|z\n", {});
            if (n < 99)
                EXPECT_EQ(r.output, "s1 w1 " + form + "sz\t" + code + " \n") << n;
            else
                EXPECT_EQ(r.output, line + "s1 w2 z\t*** \n") << n;
        }
    }
}

// An input of many buffers' worth, where lines that no rule changes come in
// stretches of every length between lines that a rule splits, comment lines
// (dropped) and lines written again as their record, and lines of every
// length end wherever the buffer does: every line comes out once, in order.
TEST(Retokenise, LongInputOfMixedLines) {
    std::string input, expected;
    for (int i = 0; i < 6000; ++i) {
        const std::string number = "s" + std::to_string(i / 10) + " w" + std::to_string(i) + " ";
        const std::string stem(1 + i % 23, static_cast<char>('a' + i % 17));
        if (i % 97 == 5) {
            input += "/ note " + std::to_string(i) + "\n";
        } else if (i % 89 == 7) {
            input += number + stem + "\t*** NN/0\n";
            expected += number + stem + "\t*** NN\n";
        } else if (i % 300 < 40 ? i % (1 + i % 4) == 0 : i % 900 == 170) {
            input += number + stem + "s\t*** \n";
            expected += number + stem + "\t*** \n/>\n" + number + "s\t*** \n";
        } else {
            input += number + stem + "\t*** NN/7\n";
            expected += number + stem + "\t*** NN/7\n";
        }
    }
    run_out r = retokenise_text(input, "split #|s\n", {});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, expected);
}

TEST(Retokenise, JoinedFormOfAtMostNinetyNineUnits) {
    const std::string a59(59, 'a'), a60(60, 'a'), b39(39, 'b'), b40(40, 'b');
    struct {
        std::string first, second, rule, expected;
    } cases[] = {
        {a59, b40, "merge #|#\n", tokens({a59 + b40})},
        {a60, b40, "merge #|#\n", tokens({a60, b40})},
        {a59, b39, "mergespace #|#\n", tokens({a59 + " " + b39})},
        {a59, b40, "mergespace #|#\n", tokens({a59, b40})},
        {a59, b40, "mergescore #|#\n", tokens({a59, b40})},
    };
    for (const auto& c : cases) {
        run_out r = retokenise_text(tokens({c.first, c.second}), c.rule, {});
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.output, kt::unicode_text(kt::unicode_file(c.expected)))
            << c.rule << " " << c.first.size() << "+" << c.second.size();
    }
}

TEST(Retokenise, NoSplitWhileTwelveTokensArePushedBack) {
    // Each split cuts off the last unit and pushes a token back; after 12 the
    // rest of the word stays whole.
    run_out r = retokenise_text(tokens({"abcdefghijklmnop", "."}), "split #|*\n", {});
    EXPECT_EQ(r.result, 0);
    std::string expected = "s00001 w001 abcd\t*** \n";
    for (char c = 'e'; c <= 'p'; ++c) expected += "/>\ns00001 w001 " + std::string(1, c) + "\t*** \n";
    expected += "s00001 w002 .\t*** \n";
    EXPECT_EQ(r.output, expected);
    // A merge with the piece after cur takes the next piece off the stack,
    // which makes room for one more split: abcd_e splits again.
    r = retokenise_text(tokens({"abcdefghijklmnop", "."}), "split #|*\nmergescore abcd|e\n", {});
    EXPECT_EQ(r.result, 0);
    expected = "s00001 w001 abcd_\t*** \n";
    for (char c = 'e'; c <= 'p'; ++c) expected += "/>\ns00001 w001 " + std::string(1, c) + "\t*** \n";
    expected += "s00001 w002 .\t*** \n";
    EXPECT_EQ(r.output, expected);
}

// An output that takes no byte: the failed write is reported as soon as the
// buffer is written out, whether the token there was changed by a rule or is
// written as it stood, and nothing is read or written after it.
TEST(Retokenise, FailedWriteStopsThePass) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::vector<std::string> forms;
    for (int i = 0; i < 3000; ++i) forms.push_back(i % 2 ? "cats" : "dog");
    for (const char* rules : {"split #|s\n", "split #|x\n"}) {
        kt::temp_dir dir;
        dir.write("in.txt", kt::unicode_file(tokens(forms)));
        dir.write("rules.txt", kt::unicode_file(rules));
        dir.write("exc.txt", kt::unicode_file(lexicon({"dogs"})));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int r = retokenise(dir.file("in.txt").c_str(), "/dev/full", dir.file("rules.txt").c_str(),
                           dir.file("exc.txt").c_str());
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 1) << rules;
        EXPECT_EQ(out, "Error writing token/tag line to file!\n") << rules;
        EXPECT_EQ(err, "There was an error writing to /dev/full. Output may contain errors.\n") << rules;
        EXPECT_EQ(open_stream_count(), 0) << rules;
    }
}

// Rules are passed over early by what their parts ask of a form's first and
// last units and its length, and lines by a compare of their form's first
// four and last four units; that must never pass over a rule that applies.
// Every form of up to four units over "a", "b", "#", "*" and "+" (which the
// line compare takes together with the wildcards), of five over "a", "b" and
// "*" and of six over "a" and "b", each followed by ".", meets each rule,
// among them rules whose literal parts run past four units, end within them,
// or hold "*": a split happens exactly when wildcard_match gives a match and
// both pieces are non-empty, a merge with the "." exactly when the
// left part matches (the forms that meet the right part "." themselves, such
// as "#" and "*#", are left out there: they would join the tokens before them).
TEST(Retokenise, RulesApplyWheneverTheirPatternMatches) {
    std::vector<std::string> forms;
    auto add_forms = [&forms](const std::string& alphabet, std::size_t from, std::size_t to) {
        for (std::size_t n = from; n <= to; ++n) {
            std::size_t count = 1;
            for (std::size_t i = 0; i < n; ++i) count *= alphabet.size();
            for (std::size_t k = 0; k < count; ++k) {
                std::string f;
                for (std::size_t i = 0, v = k; i < n; ++i, v /= alphabet.size()) f += alphabet[v % alphabet.size()];
                forms.push_back(f);
            }
        }
    };
    add_forms("ab#*+", 1, 4);
    add_forms("ab*", 5, 5);
    add_forms("ab", 6, 6);
    std::vector<std::string> input;
    for (const std::string& f : forms) {
        input.push_back(f);
        input.push_back(".");
    }
    auto match = [](const std::string& form, const std::string& pattern) {
        std::vector<std::uint16_t> f(form.begin(), form.end()), p(pattern.begin(), pattern.end());
        f.push_back(0);
        p.push_back(0);
        return wildcard_match(f.data(), p.data()) != 0;
    };
    struct rule_case {
        std::string left, right;
    };
    const std::vector<rule_case> splits = {{"ab", "#"}, {"a", "#"},  {"a*", "#"}, {"b", "b#"}, {"#", "ab"},
                                           {"#", "b"},  {"#", "*b"}, {"#", "ba"}, {"#", "a*"}, {"a", "b"},
                                           {"*", "b"},  {"ab", "b"}, {"b", "*"}, {"abab", "#"}, {"aba", "b#"},
                                           {"ab*ba", "#"}, {"a", "bab#"}, {"#", "abab"}, {"#", "babab"},
                                           {"#", "a*ab"}, {"#", "bb*"}, {"abab", "a"}, {"aa", "*"}};
    for (const rule_case& c : splits) {
        run_out r = retokenise_text(tokens(input), "split " + c.left + "|" + c.right + "\n", {});
        ASSERT_EQ(r.result, 0);
        // The lines of each form up to its "." line: a marker shows a split.
        std::size_t at = 0;
        for (const std::string& f : forms) {
            std::size_t dot = r.output.find(" .\t", at);
            ASSERT_NE(dot, std::string::npos);
            bool split = r.output.substr(at, dot - at).find("/>") != std::string::npos;
            const std::string pattern = c.left + c.right;
            int k = pattern[0] == '#' ? static_cast<int>(f.size() - c.right.size()) : static_cast<int>(c.left.size());
            EXPECT_EQ(split, match(f, pattern) && k > 0 && k < static_cast<int>(f.size()))
                << "split " << c.left << "|" << c.right << " on " << f;
            at = dot + 3;
        }
    }
    std::vector<std::string> merge_forms, merge_input;
    for (const std::string& f : forms) {
        if (match(f, ".")) continue;
        merge_forms.push_back(f);
        merge_input.push_back(f);
        merge_input.push_back(".");
    }
    for (const std::string left : {"ab", "a", "a*", "#b", "#*b", "#ab", "*", "b#", "#a*", "abab", "ababa", "abab#",
                                   "ab*b", "#abab", "#b*ba", "#aab", "aba", "b*"}) {
        run_out r = retokenise_text(tokens(merge_input), "merge " + left + "|.\n", {});
        ASSERT_EQ(r.result, 0);
        // The output's lines in turn: each form merged with its "." or
        // followed by it.
        std::size_t at = 0;
        auto next_form = [&] {
            std::size_t start = r.output.find(' ', r.output.find(' ', at) + 1) + 1;
            std::size_t tab = r.output.find('\t', start);
            at = r.output.find('\n', tab) + 1;
            return r.output.substr(start, tab - start);
        };
        for (const std::string& f : merge_forms) {
            const std::string form = next_form();
            bool merged = form == f + ".";
            if (!merged) {
                ASSERT_EQ(form, f) << "merge " << left << "|.";
                ASSERT_EQ(next_form(), ".") << "merge " << left << "|. after " << f;
            }
            EXPECT_EQ(merged, match(f, left)) << "merge " << left << "|. on " << f;
        }
    }
}

TEST(Retokenise, RuleAfterTheHundredthIsNeverUsed) {
    std::string rules;
    for (int i = 0; i < 100; ++i) rules += "merge x" + std::to_string(i) + "|y\n";
    run_out r = retokenise_text(tokens({"cats"}), rules + "split #|s\n", {});
    EXPECT_EQ(r.output, tokens({"cats"}));
    r = retokenise_text(tokens({"cats"}), rules.substr(rules.find('\n') + 1) + "split #|s\n", {});
    EXPECT_EQ(r.output, "s00001 w001 cat\t*** \n/>\ns00001 w001 s\t*** \n");
}

struct failure_case {
    const char* name;
    std::string rules_bytes, exceptions_bytes, input_bytes;
    std::string err;  // standard error, with DIR/ for the directory
    bool output_made;
};

TEST(Retokenise, Failures) {
    const std::string rules = kt::unicode_file("split #|s\n");
    const std::string exc = kt::unicode_file("");
    const std::string in = kt::unicode_file(tokens({"cats"}));
    failure_case cases[] = {
        {"rules not unicode", kt::unicode_file_nobom("split #|s\n"), exc, in,
         "File DIR/rules.txt is not recognised as Unicode! Output may contain errors.\n", false},
        {"exceptions not unicode", rules, kt::unicode_file_nobom(""), in,
         "Specified lexicon source file not recognised as Unicode!"
         "There was an error closing DIR/rules.txt. Output may contain errors.\n",
         false},
        {"input not unicode", rules, exc, kt::unicode_file_nobom(tokens({"cats"})),
         "File DIR/in.txt is not recognised as Unicode! Output may contain errors.\n", false},
        {"input empty", rules, exc, "", "File DIR/in.txt is not recognised as Unicode! Output may contain errors.\n",
         false},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("rules.txt", c.rules_bytes);
        dir.write("exc.txt", c.exceptions_bytes);
        dir.write("in.txt", c.input_bytes);
        testing::internal::CaptureStderr();
        int r = retokenise(dir.file("in.txt").c_str(), dir.file("out.txt").c_str(), dir.file("rules.txt").c_str(),
                           dir.file("exc.txt").c_str());
        std::string err = testing::internal::GetCapturedStderr();
        std::string expected = c.err;
        for (size_t p; (p = expected.find("DIR")) != std::string::npos;) expected.replace(p, 3, dir.path());
        EXPECT_EQ(r, 1) << c.name;
        EXPECT_EQ(err, expected) << c.name;
        EXPECT_EQ(dir.exists("out.txt"), c.output_made) << c.name;
        EXPECT_EQ(open_stream_count(), 0) << c.name;
    }
    // A missing exceptions file: the lexicon loader reports it, then the rules file.
    kt::temp_dir dir;
    dir.write("rules.txt", rules);
    dir.write("in.txt", in);
    testing::internal::CaptureStderr();
    int r = retokenise(dir.file("in.txt").c_str(), dir.file("out.txt").c_str(), dir.file("rules.txt").c_str(),
                       dir.file("none.txt").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(err, "There was an error opening " + dir.file("none.txt") +
                       ". Output may contain errors.\nThere was an error closing " + dir.file("rules.txt") +
                       ". Output may contain errors.\n");
    EXPECT_FALSE(dir.exists("out.txt"));
}

}  // namespace
