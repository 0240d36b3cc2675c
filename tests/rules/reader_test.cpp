// The rule list reader: line kinds by their first two units, the fields of
// condition and action lines, and the first refused line ending the list.
#include <gtest/gtest.h>

#include "platform/stream.h"
#include "rules/conditions.h"
#include "rules/keywords.h"
#include "rules/rule.h"
#include "tests/rules/fixtures.h"
#include "tests/support/runner.h"

namespace {

// A loaded list as "keyword offset arg; ...; action arg || next rule".
std::string describe(const rule* list) {
    std::string out;
    for (const rule* r = list; r; r = r->next) {
        if (!out.empty()) out += " || ";
        for (const condition* c = r->conditions; c; c = c->next) {
            // Unknown test or action codes show as "?" instead of failing.
            const condition_keyword* k = condition_keyword_of(c->test);
            out += std::string(k ? k->name : "?") + " " + std::to_string(c->offset) + " " +
                   rt::narrow(c->arg) + "; ";
        }
        const action_keyword* a = action_keyword_of(r->action);
        out += std::string(a ? a->name : "?") + " " + rt::narrow(r->action_arg);
    }
    // A null list shows as "(none)".
    return out.empty() ? "(none)" : out;
}

// Each call writes the bytes to its own temporary file; rulelist_ptr frees the loaded list once it
// has been described.
std::string load_text(const std::string& bytes) {
    kt::temp_dir d;
    d.write("rules.txt", bytes);
    rulelist_ptr list(load_rulelist(d.file("rules.txt").c_str()));
    return describe(list.get());
}

// name labels a failing case; expected is the describe form of the list that text loads into.
struct reader_case {
    const char* name;
    const char* text;  // "\n" becomes CR LF
    const char* expected;
};

// A rule is a run of condition lines ended by one action line. Many cases open with "a add X" so
// that a refused line shows as the list stopping there: "add X" alone means all after it was
// dropped. Condition word arguments are lower-cased, tag and action arguments kept; offsets have
// at most two digits, an empty one is 0, and the this-keywords read none, so a digit there is the
// argument.
const reader_case cases[] = {
    {"example list",
     "/ nouns after determiners\nc ifprevtaginc 1 DT\nc ifthistaginc N*\na select N*\n\n"
     "c ifthiswordis that\nc ifnexttaginc 1 NN#\na delete WDT\n",
     "ifprevtaginc 1 DT; ifthistaginc 0 N*; select N* || ifthiswordis 0 that; ifnexttaginc 1 NN#; delete WDT"},
    {"only the mark", "", "(none)"},
    {"only comments and blanks", "/ one\n\n// two\nxyz\n", "(none)"},
    {"rule without conditions first", "a add VB\nc ifthistagis NN\na select NN\n",
     "add VB || ifthistagis 0 NN; select NN"},
    {"keyword and word argument lower-cased", "c IFTHISWORDIS The\na ASSIGN Nn\n", "ifthiswordis 0 the; assign Nn"},
    {"tag argument kept", "c IfThisTagIs NN\na select NN\n", "ifthistagis 0 NN; select NN"},
    {"offset twelve", "c ifprevtagis 12 DT\na select NN\n", "ifprevtagis 12 DT; select NN"},
    {"offset tens first", "c ifprevtagis 07 DT\na select NN\n", "ifprevtagis 7 DT; select NN"},
    {"offset 99", "c ifnextwordis 99 x\na select NN\n", "ifnextwordis 99 x; select NN"},
    {"offset three digits refused", "a add X\nc ifprevtagis 123 DT\na select NN\n", "add X"},
    {"offset 1x refused", "a add X\nc ifprevtagis 1x DT\na select NN\n", "add X"},
    {"offset 1 then CR LF refused", "a add X\nc ifprevtagis 1\na select NN\n", "add X"},
    {"empty offset acts as 0", "c ifprevtagis  DT\na select NN\n", "ifprevtagis 0 DT; select NN"},
    {"digit after this keyword is the argument", "c ifthistagis 1 DT\na select NN\n", "ifthistagis 0 1; select NN"},
    {"empty argument refused", "a add X\nc ifthiswordis  the\na select NN\na add Y\n", "add X"},
    {"unknown keyword refused", "a add X\nc ifthatwordis the\na select NN\n", "add X"},
    {"tab belongs to the keyword", "a add X\nc ifthiswordis\tthe\na select NN\n", "add X"},
    {"capital C is a comment", "C ifthiswordis the\na select NN\n", "select NN"},
    {"capital A is a comment", "A select NN\na add X\n", "add X"},
    {"lone slash hides the next line", "/\na add X\na add Y\n", "add Y"},
    {"lone c hides the next line", "c\na add X\na add Y\n", "add Y"},
    {"double slash hides nothing", "//\na add X\na add Y\n", "add X || add Y"},
    {"rest of condition line passed over", "c ifthiswordis the cat\na select NN extra words\na add Y\n",
     "ifthiswordis 0 the; select NN || add Y"},
    {"argument ends at a no-break space", "c ifthiswordis the\xC2\xA0" "cat\na add Y\n", "ifthiswordis 0 the; add Y"},
    {"wildcards kept", "c ifthiswordis #ING\na select N*\n", "ifthiswordis 0 #ing; select N*"},
    {"unknown action refused", "a add X\nc ifthiswordis the\na choose NN\na add Y\n", "add X"},
    {"action with empty argument refused", "a add X\na assign \na add Y\n", "add X"},
    {"action with double blank refused", "a add X\na select  NN\na add Y\n", "add X"},
    {"condition after the last action dropped", "a add X\nc ifthiswordis the\n", "add X"},
    {"all five actions", "a assign A\na add B\na select C\na delete D\na deletenot E\n",
     "assign A || add B || select C || delete D || deletenot E"},
    {"all prev and next keywords read an offset",
     "c ifprevwordis 1 a\nc ifprevtagis 2 B\nc ifprevtaginc 3 C\nc ifnextwordis 4 d\nc ifnexttagis 5 E\n"
     "c ifnexttaginc 6 F\nc ifprevwordisnot 7 g\nc ifprevtagisnot 8 H\nc ifprevtagincnot 9 I\n"
     "c ifnextwordisnot 10 j\nc ifnexttagisnot 11 K\nc ifnexttagincnot 12 L\na add X\n",
     "ifprevwordis 1 a; ifprevtagis 2 B; ifprevtaginc 3 C; ifnextwordis 4 d; ifnexttagis 5 E; "
     "ifnexttaginc 6 F; ifprevwordisnot 7 g; ifprevtagisnot 8 H; ifprevtagincnot 9 I; "
     "ifnextwordisnot 10 j; ifnexttagisnot 11 K; ifnexttagincnot 12 L; add X"},
    {"this keywords read no offset",
     "c ifthiswordis A\nc ifthistagis B\nc ifthistaginc C\nc ifthiswordisnot D\nc ifthistagisnot E\n"
     "c ifthistagincnot F\na add X\n",
     "ifthiswordis 0 a; ifthistagis 0 B; ifthistaginc 0 C; ifthiswordisnot 0 d; ifthistagisnot 0 E; "
     "ifthistagincnot 0 F; add X"},
};

// Runs every entry of cases as a test of its own.
class ReaderTable : public ::testing::TestWithParam<reader_case> {};

// Each text becomes a file with a byte order mark and CR LF line ends before loading.
TEST_P(ReaderTable, Reads) {
    const reader_case& c = GetParam();
    EXPECT_EQ(load_text(kt::unicode_file(c.text)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, ReaderTable, ::testing::ValuesIn(cases));

// A final action line needs no line end to close its rule.
TEST(Reader, LastActionLineWithoutLineEndCompletesItsRule) {
    EXPECT_EQ(load_text(kt::unicode_file("a add X\nc ifthiswordis the\na select NN")),
              "add X || ifthiswordis 0 the; select NN");
}

// A final condition line without a line end is refused, so only the rules before it remain.
TEST(Reader, LastConditionLineWithoutLineEndIsRefused) {
    EXPECT_EQ(load_text(kt::unicode_file("a add X\nc ifthiswordis the")), "add X");
}

// Lines ended by LF alone: each condition and action line swallows the next,
// and a comment or empty line runs on to the end of the file.
TEST(Reader, LinesEndedByLfAlone) {
    // Written by hand as FF FE plus UTF-16LE, since unicode_file would turn each LF into CR LF.
    std::string bom = "\xFF\xFE";
    // Each "lost" line is swallowed by the condition or action line before it, so both rules still
    // load.
    EXPECT_EQ(load_text(bom + kt::utf16le("c ifthiswordis the\nlost\na select NN\nlost too\na add X\n")),
              "ifthiswordis 0 the; select NN || add X");
    // After "a add X" swallows "lost", the comment runs on to the end of the file and "a add Y" is
    // never read.
    EXPECT_EQ(load_text(bom + kt::utf16le("a add X\nlost\n/ comment\na add Y\n")), "add X");
}

TEST(Reader, OverLongArgumentsAreCutToTheirFields) {
    std::string word(150, 'w');
    std::string tag = "ABCDEFGHIJKLM";
    std::string got = load_text(kt::unicode_file("c ifthiswordis " + word + " rest\na select " + tag + "\na add Y\n"));
    // Over-long arguments are cut, not refused: the word to 100 units, the tag to 9, and " rest"
    // is passed over while "a add Y" still loads.
    EXPECT_EQ(got, "ifthiswordis 0 " + std::string(100, 'w') + "; select ABCDEFGHI || add Y");
}

TEST(Reader, LongLinesArePassedOverWhole) {
    std::string comment = "/" + std::string(3000, 'x');
    std::string keyword = "c " + std::string(3000, 'k') + " arg";
    // The 3000-unit comment is passed over whole, so "a add X" loads; the 3000-unit keyword is
    // unknown and ends the list, dropping "a add Y".
    EXPECT_EQ(load_text(kt::unicode_file(comment + "\na add X\n" + keyword + "\na add Y\n")), "add X");
}

TEST(Reader, FailuresOfTheFile) {
    kt::temp_dir d;
    d.write("nomark.txt", kt::unicode_file_nobom("a add X\n"));
    // A file without the byte order mark is refused on standard output, a missing one on standard
    // error; both return null.
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_rulelist(d.file("nomark.txt").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unicode file not recognised. Rulelist could not load.\n");

    std::string missing = d.file("missing.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_rulelist(missing.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + missing + ". Output may contain errors.\n");
    // Neither failure may leave a stream open.
    EXPECT_EQ(open_stream_count(), 0);
}

TEST(Reader, CopyConditionKeepsEveryField) {
    condition* next = rt::make_condition(cond_ifthistaginc, 0, "NN");
    condition* c = rt::make_condition(cond_ifprevtagis, 3, "DT");
    c->next = next;
    // copy_condition copies test, offset and arg and keeps the same next pointer, so next is
    // shared and deleted only once below.
    condition* copy = copy_condition(c);
    EXPECT_EQ(copy->test, c->test);
    EXPECT_EQ(copy->offset, 3);
    EXPECT_EQ(rt::narrow(copy->arg), "DT");
    EXPECT_EQ(copy->next, next);
    delete copy;
    delete c;
    delete next;
}

}  // namespace
