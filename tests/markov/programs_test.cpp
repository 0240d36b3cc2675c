// kelchain, kelchaindump and build_matrix, run as programs on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "markov/chain.h"
#include "markov/matrix.h"
#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

using mk::make_matrix;
using namespace std::string_literals;

namespace {

const std::string bom("\xff\xfe", 2);

void write_matrix_file(const kt::temp_dir& dir, const transition_matrix* m, const std::string& name = "m.bin") {
    ASSERT_EQ(write_matrix(m, dir.file(name).c_str()), 0);
}

// A matrix over the names with every cell among them set to p.
mk::matrix_ptr flat(const std::vector<std::string>& names, double p) {
    auto m = make_matrix(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = 0; j < names.size(); ++j) m->prob[i][j] = p;
    return m;
}

std::string line(int w, const std::string& word, const std::string& code_and_tags) {
    char no[8];
    std::snprintf(no, sizeof no, "%03d", w);
    return "s00001 w" + std::string(no) + " " + word + "\t" + code_and_tags + "\n";
}

// A token file and the output expected of it, built a line at a time.
struct in_and_out {
    std::string in, expected;
    int w = 1;
    void add(const std::string& word, const std::string& in_tags, const std::string& out_tags) {
        in += line(w, word, in_tags);
        expected += line(w++, word, out_tags);
    }
};

kt::run_result kelchain(const kt::temp_dir& dir, const std::string& input) {
    dir.write("in.txt", kt::unicode_file(input));
    return kt::run("kelchain", {"in.txt", "out.txt", "m.bin"}, dir);
}

}  // namespace

// ---- kelchain ----

TEST(Kelchain, WrongArgumentCounts) {
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"a", "b"},
         "You have supplied too few arguments.\nThis program requires 3 arguments after the program name.\n"
         "You require an additional 1 arguments.\n"},
        {{"a", "b", "c", "d", "e"},
         "This program requires 3 arguments after the program name.\nYou have supplied 2 too many arguments.\n"},
    };
    for (const auto& c : cases) {
        auto r = kt::run("kelchain", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Kelchain, MatrixThatCannotBeLoadedLeavesTheOutputAlone) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(line(1, "a", "KA1 X Y")));
    dir.write("short.bin", std::string(11543999, '\0'));
    struct {
        const char* matrix;
        std::string err;
    } cases[] = {
        {"missing.bin", "There was an error opening missing.bin. Output may contain errors.\n"},
        {"short.bin", "There was an error reading from short.bin. Output may contain errors.\n"},
    };
    for (const auto& c : cases) {
        auto r = kt::run("kelchain", {"in.txt", "out.txt", c.matrix}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Failed to load the transition matrix. Kelchain aborts.\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

TEST(Kelchain, BadInputs) {
    kt::temp_dir dir;
    write_matrix_file(dir, make_matrix({"X"}).get());
    dir.write("nomark.txt", kt::unicode_file_nobom(line(1, "a", "KA1 X")));
    dir.write("out.txt", "keep");
    struct {
        const char* input;
        std::string err;
    } cases[] = {
        {"missing.txt", "There was an error opening missing.txt. Output may contain errors.\n"},
        {"nomark.txt", "File nomark.txt is not recognised as Unicode! Output may contain errors.\n"},
    };
    for (const auto& c : cases) {
        auto r = kt::run("kelchain", {c.input, "out.txt", "m.bin"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("out.txt"), "keep");
    }

    dir.write("in.txt", kt::unicode_file(line(1, "a", "KA1 X")));
    auto r = kt::run("kelchain", {"in.txt", "no/such/out.txt", "m.bin"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error opening no/such/out.txt. Output may contain errors.\n");
}

TEST(Kelchain, InputWithoutTokens) {
    kt::temp_dir dir;
    write_matrix_file(dir, make_matrix({"X"}).get());
    auto r = kelchain(dir, "/ a comment only\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unable to read any tokens from file in.txt !");
    EXPECT_EQ(dir.read("out.txt"), bom);
}

TEST(Kelchain, UnambiguousTokensAreCopiedAndCommentsDropped) {
    kt::temp_dir dir;
    write_matrix_file(dir, make_matrix({"X"}).get());
    auto r = kelchain(dir, "/ header\n" + line(1, "a b", "KA1 X/70") + "/>\n" + line(2, "<p>", "*VE NULL") +
                               line(3, "c", "R0Z ") + line(4, "d", "KA2 Q"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.txt"), kt::unicode_file(line(1, "a b", "KA1 X/70") + line(2, "<p>", "*VE NULL") +
                                                    line(3, "c", "R0Z ") + line(4, "d", "KA2 Q")));
}

TEST(Kelchain, FirstSpanWithoutContextLaterSpansWithIt) {
    kt::temp_dir dir;
    write_matrix_file(dir, flat({"X", "Y", "Z"}, 0.5).get());
    // Both spans alike: without a context the weights of the first token do
    // not count (a tie, so X); with the context Z they do (Y). The markup
    // token between never becomes the context.
    auto r = kelchain(dir, line(1, "a", "KA1 X/10 Y/90") + line(2, "b", "KA1 Z/80") + line(3, "<p>", "*VE NULL") +
                               line(4, "c", "KA1 X/10 Y/90") + line(5, "d", "R01 Z"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              line(1, "a", "KCH X") + line(2, "b", "KCH Z") + line(3, "<p>", "*VE NULL") + line(4, "c", "KCH Y") +
                  line(5, "d", "KCH Z"));
}

TEST(Kelchain, LinesWrittenOtherwiseThanReadAreWrittenFromTheirRecords) {
    // A value with a leading zero and a word form over 99 units come back as
    // the record holds them, in a span and out of one; the plain lines
    // between are decided or copied as usual.
    kt::temp_dir dir;
    write_matrix_file(dir, flat({"X", "Y"}, 0.5).get());
    const std::string long_form(120, 'w');
    auto r = kelchain(dir, line(1, "a", "KA1 X/07") + line(2, long_form, "KA1 X/05 Y/50") + line(3, "b", "KA1 X Y/60") +
                               line(4, "c", "KA1 Y/06") + line(5, "d", "KA1 X"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              line(1, "a", "KA1 X/7") + line(2, long_form.substr(0, 99), "KCH Y") + line(3, "b", "KCH Y") +
                  line(4, "c", "KCH Y") + line(5, "d", "KA1 X"));
}

TEST(Kelchain, FiftyOneAmbiguousTokensMakeTwoSpans) {
    kt::temp_dir dir;
    auto m = make_matrix({"X", "Y", "Z"});
    mk::set(m.get(), "X", "X", 0.9);
    mk::set(m.get(), "X", "Y", 0.1);
    mk::set(m.get(), "Y", "X", 0.1);
    mk::set(m.get(), "Y", "Y", 0.9);
    mk::set(m.get(), "X", "Z", 0.1);
    mk::set(m.get(), "Y", "Z", 0.5);
    write_matrix_file(dir, m.get());
    // Tokens 1 to 50 fill the first window and are decided X; token 51 is
    // decided with token 50 as its context (X: .9 x .4 x .1 beats Y: .1 x .6 x .5;
    // without the context Y would win).
    std::string in, expected;
    for (int i = 1; i <= 50; ++i) {
        in += line(i, "w", "KA1 X/90 Y/10");
        expected += line(i, "w", "KCH X");
    }
    in += line(51, "w", "KA1 X/40 Y/60") + line(52, "z", "KA1 Z");
    expected += line(51, "w", "KCH X") + line(52, "z", "KCH Z");
    auto r = kelchain(dir, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), expected);
}

TEST(Kelchain, FatalStopsOfTheDecoder) {
    struct {
        const char* name;
        std::string input;
        std::string out;
        std::string written;  // lines before the span
    } cases[] = {
        {"tag not in the matrix", line(1, "a", "KA1 X") + line(2, "b", "KA1 X QQ") + line(3, "c", "KA1 X"),
         "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [QQ\0\0\0\0] .\n"s,
         line(1, "a", "KA1 X")},
        {"context tag not in the matrix", line(1, "a", "KA1 ABCDEFGHI") + line(2, "b", "KA1 X X"),
         "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [ABCDEF] .\n", line(1, "a", "KA1 ABCDEFGHI")},
        // Without a context the first token's tags are looked up as the paths
        // ask for them: its first tag, the next token's tags, its further tags.
        {"next token's tag before the first token's second", line(1, "a", "KA1 X Q1") + line(2, "b", "KA1 Q2 X"),
         "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [Q2\0\0\0\0] .\n"s, ""},
        {"first token's second tag after the next token's", line(1, "a", "KA1 X Q1") + line(2, "b", "KA1 X X"),
         "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [Q1\0\0\0\0] .\n"s, ""},
        {"anchor without tags", line(1, "a", "KA1 X X") + line(2, "b", "KA1 "),
         "Error! markovchain() has tried to execute a NULL pointer to a path!\n\nKelchain aborts.\n\n", ""},
        {"markup token with further tags after a context", line(1, "a", "KA1 X") + line(2, "<p>", "*VE NULL X"),
         "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [NULL\0\0] .\n"s,
         line(1, "a", "KA1 X")},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        write_matrix_file(dir, make_matrix({"X"}).get());
        auto r = kelchain(dir, c.input);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), c.written) << c.name;
    }
}

TEST(Kelchain, EveryTagOfASpanTokenIsReadWhateverItsLength) {
    // Tags of one to nine units, with units below "0" in them: each wins in
    // turn through the transition from the context, so each must be read whole.
    const std::vector<std::string> names = {"A", "B-C", "ABCDEFGH", "ABCDEFGHI", "!"};
    for (const char* name : {"B-C", "ABCDEFGH", "ABCDEFGHI", "!"}) {
        const std::string winner = name;
        kt::temp_dir dir;
        auto m = flat(names, 0.1);
        mk::set(m.get(), "A", winner, 0.9);
        write_matrix_file(dir, m.get());
        auto r = kelchain(dir, line(1, "a", "KA1 A") + line(2, "b", "KA1 ABCDEFGHI/50 ABCDEFGH/50 B-C/50 !/50") +
                                   line(3, "c", "KA1 A"));
        EXPECT_EQ(r.status, 0) << winner;
        EXPECT_EQ(r.out + r.err, "") << winner;
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
                  line(1, "a", "KA1 A") + line(2, "b", "KCH " + winner) + line(3, "c", "KCH A"))
            << winner;
    }
}

TEST(Kelchain, ProbabilitiesOfEveryLengthWeighTheirTags) {
    // With every transition alike only the weights decide: probabilities of
    // one to three digits on the first tag and on later ones, none at all,
    // and a nine-unit tag that ends its line.
    struct case_ {
        std::string tags, winner;
    };
    const std::vector<case_> cases = {
        {"X/9 Y/10", "Y"},         {"X/100 Y/99", "X"},      {"X/255 Y/200", "X"},
        {"X/5 Y", "X"},            {"X Y/1", "Y"},           {"X/12 Y/120", "Y"},
        {"X/120 Y/12", "X"},       {"X/50 Y/50 Z/51", "Z"},  {"X/50 Y/7 Z/3 ABCDEFGHI/60", "ABCDEFGHI"},
        {"X/10 ABCDEFGHI/9", "X"}, {"ABCDEFGHI/9 X", "ABCDEFGHI"},
    };
    for (const case_& c : cases) {
        kt::temp_dir dir;
        write_matrix_file(dir, flat({"X", "Y", "Z", "ABCDEFGHI"}, 0.5).get());
        auto r = kelchain(dir, line(1, "a", "KA1 Z") + line(2, "b", "KA1 " + c.tags) + line(3, "c", "KA1 Z/40"));
        EXPECT_EQ(r.status, 0) << c.tags;
        EXPECT_EQ(r.out + r.err, "") << c.tags;
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
                  line(1, "a", "KA1 Z") + line(2, "b", "KCH " + c.winner) + line(3, "c", "KCH Z"))
            << c.tags;
    }
}

TEST(Kelchain, TagListsSeenBeforeAreReadAsTheyStand) {
    // The same tag lists again and again, on lines of other lengths, among
    // lists that differ from them in one unit early, midway or late: each
    // line's own tags decide it (with every transition alike, the first tag
    // of the highest probability wins) and its chosen tag is written whole.
    struct case_ {
        std::string word, tags, winner;
    };
    const std::vector<case_> cases = {
        {"a", "AB/50 CD/50 EF/50 X/10", "AB"},         {"bbbbbbbbbbbbbbb", "AB/50 CD/50 EF/50 X/90", "X"},
        {"cc", "AB/50 CD/50 EF/50 X/10", "AB"},        {"d", "AB/50 CD/90 EF/50 X/10", "CD"},
        {"eeeeeee", "AB/50 CD/50 EF/50 X/90", "X"},    {"f", "AB/50 CD/90 EF/50 X/10", "CD"},
        {"g", "NN/10 VB/20", "VB"},                    {"hhhh", "NN/30 VB/20", "NN"},
        {"iii", "NN/10 VB/20", "VB"},                  {"j", "NN/30 VB/20", "NN"},
        {"k", "ABCDEFGHI/50 X/60 NN", "X"},            {"llllll", "ABCDEFGHI/70 X/60 NN", "ABCDEFGHI"},
        {"m", "ABCDEFGHI/50 X/60 NN", "X"},            {"n", "NN VB", "NN"},
        {"oooooooooooo", "NN VB/1", "VB"},             {"p", "NN VB", "NN"},
        // Lists of 19 and 20 units that differ only past their 16th (the
        // first two of them share a place in the store of lists seen before),
        // and lists of five tags.
        {"q", "CD/1 EF/1 A/10 B/10", "A"},             {"r", "CD/1 EF/1 A/10 B/29", "B"},
        {"s", "CD/1 EF/1 A/10 B/10", "A"},             {"tt", "CD/1 EF/1 A/10 B/29", "B"},
        {"u", "A/1 CD/1 EFG/1 NN/90", "NN"},           {"v", "A/1 CD/1 EFG/1 VB/90", "VB"},
        {"w", "A/1 B/1 C/1 NN/90 VB/9", "NN"},         {"x", "A/1 B/1 C/1 NN/9 VB/90", "VB"},
        {"y", "A/1 B/1 C/1 NN/90 VB/9", "NN"},         {"zz", "A/1 B/1 C/1 NN/9 VB/90", "VB"},
    };
    kt::temp_dir dir;
    write_matrix_file(dir, flat({"AB", "CD", "EF", "X", "NN", "VB", "ABCDEFGHI", "Z", "A", "B", "C", "EFG"}, 0.5).get());
    std::string in, expected;
    int w = 1;
    for (const case_& c : cases) {
        in += line(w, c.word, "KA1 " + c.tags) + line(w + 1, "z", "KA1 Z/50");
        expected += line(w, c.word, "KCH " + c.winner) + line(w + 1, "z", "KCH Z");
        w += 2;
    }
    auto r = kelchain(dir, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), expected);
}

TEST(Kelchain, SingleTagLinesSeenBeforeAreReadAsTheyStand) {
    // Anchors and tokens tagged "NULL" inside spans, each line seen again and
    // again: each anchor's own tag decides the line before it (through the
    // transition into it), and a "NULL" line is stepped over and written as it
    // was read.
    struct case_ {
        std::string anchor, winner;
        bool null_between;
    };
    const std::vector<case_> cases = {
        {"P", "AB", true},  {"Q/50", "CD", false}, {"P/50", "AB", false}, {"Q", "CD", true},
        {"P", "AB", false}, {"Q/50", "CD", true},  {"P/50", "AB", true},  {"Q", "CD", false},
        {"Q", "CD", true},  {"P", "AB", true},
    };
    kt::temp_dir dir;
    auto m = flat({"AB", "CD", "P", "Q"}, 0.5);
    mk::set(m.get(), "AB", "P", 0.9);
    mk::set(m.get(), "CD", "Q", 0.9);
    write_matrix_file(dir, m.get());
    in_and_out f;
    for (const case_& c : cases) {
        f.add("x", "KA1 AB CD", "KCH " + c.winner);
        if (c.null_between) f.add("<p>", "*VE NULL", "*VE NULL");
        f.add("y", "KA1 " + c.anchor, "KCH " + c.anchor.substr(0, 1));
    }
    auto r = kelchain(dir, f.in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), f.expected);
}

TEST(Kelchain, ThousandsOfTagListsEachDecideTheirOwnLines) {
    // Far more distinct tag lists than any store of lists seen before could
    // keep apart by place alone, each seen once or more in shuffled order,
    // those after a common head differing only in their last units: with
    // every transition alike, the first tag of the highest probability
    // wins, so a line decided by another line's tags shows.
    struct list {
        std::string tags, winner;
    };
    std::vector<list> lists;
    for (const std::string head : {"", "C/1 D/1 ", "C/1 D/1 E/1 "})
        for (int p = 1; p <= 99; ++p)
            for (int q = 1; q <= 99; q += 3)
                lists.push_back({head + "A/" + std::to_string(p) + " B/" + std::to_string(q),
                                 p == 1 && q == 1 && !head.empty() ? "C" : p >= q ? "A" : "B"});
    const std::size_t distinct = lists.size();
    for (std::size_t i = 0; i < distinct; i += 2) lists.push_back(lists[i]);
    std::shuffle(lists.begin(), lists.end(), std::mt19937(5));
    kt::temp_dir dir;
    write_matrix_file(dir, flat({"A", "B", "C", "D", "E", "Z"}, 0.5).get());
    // A context first: without one the first token's weights do not count.
    std::string in = line(1, "c", "KA1 Z"), expected = in;
    for (const list& l : lists) {
        in += line(1, "w", "KA1 " + l.tags) + line(2, "z", "KA1 Z");
        expected += line(1, "w", "KCH " + l.winner) + line(2, "z", "KCH Z");
    }
    auto r = kelchain(dir, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // The first line that differs, not the whole file.
    const std::string out = kt::unicode_text(dir.read("out.txt"));
    const auto at = std::mismatch(out.begin(), out.end(), expected.begin(), expected.end());
    const std::size_t from = expected.rfind('\n', at.second - expected.begin()) + 1;
    EXPECT_EQ(out.substr(from, 80), expected.substr(from, 80));
}

TEST(Kelchain, SpansSeenBeforeAreDecidedByTheirContextAndAnchor) {
    // The same line of two tags and its anchor again and again, after
    // contexts and before anchors that decide it otherwise: the context's
    // transition into each tag counts, and so does each tag's transition
    // into the anchor. A context is the last line before the span not tagged
    // "NULL": a line between spans, or the anchor of the span before.
    struct case_ {
        std::string context, anchor, winner;
        bool null_between;
    };
    const std::vector<case_> cases = {
        {"P", "Z", "AB", false}, {"Q", "Z", "CD", false}, {"P", "Y", "CD", false}, {"Q", "Y", "CD", true},
        {"P", "Z", "AB", true},  {"Q", "Z", "CD", true},  {"", "Z", "AB", false},  {"", "Y", "CD", false},
        {"Q", "Z/50", "CD", false}, {"P", "Z/50", "AB", true}, {"", "Z", "AB", false}, {"P", "Y/50", "CD", false},
    };
    kt::temp_dir dir;
    auto m = flat({"AB", "CD", "P", "Q", "Y", "Z"}, 0.5);
    mk::set(m.get(), "P", "AB", 0.9);
    mk::set(m.get(), "Q", "CD", 0.9);
    mk::set(m.get(), "AB", "Y", 0.01);
    write_matrix_file(dir, m.get());
    in_and_out f;
    for (int round = 0; round < 3; ++round) {
        for (const case_& c : cases) {
            // Without a line of its own the context is the anchor before, "Z" or "Y".
            if (!c.context.empty()) f.add("c", "KA1 " + c.context, "KA1 " + c.context);
            if (c.null_between) f.add("<p>", "*VE NULL", "*VE NULL");
            f.add("x", "KA1 AB CD", "KCH " + c.winner);
            f.add("y", "KA1 " + c.anchor, "KCH " + c.anchor.substr(0, 1));
        }
    }
    auto r = kelchain(dir, f.in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), f.expected);
}

TEST(Kelchain, UntaggedTokenIsWrittenAndBecomesTheContext) {
    kt::temp_dir dir;
    auto m = flat({"X", "Y"}, 0.5);
    m->prob[2][1] = 0.9;  // from the first empty name, which the untagged context equals
    write_matrix_file(dir, m.get());
    auto r = kelchain(dir, line(1, "a", "KA1 ") + line(2, "b", "KA1 X Y") + line(3, "c", "KA1 X"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), line(1, "a", "KA1 ") + line(2, "b", "KCH Y") + line(3, "c", "KCH X"));
}

TEST(Kelchain, MarkupTokenWithFurtherTagsIsDecidedByItsOwnSpan) {
    struct {
        const char* name;
        std::vector<std::string> names;
        std::string input, expected;
    } cases[] = {
        // Nothing after it in the window to look "NULL" up against: all paths
        // tie, so it keeps its first tag alone.
        {"alone", {"X"}, line(1, "<p>", "*VE NULL X"), line(1, "<p>", "KCH NULL")},
        // The matrix names "NULL": its choice stays its own, the next token's
        // choice goes to the next token.
        {"named", {"X", "Y", "NULL", "Z"},
         line(1, "a", "KA1 X") + line(2, "<p>", "*VE NULL Y") + line(3, "b", "KA1 X Y") + line(4, "c", "KA1 Z"),
         line(1, "a", "KA1 X") + line(2, "<p>", "KCH Y") + line(3, "b", "KCH X") + line(4, "c", "KCH Z")},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        auto m = flat(c.names, 0.1);
        if (c.names.size() > 2) {
            mk::set(m.get(), "X", "Y", 0.9);
            mk::set(m.get(), "Y", "X", 0.9);
        }
        write_matrix_file(dir, m.get());
        auto r = kelchain(dir, c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), c.expected) << c.name;
    }
}

TEST(Kelchain, LongInputsGoAsAPlainShiftingWindowSays) {
    // Hundreds of tokens: spans of every length (some longer than the window),
    // markup tokens inside and between them, lines written from their records
    // ("/0") and comment lines among them, the window's slots reused many
    // times over; the last round writes several times the output's buffer.
    // The expected output comes from the decoder over a window that is
    // shifted slot by slot in memory.
    std::mt19937 rng(3);
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    for (int round = 0; round < 4; ++round) {
        kt::temp_dir dir;
        auto m = make_matrix(names);
        const double values[] = {0.5, 0.25, 0.125, 0.9};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m->prob[i][j] = values[rng() % 4];
        write_matrix_file(dir, m.get());

        std::vector<std::string> words, codes;
        std::vector<bool> comment_before;
        std::vector<token_ptr> toks;
        int run = 0;
        const int count = round == 3 ? 6000 : 300;
        for (int i = 0; i < count; ++i) {
            std::string word = "w", code = "KA1", tags;
            if (run == 0 && rng() % 40 == 0) run = 1 + static_cast<int>(rng() % 70);
            if (rng() % 9 == 0) {
                word = "<p>", code = "*VE", tags = "NULL";
            } else {
                const int n = run > 0 ? 2 + static_cast<int>(rng() % 2) : 1 + static_cast<int>(rng() % 3);
                for (int k = 0; k < n; ++k) {
                    if (k) tags += ' ';
                    tags += names[rng() % names.size()];
                    if (rng() % 2) tags += "/" + std::to_string(rng() % 100);
                }
                if (run > 0) --run;
            }
            words.push_back(word);
            codes.push_back(code + " " + tags);
            comment_before.push_back(rng() % 50 == 0);
            toks.push_back(mk::tok(word, tags, code));
        }

        chain_tables tables;
        token* window[window_size] = {};
        std::size_t next = 0;
        for (auto& slot : window) slot = next < toks.size() ? toks[next++].get() : nullptr;
        const token* context = nullptr;
        std::string in, expected;
        for (std::size_t i = 0; i < toks.size(); ++i) {
            if (window[0]->tags[1][0] != 0) markovchain(context, window, m.get(), tables);
            if (!token_is_null(window[0])) context = window[0];
            for (int k = 0; k + 1 < window_size; ++k) window[k] = window[k + 1];
            window[window_size - 1] = next < toks.size() ? toks[next++].get() : nullptr;
            if (comment_before[i]) in += "/ a comment\n";
            in += line(static_cast<int>(i + 1), words[i], codes[i]);
            expected += line(static_cast<int>(i + 1), words[i], mk::desc(toks[i].get()));
        }
        auto r = kelchain(dir, in);
        EXPECT_EQ(r.status, 0) << round;
        EXPECT_EQ(r.out + r.err, "") << round;
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), expected) << round;
    }
}

TEST(Kelchain, SpansAtEveryPlaceAroundTheEndOfTheInputBuffer) {
    // A span and its anchor, decided by their context, end at every unit
    // from 48 bytes before the end of the input stream's buffer to 48 bytes
    // after it: the lines of the span lie whole in the buffer or not, with
    // more or less room after them. A second span takes the first one's
    // anchor as its context.
    kt::temp_dir dir;
    auto m = flat({"X", "Y", "Z", "C1", "C2"}, 0.1);
    mk::set(m.get(), "C1", "X", 0.9);
    mk::set(m.get(), "C2", "Y", 0.9);
    mk::set(m.get(), "Z", "Y", 0.9);
    write_matrix_file(dir, m.get());
    auto units = [](const std::string& l) { return l.size() + 1; };  // ASCII; the LF becomes CR LF
    const std::string filler_word(20, 'f');
    const std::size_t filler_bytes = 2 * units(line(1, filler_word, "KA1 C1"));
    for (long d = -48; d <= 48; d += 2) {
        const std::string span = line(900, "s", "KA1 X/50 Y/50"), anchor = line(901, "z", "KA1 Z");
        // Bytes from the file's start to the anchor's end: the mark, the fillers, the span.
        const std::size_t end = stream_detail::buf_size + d;
        const std::size_t fill = end - 2 - 2 * (units(span) + units(anchor));
        const std::size_t n = fill / filler_bytes;
        std::string in, expected;
        // The same span with a tag that the matrix does not name stops the
        // run where the span begins: every line before it is written.
        std::string stopping, written;
        for (std::size_t i = 0; i < n; ++i) {
            // The first filler takes up what whole fillers leave.
            const std::string word = i == 0 ? filler_word + std::string((fill - n * filler_bytes) / 2, 'f') : filler_word;
            const std::string l = line(static_cast<int>(i % 800), word, i % 2 ? "KA1 C2" : "KA1 C1");
            in += l;
            expected += l;
        }
        const std::string decided = n % 2 ? "KCH X" : "KCH Y";  // the last filler is C1 or C2
        stopping = in + line(900, "s", "KA1 X/50 QQ/50") + anchor;
        written = expected;
        in += span + anchor;
        ASSERT_EQ(kt::unicode_file(in).size(), end);
        in += line(902, "s", "KA1 X/50 Y/50") + line(903, "z", "KA1 Z/20") + line(904, "e", "KA1 C1");
        expected += line(900, "s", decided) + line(901, "z", "KCH Z") + line(902, "s", "KCH Y") +
                    line(903, "z", "KCH Z") + line(904, "e", "KA1 C1");
        auto r = kelchain(dir, in);
        EXPECT_EQ(r.status, 0) << d;
        EXPECT_EQ(r.out + r.err, "") << d;
        // The first line that differs, not the whole file.
        const std::string out = kt::unicode_text(dir.read("out.txt"));
        const auto at = std::mismatch(out.begin(), out.end(), expected.begin(), expected.end());
        const std::size_t from = expected.rfind('\n', at.second - expected.begin()) + 1;
        EXPECT_EQ(out.substr(from, 80), expected.substr(from, 80)) << d;

        r = kelchain(dir, stopping);
        EXPECT_EQ(r.status, 1) << d;
        EXPECT_EQ(r.out, "Invalid tag encountered. Kelchain aborts.\nThe invalid tag begins [QQ\0\0\0\0] .\n"s) << d;
        EXPECT_TRUE(kt::unicode_text(dir.read("out.txt")) == written) << d;
    }
}

// ---- kelchaindump ----

namespace {

const std::string question =
    "File out.txt already exists.\nYou will lose all previous data in that file if you continue.\n"
    "Do you wish to overwrite the file?\n";
const std::string prompt = "Type [Y]es or [N]o and press enter:\t";

}  // namespace

TEST(Kelchaindump, WrongArgumentCounts) {
    auto r = kt::run("kelchaindump", {"m.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "You have supplied too few arguments.\nThis program requires 2 arguments after the program name.\n"
              "You require an additional 1 arguments.\n");
    r = kt::run("kelchaindump", {"a", "b", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "This program requires 2 arguments after the program name.\nYou have supplied 1 too many arguments.\n");
}

TEST(Kelchaindump, DumpsAMatrix) {
    kt::temp_dir dir;
    auto m = make_matrix({"A", "B"});
    m->prob[0][0] = 0.5;
    m->prob[1][1] = 0.000001;
    write_matrix_file(dir, m.get());
    auto r = kt::run("kelchaindump", {"m.bin", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Done! Matrix has been printed to output file.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.txt"), bom + kt::utf16le("\tA\tB\r\nA\t0.500000\t0.000000\r\nB\t0.000000\t0.000001"));

    write_matrix_file(dir, make_matrix({}).get(), "empty.bin");
    r = kt::run("kelchaindump", {"empty.bin", "e.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("e.txt"), bom);
}

TEST(Kelchaindump, OverwriteDialogue) {
    struct {
        const char* name;
        bool matrix_exists;
        std::string answers;
        int status;
        std::string out, err;
        bool overwritten;
    } cases[] = {
        {"declined: nothing read or written", false, "n\n", 0,
         question + prompt + " \nAborting without writing the output file!\n", "", false},
        {"accepted after a wrong answer", true, "x\nyes\n", 0,
         question + prompt + prompt + "Done! Matrix has been printed to output file.\n", "", true},
        {"accepted, then the matrix is missing", false, "Y\n", 1,
         question + prompt + "Failed to load the specified transition matrix. Program aborts.\n",
         "There was an error opening m.bin. Output may contain errors.\n", false},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        if (c.matrix_exists) write_matrix_file(dir, make_matrix({"A"}).get());
        dir.write("out.txt", "old");
        auto r = kt::run("kelchaindump", {"m.bin", "out.txt"}, dir, c.answers);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        if (c.overwritten)
            EXPECT_EQ(dir.read("out.txt"), bom + kt::utf16le("\tA\r\nA\t0.000000")) << c.name;
        else
            EXPECT_EQ(dir.read("out.txt"), "old") << c.name;
    }
}

TEST(Kelchaindump, Failures) {
    kt::temp_dir dir;
    auto r = kt::run("kelchaindump", {"m.bin", "out.txt"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to load the specified transition matrix. Program aborts.\n");
    EXPECT_EQ(r.err, "There was an error opening m.bin. Output may contain errors.\n");
    EXPECT_FALSE(dir.exists("out.txt"));

    write_matrix_file(dir, make_matrix({"A"}).get());
    r = kt::run("kelchaindump", {"m.bin", "no/such/out.txt"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Output file may contain errors!\n");
    EXPECT_EQ(r.err, "There was an error opening no/such/out.txt. Output may contain errors.\n");
}

// ---- build_matrix ----

TEST(BuildMatrixProgram, BuildsAMatrixThatTheOthersRead) {
    kt::temp_dir dir;
    dir.write("a.txt", kt::unicode_file(line(1, "The", "KA1 AT") + line(2, "dog", "KA1 NN")));
    dir.write("b.txt", kt::unicode_file(line(1, "Dogs", "KA1 NN") + line(2, "bark", "KA1 VB")));
    dir.write("list.txt", "a.txt\nb.txt\n");
    auto r = kt::run("build_matrix", {"list.txt", "m.bin"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("m.bin").size(), 11544000u);
    r = kt::run("kelchaindump", {"m.bin", "dump.txt"}, dir);
    EXPECT_EQ(kt::unicode_text(dir.read("dump.txt")),
              "\tAT\tNN\tVB\nAT\t0.000001\t1.000000\t0.000001\nNN\t0.000001\t0.000001\t1.000000\n"
              "VB\t0.000001\t0.000001\t0.000001");

    r = kelchain(dir, line(1, "The", "KA1 AT/50 VB/50") + line(2, "dog", "KA1 VB/50 NN/50") + line(3, "x", "KA1 VB"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              line(1, "The", "KCH AT") + line(2, "dog", "KCH NN") + line(3, "x", "KCH VB"));
}

TEST(BuildMatrixProgram, ReportsAndStatus) {
    kt::temp_dir dir;
    dir.write("a.txt", kt::unicode_file(line(1, "a", "KA1 X") + line(2, "b", "KA1 Y")));
    dir.write("list.txt", "a.txt\nmissing.txt\n");
    auto r = kt::run("build_matrix", {"list.txt", "m.bin"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error opening missing.txt. Output may contain errors.\n");
    EXPECT_EQ(dir.read("m.bin").size(), 11544000u);  // what was counted is still written

    r = kt::run("build_matrix", {"nolist.txt", "n.bin"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error opening nolist.txt. Output may contain errors.\n");
    EXPECT_FALSE(dir.exists("n.bin"));

    r = kt::run("build_matrix", {"list.txt", "no/such/m.bin"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There was an error opening missing.txt. Output may contain errors.\n"
                     "There was an error opening no/such/m.bin. Output may contain errors.\n");

    r = kt::run("build_matrix", {"list.txt"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "You have supplied too few arguments.\nThis program requires 2 arguments after the program name.\n"
              "You require an additional 1 arguments.\n");
}
