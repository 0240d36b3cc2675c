// Deriving lexicons and suffixlists from listed token files: entries, tags,
// percentages, the threshold, the listfile reading and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "corpus/derive.h"
#include "tests/corpus/corpus_fixture.h"
#include "tests/text/in_child.h"

namespace {

using ct::u8;

// Token lines "word\ttags" (tags may be empty) as a token file.
std::string token_file(const std::vector<std::string>& tokens) {
    std::string text;
    int w = 0;
    for (const auto& t : tokens) {
        char head[32];
        std::snprintf(head, sizeof head, "s00001 w%03d ", ++w);
        std::string form = t.substr(0, t.find('\t'));
        std::string tags = t.find('\t') == std::string::npos ? "" : t.substr(t.find('\t') + 1);
        text += head + form + "\tKA1 " + tags + "\n";
    }
    return kt::unicode_file(text);
}

// The lexicon as lines "id wordform\ttags/percent" (a percentage of 0 not shown).
std::string show(const lexicon_entry* lex) {
    std::string s;
    for (; lex; lex = lex->next) s += u8(lex->id) + " " + u8(lex->wordform) + "\t" + ct::tags_of(*lex) + "\n";
    return s;
}

struct derived {
    std::string lexicon;  // show() of the result, "null" for none
    std::string out, err;
};

// Runs a derivation in a child (it prints and may close all streams).
derived derive_in(const kt::temp_dir& dir, const std::string& listfile, std::uint32_t threshold, int suffix,
                  int progress = 0) {
    // Changes the test's own working directory before the child starts, so the child finds
    // list.txt and the token files by the plain names they are listed under; the old directory
    // comes back when here is destroyed at return.
    ct::in_dir here(dir);
    auto r = kt::in_child([&] {
        // A negative suffix picks the lexicon; zero or more is passed on as the suffix length, so
        // one helper serves both derivations.
        lexicon_entry* lex = suffix < 0 ? derive_lexicon(listfile.c_str(), threshold, progress)
                                        : derive_suffixlist(listfile.c_str(), threshold, suffix, progress);
        // The "==\n" line marks where the derivation's own messages end and the shown lexicon
        // begins; a null result is shown as "null", and free_lexicon is called with it either way.
        std::printf("==\n%s", lex ? show(lex).c_str() : "null");
        free_lexicon(lex);
        return 0;
    });
    // rfind takes the last marker, so the lexicon text is what follows the final printf. If the
    // child never reached that printf, the lexicon is "?" and out is empty, and both fail any
    // comparison.
    auto cut = r.out.rfind("==\n");
    return {cut == std::string::npos ? "?" : r.out.substr(cut + 3), r.out.substr(0, cut == std::string::npos ? 0 : cut),
            r.err};
}

// "The", "the" and "the" fold to one word type with three tag occurrences (AT twice, AT0 once);
// "dog" has one.
const std::vector<std::string> the_dog = {"The\tAT", "the\tAT", "dog\tNN1", "the\tAT0"};

TEST(DeriveLexicon, GathersLowerCasedFormsWithTruncatedPercentages) {
    kt::temp_dir dir;
    dir.write("a.txt", token_file(the_dog));
    dir.write("list.txt", "a.txt\n");
    struct threshold_case {
        std::uint32_t threshold;
        std::string lexicon;
    };
    // Worked through: the has AT 2 of 3 (200/3 truncates to 66) and AT0 1 of 3 (33); dog has NN1 1
    // of 1, whose 100 shows as 99. Entries with fewer tag occurrences than the threshold go, so
    // dog (1) survives 0 and 1, the (3) survives up to 3, and 4 leaves nothing.
    const threshold_case cases[] = {
        {0, "000001 the\tAT/66 AT0/33\n000002 dog\tNN1/99\n"},
        {1, "000001 the\tAT/66 AT0/33\n000002 dog\tNN1/99\n"},
        {2, "000001 the\tAT/66 AT0/33\n"},
        {3, "000001 the\tAT/66 AT0/33\n"},
        {4, "null"},
    };
    for (const auto& c : cases) {
        auto d = derive_in(dir, "list.txt", c.threshold, -1);
        EXPECT_EQ(d.lexicon, c.lexicon) << c.threshold;
        // With progress at 0, the only message is the name of each listed file.
        EXPECT_EQ(d.out, "Processing file a.txt\n");
        EXPECT_EQ(d.err, "");
    }
}

TEST(DeriveLexicon, TagsAndThresholdEdgeCases) {
    struct tokens_case {
        const char* what;
        std::vector<std::string> tokens;
        std::uint32_t threshold;
        std::string lexicon;
    };
    std::string tags26, kept25;
    // Twenty-six distinct tags on one token; only 25 are kept, each 1 of 25, which is 4 percent.
    for (int i = 0; i < 26; ++i) tags26 += (i ? " T" : "T") + std::to_string(i);
    for (int i = 0; i < 25; ++i) kept25 += (i ? " T" : "T") + std::to_string(i) + (i < 24 ? "/4" : "/4");
    // One new tag per token up to 26, then T3 again: 27 tags counted, the 26th dropped.
    std::vector<std::string> one_by_one;
    std::string grown25;
    // Each of T0 to T25 arrives on its own token, then T3 a second time: 100/27 truncates to 3 for
    // the single tags, and 200/27 truncates to 7 for T3.
    for (int i = 0; i < 26; ++i) one_by_one.push_back("w\tT" + std::to_string(i));
    one_by_one.push_back("w\tT3");
    for (int i = 0; i < 25; ++i) grown25 += (i ? " T" : "T") + std::to_string(i) + (i == 3 ? "/7" : "/3");
    // Three forms that share their first 15 or 16 units, so that entries differing only past those
    // units can be told apart.
    const std::string q17 = "abcdefghijklmnopq", p16 = q17.substr(0, 16), o15 = q17.substr(0, 15);
    // Example: "x" and "X" fold to one type holding ABCDEFGHI twice, NN twice and NULL once,
    // giving 40, 40 and 20 percent. The /5 and /255 after tags do not change the counts.
    const tokens_case cases[] = {
        {"an untagged token survives only the threshold 0", {"um\t", "yes\tUH"}, 0, "000001 um\t\n000002 yes\tUH/99\n"},
        {"an untagged token is removed by the threshold 1", {"um\t", "yes\tUH"}, 1, "000001 yes\tUH/99\n"},
        {"markup tokens never become entries", {"<p>\tNULL", "go\tVV0", "<p>\tNULL", "x\tNULL NN1"}, 0,
         "000001 go\tVV0/99\n"},
        {"a tag in slot 0 other than NULL is kept", {"null\tNULLS"}, 0, "000001 null\tNULLS/99\n"},
        {"a markup token with a probability is passed over", {"<p>\tNULL/9", "go\tVV0"}, 0, "000001 go\tVV0/99\n"},
        {"tags of 9 units and probabilities up to 255 are read whole",
         {"x\tABCDEFGHI/5 NN/255 NULL", "X\tNN ABCDEFGHI"}, 0, "000001 x\tABCDEFGHI/40 NN/40 NULL/20\n"},
        {"the threshold counts tag occurrences", {"run\tVV0 NN1"}, 2, "000001 run\tVV0/50 NN1/50\n"},
        {"a new entry takes a repeated tag twice; later ones raise the first",
         {"x\tA A", "x\tA A B"}, 0, "000001 x\tA/60 A/20 B/20\n"},
        {"a 26th tag is dropped", {"w\t" + tags26}, 0, "000001 w\t" + kept25 + "\n"},
        {"case folds by the table, marks count", {"\xc3\x89t\xc3\xa9\tNN1", "\xc3\xa9t\xc3\xa9\tNN2", "ete\tNN3"}, 0,
         "000001 \xc3\xa9t\xc3\xa9\tNN1/50 NN2/50\n000002 ete\tNN3/99\n"},
        {"new tags join in order of first occurrence", {"a\tX", "b\tY", "a\tZ", "a\tX"}, 0,
         "000001 a\tX/66 Z/33\n000002 b\tY/99\n"},
        {"an over-long tag is one tag of 9 units", {"Le\tfw-at+nn-tl", "le\tfw-at+nn-tl NN"}, 0,
         "000001 le\tfw-at+nn-/66 NN/33\n"},
        {"an over-long word form keeps 99 units and its tags", {std::string(120, 'W') + "\tNN"}, 0,
         "000001 " + std::string(99, 'w') + "\tNN/99\n"},
        {"a slot left empty hides the tags after it", {"x\tA  B"}, 0, "000001 x\tA/99\n"},
        {"a later tag fills the empty slot and the tags after it show again", {"x\tA  B", "x\tC", "x\tB"}, 0,
         "000001 x\tA/25 C/25 B/50\n"},
        {"a lone tag held after an empty slot fills that slot", {"x\tA  B", "x\tB"}, 0,
         "000001 x\tA/33 B/33 B/33\n"},
        {"a lone tag held twice raises the first", {"x\tA A", "x\tA", "y\tB C B", "y\tB"}, 0,
         "000001 x\tA/66 A/33\n000002 y\tB/50 C/25 B/25\n"},
        {"tags added one by one up to 25 slots", one_by_one, 0, "000001 w\t" + grown25 + "\n"},
        {"several new tags of one token outgrow the room of their type", {"x\tA", "x\tB C D E", "x\tE A"}, 0,
         "000001 x\tA/28 B/14 C/14 D/14 E/28\n"},
        {"a lone tag of 9 units, of 8 and of 1", {"x\tABCDEFGHI", "x\tABCDEFGH/3", "x\tA", "x\tABCDEFGHI/20"}, 0,
         "000001 x\tABCDEFGHI/50 ABCDEFGH/25 A/25\n"},
        {"a lone tag that begins as NULL is kept", {"a\tNUL", "b\tNULLNULL", "c\tNULL/1", "d\tnull"}, 0,
         "000001 a\tNUL/99\n000002 b\tNULLNULL/99\n000003 d\tnull/99\n"},
        {"capitals and other letters fold beyond the eighth unit of a form",
         {"abcdefghIJ\tNN", "ABCDEFGHij\tVB", "abcdefgh\xc3\x89\tNN", "ABCDEFGH\xc3\xa9\tJJ"}, 0,
         "000001 abcdefghij\tNN/50 VB/50\n000002 abcdefgh\xc3\xa9\tNN/50 JJ/50\n"},
        {"long and short word forms sharing their first units stay apart",
         {q17 + "\tNN", p16 + "\tVB", o15 + "\tRR", "ABCDEFGHIJKLMNOPQ\tJJ", p16 + "\tVB", o15 + "\tRR"}, 0,
         "000001 " + q17 + "\tNN/50 JJ/50\n000002 " + p16 + "\tVB/99\n000003 " + o15 + "\tRR/99\n"},
    };
    // A fresh directory per case keeps files apart, and ids restart at 000001 each time.
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("a.txt", token_file(c.tokens));
        dir.write("list.txt", "a.txt\n");
        auto d = derive_in(dir, "list.txt", c.threshold, -1);
        EXPECT_EQ(d.lexicon, c.lexicon) << c.what;
    }
}

TEST(DeriveLexicon, ReportsAndSkipsFilesThatDoNotRead) {
    kt::temp_dir dir;
    dir.write("a.txt", token_file({"one\tMC"}));
    dir.write("c.txt", token_file({"two\tMC", "one\tPN1"}));
    // Written as raw bytes rather than through token_file, so it lacks the byte-order mark and is
    // refused as not Unicode.
    dir.write("plain.txt", "s00001 w001 x\tKA1 NN1\r\n");
    // The list mixes readable files with a missing name, an empty line and a file without the
    // mark. Each bad one is reported and skipped, and the readable files still add to one lexicon.
    dir.write("list.txt", "a.txt\nmissing.txt\n\nplain.txt\nc.txt\n");
    auto d = derive_in(dir, "list.txt", 0, -1);
    // The "one" of c.txt joins the entry opened by a.txt, so MC and PN1 are one occurrence each of
    // two, 50 percent.
    EXPECT_EQ(d.lexicon, "000001 one\tMC/50 PN1/50\n000002 two\tMC/99\n");
    EXPECT_EQ(d.out,
              "Processing file a.txt\n"
              "Processing file missing.txt\nThis file has been skipped\n"
              "Processing file \nThis file has been skipped\n"
              "Processing file plain.txt\nThis file has been skipped\n"
              "Processing file c.txt\n");
    EXPECT_EQ(d.err,
              "There was an error opening missing.txt. Output may contain errors.\n"
              "There was an error opening . Output may contain errors.\n"
              "File plain.txt is not recognised as Unicode! Output may contain errors.\n");

    // When the listfile itself fails to open, no file is processed, the result is null and only
    // the error line is written.
    auto none = derive_in(dir, "nolist.txt", 0, -1);
    EXPECT_EQ(none.lexicon, "null");
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "There was an error opening nolist.txt. Output may contain errors.\n");
}

TEST(DeriveLexicon, ReadsTheListfileInPiecesOf259Bytes) {
    // Each case: listfile bytes and the names it gives, as "Processing file" shows them.
    const std::string n258(258, 'n');
    const std::string n259(259, 'n');
    // The cases show that a piece of 259 bytes ends a name: 258 bytes plus the LF fit in one
    // piece. With 259 bytes, the LF is read next as an empty line.
    struct list_case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    const list_case cases[] = {
        {"LF line ends", "a\nb\n", {"a", "b"}},
        {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}},
        {"last line without a line end", "a\nb", {"a", "b"}},
        {"blanks belong to the name", " a b \n", {" a b "}},
        {"a lone CR stays in the name", "a\rb\n", {"a\rb"}},
        {"258 bytes and LF make one name", n258 + "\nz\n", {n258, "z"}},
        {"259 bytes and LF: the LF is an empty name", n259 + "\nz\n", {n259, "", "z"}},
        {"a longer line is several names", n259 + "abc\n", {n259, "abc"}},
        {"an empty listfile names nothing", "", {}},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("list.txt", c.bytes);
        auto d = derive_in(dir, "list.txt", 0, -1);
        std::string expected;
        // None of the named files exist in the fresh directory, so every name is followed by the
        // skip message and the lexicon stays null.
        for (const auto& n : c.names) expected += "Processing file " + n + "\nThis file has been skipped\n";
        EXPECT_EQ(d.out, expected) << c.what;
        EXPECT_EQ(d.lexicon, "null") << c.what;
    }
}

TEST(DeriveLexicon, ProgressMessagesAreNumberedFromOne) {
    kt::temp_dir dir;
    // Tokens a X, b Y, a Z, a X and c Q: by the expected text, the first entry has no message,
    // while b, the tag Z on a, and c are numbered 1 to 3. The repeated a X adds nothing.
    dir.write("a.txt", token_file({"a\tX", "b\tY", "a\tZ", "a\tX", "c\tQ"}));
    dir.write("list.txt", "a.txt");
    auto d = derive_in(dir, "list.txt", 0, -1, 1);
    EXPECT_EQ(d.out,
              "Processing file a.txt\n"
              "Addition to lexicon no.: 1 - new word type\n"
              "Addition to lexicon no.: 2 - new tag on old word\n"
              "Addition to lexicon no.: 3 - new word type\n");
    // The additions of each file come before the next file's name.
    dir.write("b.txt", token_file({"c\tQ", "d\tR", "a\tY"}));
    dir.write("two.txt", "a.txt\nb.txt\n");
    // Numbering carries on across files: in b.txt, c Q is already held, d R is the 4th addition
    // and Y on a is the 5th.
    EXPECT_EQ(derive_in(dir, "two.txt", 0, -1, 1).out,
              "Processing file a.txt\n"
              "Addition to lexicon no.: 1 - new word type\n"
              "Addition to lexicon no.: 2 - new tag on old word\n"
              "Addition to lexicon no.: 3 - new word type\n"
              "Processing file b.txt\n"
              "Addition to lexicon no.: 4 - new word type\n"
              "Addition to lexicon no.: 5 - new tag on old word\n");
    // With a suffix of 0, every form becomes the one entry "#", so after the first token only new
    // tags are reported: Y, Z and Q.
    auto s = derive_in(dir, "list.txt", 0, 0, 1);
    EXPECT_EQ(s.out,
              "Processing file a.txt\n"
              "Addition to suffixlist no.: 1 - new tag on old word\n"
              "Addition to suffixlist no.: 2 - new tag on old word\n"
              "Addition to suffixlist no.: 3 - new tag on old word\n");
}

TEST(DeriveSuffixlist, TakesTheLastUnitsOfLongerForms) {
    struct suffix_case {
        unsigned n;
        std::vector<std::string> tokens;
        std::string lexicon;
    };
    // Only forms longer than n units are kept, as "#" plus their last n units, folded. With n = 3,
    // "ran" and "go" are dropped and "Singing" joins "walking" under #ing. With n = 200, no form
    // qualifies and the result is null.
    const suffix_case cases[] = {
        {3, {"walking\tVVG", "ran\tVVD", "go\tVV0", "Singing\tVVG", "RUNS\tVVZ"},
         "000001 #ing\tVVG/99\n000002 #uns\tVVZ/99\n"},
        {0, {"walking\tVVG", "go\tVV0", "a\tAT1"}, "000001 #\tVVG/33 VV0/33 AT1/33\n"},
        {1, {"a\tAT1", "at\tII", "be\tVBI"}, "000001 #t\tII/99\n000002 #e\tVBI/99\n"},
        {200, {"walking\tVVG"}, "null"},
        {2, {"caf\xc3\x89\tNN1", "CAF\xc3\xa9\tNN2", "abcdefghijklmnOP\tJJ"},
         "000001 #f\xc3\xa9\tNN1/50 NN2/50\n000002 #op\tJJ/99\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("a.txt", token_file(c.tokens));
        dir.write("list.txt", "a.txt\n");
        auto d = derive_in(dir, "list.txt", 0, static_cast<int>(c.n));
        EXPECT_EQ(d.lexicon, c.lexicon) << c.n;
    }
}

TEST(DeriveLexicon, ManyTokensGatherAsTheScanWould) {
    // Generated tokens over many word types, their forms of 2 to 24 units in
    // either case, so that lines end at every place of the reader's buffer:
    // every entry of the lexicon and of a suffixlist in order of first
    // occurrence, with its tags in order and the right percentages.
    kt::temp_dir dir;
    std::vector<std::string> tokens, forms;
    // A fixed seed and fixed arithmetic give the same token file on every run, so the expected
    // text can be rebuilt alongside it.
    unsigned x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const unsigned type = (x >> 8) % 3000;
        // type % 19 copies of one letter, then "w" and the type number, gives forms of 2 to 24
        // units, all lower case here.
        std::string w = std::string(type % 19, static_cast<char>('a' + type % 26)) + "w" + std::to_string(type);
        forms.push_back(w);
        // Only the written token gets the capital; forms keeps the lower-case text that the folded
        // entry should show.
        if ((x >> 4) & 1) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        std::string t = (x >> 20) % 5 == 4 ? "ABCDEFGH" + std::to_string((x >> 24) % 2)
                                           : "T" + std::to_string((x >> 20) % 4);
        // About two thirds of the tags carry "/7", which must not change the counts; the model
        // strips it at the '/' below.
        tokens.push_back(w + "\t" + t + ((x >> 6) % 3 != 0 ? "/7" : ""));
    }
    // The last line, with nothing after it to read ahead, the same way as the others.
    forms.push_back(forms[0]);
    // Repeats the first form so its entry also counts the last line of the file.
    tokens.push_back(forms[0] + "\tT1/7");
    dir.write("a.txt", token_file(tokens));
    dir.write("list.txt", "a.txt\n");
    for (int suffix : {-1, 2}) {
        // The model holds types in order of first occurrence, each with its tags in order of first
        // occurrence and their counts; at maps a key to its place in the model.
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, unsigned>>>> model;
        std::map<std::string, std::size_t> at;  // where a form lies in the model
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // For the suffixlist, forms of 2 units or fewer give no entry, matching the n = 1 case
            // above, where "a" gave none.
            if (suffix >= 0 && forms[i].size() <= 2) continue;  // no longer than the suffix
            const std::string w = suffix < 0 ? forms[i] : "#" + forms[i].substr(forms[i].size() - 2);
            std::string t = tokens[i].substr(tokens[i].find('\t') + 1);
            t = t.substr(0, t.find('/'));
            auto f = at.find(w);
            if (f == at.end()) {
                at[w] = model.size();
                model.push_back({w, {{t, 1}}});
            } else {
                auto& tags = model[f->second].second;
                auto g = std::find_if(tags.begin(), tags.end(), [&](auto& p) { return p.first == t; });
                if (g == tags.end()) tags.push_back({t, 1});
                else ++g->second;
            }
        }
        std::string expected;
        char id[32];
        int k = 0;
        for (auto& [w, tags] : model) {
            unsigned sum = 0;
            for (auto& p : tags) sum += p.second;
            // Threshold 3: a type with fewer than 3 tag occurrences is left out and takes no id,
            // so the ids of later types close up.
            if (sum < 3) continue;
            std::snprintf(id, sizeof id, "%06d", ++k);
            expected += std::string(id) + " " + w + "\t";
            for (std::size_t i = 0; i < tags.size(); ++i) {
                // Truncated percent, e.g. counts 1 and 2 of 3 give 33 and 66. A lone tag's 100
                // shows as 99, and a 0 shows no "/" at all.
                unsigned pct = tags[i].second * 100 / sum;
                if (pct == 100) pct = 99;
                expected += (i ? " " : "") + tags[i].first + (pct ? "/" + std::to_string(pct) : "");
            }
            expected += "\n";
        }
        auto d = derive_in(dir, "list.txt", 3, suffix);
        EXPECT_EQ(d.lexicon, expected) << suffix;
    }
}

}  // namespace

TEST(Derivation, SavesWhatSaveLexiconWritesOfItsEntries) {
    // Each entry is written from one reused record: a type after one with
    // more tags, a longer word form, a gap or no tag at all shows nothing of it.
    std::string tags25;
    for (int i = 0; i < 25; ++i) tags25 += (i ? " T" : "T") + std::to_string(i);
    // Thresholds 0, 1 and 2 in turn drop the untagged "um", then the types seen once, such as z
    // and the 40-unit form, while w and x stay.
    const std::vector<std::string> tokens = {"w\t" + tags25,          "x\tA  B",    std::string(40, 'q') + "\tNN",
                                             "ab\tC",                 "um\t",       "x\tC",
                                             "w\tT3",                 "ab\tC D E",  "z\tNN1"};
    for (std::uint32_t threshold : {0u, 1u, 2u}) {
        kt::temp_dir dir;
        dir.write("a.txt", token_file(tokens));
        dir.write("list.txt", "a.txt\n");
        ct::in_dir here(dir);
        auto r = kt::in_child([&] {
            const derivation derived = gather_lexicon("list.txt", threshold, 0);
            lexicon_entry* lex = derive_lexicon("list.txt", threshold, 0);
            // Status becomes nonzero if the two derivations disagree on being empty, or if any of
            // the four saves returns nonzero.
            int status = derived.empty() != (lex == nullptr);
            status |= derived.save("saved0.txt", 0) | derived.save("saved1.txt", 1);
            status |= save_lexicon(lex, "entries0.txt", 0) | save_lexicon(lex, "entries1.txt", 1);
            free_lexicon(lex);
            return status;
        });
        EXPECT_EQ(r.value, 0) << threshold;
        EXPECT_EQ(dir.read("saved0.txt"), dir.read("entries0.txt")) << threshold;
        EXPECT_EQ(dir.read("saved1.txt"), dir.read("entries1.txt")) << threshold;
        // With mode 1, each line starts with "i" before the id; w comes first at every threshold
        // because it is the first type and has the most occurrences.
        EXPECT_NE(kt::unicode_text(dir.read("saved1.txt")).find("i000001 w\tT0/"), std::string::npos);
    }
}

TEST(DeriveLexicon, ManyTypesWithManyTagsKeepTheirOwn) {
    // 25 tags each for thousands of types: the tag slots held apart from the
    // types fill more than one block, and no type's slots run into another's.
    kt::temp_dir dir;
    std::vector<std::string> tokens;
    std::string expected;
    char id[32];
    // 4000 types, each with 25 different tags (25 of 97 names, taken in a row), each tag seen
    // once, so every tag shows 100/25 = 4.
    for (int w = 0; w < 4000; ++w) {
        std::string tags, shown;
        for (int i = 0; i < 25; ++i) {
            const std::string tag = "T" + std::to_string((w + i) % 97);
            tags += (i ? " " : "") + tag;
            shown += (i ? " " : "") + tag + "/4";
        }
        tokens.push_back("w" + std::to_string(w) + "\t" + tags);
        std::snprintf(id, sizeof id, "%06d", w + 1);
        expected += std::string(id) + " w" + std::to_string(w) + "\t" + shown + "\n";
    }
    dir.write("a.txt", token_file(tokens));
    dir.write("list.txt", "a.txt\n");
    EXPECT_EQ(derive_in(dir, "list.txt", 0, -1).lexicon, expected);
}

TEST(Derivation, SavedIdsCountOnOverEveryCarry) {
    // Ids past 9, 99 and 999: the saved file numbers its entries as
    // save_lexicon numbers the entries of the same derivation.
    std::vector<std::string> tokens;
    // 1005 types give ids up to 001005, carrying past 9, 99 and 999.
    for (int w = 0; w < 1005; ++w) tokens.push_back("w" + std::to_string(w) + "\tNN");
    kt::temp_dir dir;
    dir.write("a.txt", token_file(tokens));
    dir.write("list.txt", "a.txt\n");
    ct::in_dir here(dir);
    auto r = kt::in_child([&] {
        lexicon_entry* lex = derive_lexicon("list.txt", 0, 0);
        // Both saves use mode 1, and their files must match byte for byte.
        int status = gather_lexicon("list.txt", 0, 0).save("saved.txt", 1) | save_lexicon(lex, "entries.txt", 1);
        free_lexicon(lex);
        return status;
    });
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(dir.read("saved.txt"), dir.read("entries.txt"));
    const std::string saved = kt::unicode_text(dir.read("saved.txt"));
    for (const char* line :
         {"i000010 w9\tNN/99\n", "i000100 w99\tNN/99\n", "i001000 w999\tNN/99\n", "i001005 w1004\tNN/99\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
}

TEST(DeriveLexicon, TypesFoundAgainAfterTheTableGrows) {
    // More word types than the first table holds (some 64,000), short forms
    // and forms long enough to be kept apart, each seen again once all are
    // in: every type is found where growing the table moved it, and the
    // entries keep the order of first occurrence.
    constexpr int types = 70000;
    auto form = [](int w) {
        std::string f = "w" + std::to_string(w);
        // Every seventh form gets 20 more units, mixing long forms among the short ones.
        return w % 7 == 0 ? f + std::string(20, 'x') : f;
    };
    std::vector<std::string> tokens;
    std::string expected;
    char id[32];
    for (int w = 0; w < types; ++w) {
        tokens.push_back(form(w) + "\tA");
        std::snprintf(id, sizeof id, "%06d", w + 1);
        // Each type is seen once with A in the first pass and once with B in the second, so each
        // shows 50 and 50 under the id of its first sighting.
        expected += std::string(id) + " " + form(w) + "\tA/50 B/50\n";
    }
    // The second pass runs backwards, so lookups reach the types in the reverse of the order they
    // were added.
    for (int w = types - 1; w >= 0; --w) tokens.push_back(form(w) + "\tB");
    kt::temp_dir dir;
    dir.write("a.txt", token_file(tokens));
    dir.write("list.txt", "a.txt\n");
    EXPECT_EQ(derive_in(dir, "list.txt", 0, -1).lexicon, expected);
}
