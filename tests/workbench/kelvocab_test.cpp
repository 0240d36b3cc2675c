// kelvocab driven through a keystroke script on standard input: the exact
// console texts, the files written and the exit status. A menu key is one
// byte; a typed line ends with LF.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/kelvocab_texts.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

using kt::vocab::goodbye;
using kt::vocab::line_prompt;
using kt::vocab::menu;
using kt::vocab::number_prompt;
using kt::vocab::progress_question;
using kt::vocab::session;
using kt::vocab::start;
using kt::vocab::yes_no;
// Stem of the listfile that the single-file derive workflow creates; tests find the new file
// through dir.temporaries(temp_list), and the error dialog shows the stem followed by ".XXXXXX".
const std::string temp_list = "____kelvocab____temp_file_list_00001.txt";

const std::string derive_question = "\n\nSpecify file to derive lexicon from, or [ENTER] to cancel:\n\n" + line_prompt;
const std::string list_question =
    "\n\nGive the name of an ASCII file containing the list of files to scan,\n"
    "with one filename on each line, or [ENTER] to cancel:\n\n" +
    line_prompt;
const std::string sort_question = "\n\nSpecify filename of lexicon to sort, or [ENTER] to cancel:\n\n" + line_prompt;
// The merge questions put one newline before the prompt, where the derive, sort and save questions
// put two; the expected texts must keep that difference.
const std::string first_question = "\n\nSpecify filename of first lexicon, or [ENTER] to cancel:\n" + line_prompt;
const std::string second_question = "\n\nSpecify filename of second lexicon, or [ENTER] to cancel:\n" + line_prompt;
const std::string lexicon_save =
    "\n\nSpecify filename to save lexicon under, or [ENTER] to cancel:\n\n" + line_prompt;
const std::string lexicon_probabilities = "\n\nDo you want to save the lexicon with probabilities?\n\n" + yes_no;
const std::string sorted_save = "\n\nEnter filename for sorted lexicon, or [ENTER] to cancel:\n\n" + line_prompt;

// Four tokens give three "the" forms once The is lower-cased: AT twice and AT0 once, so a lexicon
// with probabilities reads AT/66 AT0/33 (2 of 3 and 1 of 3, cut down to whole percents), while the
// lone dog NN1 shows as 99 rather than 100.
const std::string the_dog = kt::unicode_file(
    "s00001 w001 The\tKA1 AT\ns00001 w002 the\tKA1 AT\ns00001 w003 dog\tKA1 NN1\ns00001 w004 the\tKA1 AT0\n");

TEST(Kelvocab, WithArgumentsSaysFarewellOnly) {
    // Any number of arguments gives the farewell and status 0 without reading the script, so the
    // "d" key that would start a workflow has no effect.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"x"}, {"a", "b", "c"}}) {
        auto r = kt::run("kelvocab", args, "d");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, " \n \nFare thee well, oh wise user of Kelvocab. \n \n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(Kelvocab, MenuPassesOverOtherKeysAndEndsOnXOrEndOfInput) {
    // The fifth script is built with an explicit length of 5 because its leading NUL would
    // otherwise end the literal at once; an empty script tests end of input at the menu.
    const std::string scripts[] = {
        "x", "X", "", "aqz\n\r 1x", std::string("\0\x3b\xe0\x48x", 5), "^dx", "|\nX",
    };
    for (const auto& keys : scripts) {
        auto r = kt::run("kelvocab", {}, keys);
        EXPECT_EQ(r.status, 0) << keys;
        // A typed ^ or | takes the next key with echo: d and LF in the scripts above.
        std::string echoed = keys == "^dx" ? "d" : keys == "|\nX" ? "\n" : "";
        EXPECT_EQ(r.out, start + menu + echoed + goodbye) << keys;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Kelvocab, AnEmptyFirstAnswerReturnsToTheMenu) {
    // The list (l) and suffix (f) workflows share their first question, as do the three sort keys
    // s, r and t.
    const std::pair<char, std::string> cases[] = {
        {'b', "\n\nEnter a name for the file you wish to create, or [ENTER] to cancel:\n" + line_prompt},
        {'d', derive_question},
        {'l', list_question},
        {'f', list_question},
        {'m', first_question},
        {'s', sort_question},
        {'r', sort_question},
        {'t', sort_question},
    };
    for (const auto& [key, question] : cases) {
        kt::temp_dir dir;
        // Each script is the menu key, an empty line that cancels, then x; the directory must stay
        // empty afterwards.
        auto r = kt::run("kelvocab", {}, dir, std::string(1, key) + "\nx");
        EXPECT_EQ(r.status, 0) << key;
        EXPECT_EQ(r.out, session({question})) << key;
        EXPECT_EQ(dir.list(), std::vector<std::string>{}) << key;
    }
}

TEST(Kelvocab, EndOfInputInsideAWorkflowEndsWithStatusOne) {
    kt::temp_dir dir;
    dir.write("t.txt", the_dog);
    // The scripts stop at successive points of the derive dialogue (at the name, threshold,
    // progress and probability questions), inside the blank-file dialogue and at the first merge
    // question; each one must end with status 1 and the abort text on stderr.
    for (const char* keys : {"d", "dt.txt\n", "dt.txt\n0\n", "dt.txt\n0\nn", "dt.txt\n0\nnout.lex\n", "b",
                             "bblank.lex\n", "m"}) {
        auto r = kt::run("kelvocab", {}, dir, keys);
        EXPECT_EQ(r.status, 1) << keys;
        EXPECT_EQ(r.err, "\nStandard input has ended. Program aborts.\n") << keys;
    }
}

TEST(Kelvocab, BlankTemplateTakesTheCountModulo65536) {
    // The count is taken modulo 65536: 65538 gives 2 and -65535 gives 1 (-65535 + 65536). Leading
    // blanks are passed over and trailing text is ignored, so "  2 and more" gives 2, and text
    // with no digits gives 0.
    const std::pair<std::string, std::string> cases[] = {
        {"3", "i000001 \t\ni000002 \t\ni000003 \t\n"},
        {"0", ""},
        {"65536", ""},
        {"65538", "i000001 \t\ni000002 \t\n"},
        {"-65535", "i000001 \t\n"},
        {"  2 and more", "i000001 \t\ni000002 \t\n"},
        {"none", ""},
    };
    for (const auto& [count, lines] : cases) {
        kt::temp_dir dir;
        auto r = kt::run("kelvocab", {}, dir, "bblank.lex\n" + count + "\nx");
        EXPECT_EQ(r.status, 0) << count;
        EXPECT_EQ(r.out, session({"\n\nEnter a name for the file you wish to create, or [ENTER] to cancel:\n" +
                                  line_prompt +
                                  "\n\nHow many empty, numbered lines would you like this blank file to "
                                  "contain?\n"}))
            << count;
        // Zero lines still produce a file; it holds only what kt::unicode_file makes of an empty
        // string.
        EXPECT_EQ(dir.read("blank.lex"), kt::unicode_file(lines)) << count;
    }
}

// Dialogue shared by the derive and list workflows up to the start of processing; only the second
// line of the threshold text differs between them.
std::string derive_dialogue(const std::string& threshold_text) {
    return derive_question + "\n\nSet a frequency threshold. Wordforms must occur at least this many\n" +
           threshold_text + "\n" + number_prompt + progress_question +
           "\n\nKelvocab has begun to build the lexicon! Please wait...\n";
}
// The single-file derive (d) says "added"; the list workflow (l) says "saved".
const std::string added_threshold = "times to be added to the lexicon. To include every word, enter zero.\n";
const std::string saved_threshold = "times to be saved in the lexicon. To include every word, enter zero.\n";

TEST(Kelvocab, DeriveFromOneFileAndSave) {
    struct save_case {
        const char* what;
        std::string threshold;
        char probabilities;
        std::string file;
    };
    const save_case cases[] = {
        {"with probabilities", "0", 'y', "i000001 the\tAT/66 AT0/33\ni000002 dog\tNN1/99\n"},
        {"without probabilities", "0", 'n', "i000001 the\tAT AT0\ni000002 dog\tNN1\n"},
        {"Enter is a yes", "1 rest", '\n', "i000001 the\tAT/66 AT0/33\ni000002 dog\tNN1/99\n"},
        {"threshold modulo 65536", "65538", 'y', "i000001 the\tAT/66 AT0/33\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("t.txt", the_dog);
        // Key order: file name, threshold, n to decline progress output, save name, probability
        // answer, x at the menu.
        auto r = kt::run("kelvocab", {}, dir, "dt.txt\n" + c.threshold + "\nnout.lex\n" + c.probabilities + "x");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, session({derive_dialogue(added_threshold) + "Processing file t.txt\n" + lexicon_save +
                                  lexicon_probabilities + "\nDone!\n\n"}))
            << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(dir.read("out.lex"), kt::unicode_file(c.file)) << c.what;
        // After a successful save the temporary listfile is gone, leaving only the input and the
        // lexicon.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"out.lex", "t.txt"})) << c.what << ": listfile removed";
    }
}

TEST(Kelvocab, DeriveWithACancelledSave) {
    kt::temp_dir dir;
    dir.write("t.txt", the_dog);
    // The empty line after n cancels the save; in this workflow the cancel text is preceded by a
    // blank line.
    auto r = kt::run("kelvocab", {}, dir, "dt.txt\n0\nn\nx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              session({derive_dialogue(added_threshold) + "Processing file t.txt\n" + lexicon_save + "\nSave cancelled!\n"}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"t.txt"});
}

TEST(Kelvocab, DeriveFromAMissingFileLeavesTheListfile) {
    kt::temp_dir dir;
    // A name with a space is taken whole from the typed line; the file does not exist, so
    // processing reports it as skipped.
    auto r = kt::run("kelvocab", {}, dir, "dno file.txt\n0\nnx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session({derive_dialogue(added_threshold) + "Processing file no file.txt\nThis file has been skipped\n"}));
    EXPECT_EQ(r.err, "There was an error opening no file.txt. Output may contain errors.\n");
    // When the named file cannot be opened the listfile is left behind, holding the typed name
    // with no line end.
    ASSERT_EQ(dir.temporaries(temp_list).size(), 1u);
    EXPECT_EQ(dir.read(dir.temporaries(temp_list)[0]), "no file.txt");
}

TEST(Kelvocab, ListfileThatCannotBeCreatedShowsTheDialog) {
    const std::string dialog_err =
        "\n\n                 There was an error opening \"" + temp_list +
        ".XXXXXX\"\n\n                     You may have entered an invalid filename."
        "\n\n                        Abort the program ([Y] / [N]) ?\n\n";
    std::string blanks;
    // The dialog is preceded by nineteen lines of a single blank each.
    for (int i = 0; i < 19; ++i) blanks += " \n";
    for (char answer : {'n', 'y'}) {
        // Run in a directory that is gone, where no file can be made.
        kt::temp_dir dir;
        ::mkdir(dir.file("gone").c_str(), 0700);
        // sh sets $0 to the program path given after the script, so kelvocab runs with a working
        // directory that no longer exists and cannot create its listfile.
        auto r = kt::run("/bin/sh", {"-c", "cd gone && rmdir ../gone && exec \"$0\"", kt::program("kelvocab")}, dir,
                         std::string("dt.txt\n") + answer + "x");
        // Answering n to the abort question returns to the menu, and x then ends normally; y ends
        // at once with status 1 and no farewell.
        if (answer == 'n') {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, session({derive_question + blanks + yes_no}));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, start + menu + derive_question + blanks + yes_no);
        }
        EXPECT_EQ(kt::masked(r.err, {temp_list}), dialog_err);
    }
}

TEST(Kelvocab, DeriveFromAListWithProgress) {
    kt::temp_dir dir;
    dir.write("t.txt", the_dog);
    dir.write("u.txt", kt::unicode_file("s00001 w001 Dog\tKA1 VV0\ns00001 w002 cat\tKA1 NN1\n"));
    dir.write("list.txt", "t.txt\nu.txt\n");
    // Here the y answer turns on progress output, which is printed per addition to the lexicon.
    auto r = kt::run("kelvocab", {}, dir, "llist.txt\n0\nyout.lex\nyx");
    EXPECT_EQ(r.status, 0);
    // The first form added (The as AT) prints no progress line; numbering starts with the next
    // addition, so dog is 1 and the new AT0 on "the" is 2. In u.txt, Dog lower-cases onto dog and
    // adds VV0 as 3, and cat is 4.
    std::string dialogue = list_question + "\n\nSet a frequency threshold. Wordforms must occur at least this many\n" +
                           saved_threshold + "\n" + number_prompt + progress_question +
                           "\n\nKelvocab has begun to build the lexicon! Please wait...\n" +
                           "Processing file t.txt\n"
                           "Addition to lexicon no.: 1 - new word type\n"
                           "Addition to lexicon no.: 2 - new tag on old word\n"
                           "Processing file u.txt\n"
                           "Addition to lexicon no.: 3 - new tag on old word\n"
                           "Addition to lexicon no.: 4 - new word type\n" +
                           lexicon_save + lexicon_probabilities + "\nDone!\n\n";
    EXPECT_EQ(r.out, session({dialogue}));
    // dog now has NN1 from t.txt and VV0 from u.txt, one each, so each tag gets 50.
    EXPECT_EQ(kt::unicode_text(dir.read("out.lex")),
              "i000001 the\tAT/66 AT0/33\ni000002 dog\tNN1/50 VV0/50\ni000003 cat\tNN1/99\n");

    // A cancelled save in this workflow prints its text without the blank line.
    auto c = kt::run("kelvocab", {}, dir, "llist.txt\n0\nn\nx");
    // Unlike the single-file derive, the cancel text here follows the prompt directly and is
    // followed by the menu.
    EXPECT_NE(c.out.find(line_prompt + "Save cancelled!\n" + menu), std::string::npos);
}

TEST(Kelvocab, SuffixlistFromAList) {
    kt::temp_dir dir;
    dir.write("t.txt", kt::unicode_file("s00001 w001 Walking\tKA1 VVG\ns00001 w002 ran\tKA1 VVD\n"
                                        "s00001 w003 singing\tKA1 VVG NN1\n"));
    dir.write("list.txt", "t.txt\n");
    // Threshold 0 and suffix length 3; "ran" has exactly three letters and yields no entry, so
    // only forms longer than the suffix length count.
    auto r = kt::run("kelvocab", {}, dir, "flist.txt\n0\n3\nnsuf.lex\nyx");
    EXPECT_EQ(r.status, 0);
    std::string dialogue =
        list_question + "\n\nSet a frequency threshold. Suffixes must occur at least this many\n" +
        "times to be saved in the lexicon. To include every suffix, enter zero.\n\n" + number_prompt +
        "\n\nEnter the length of the suffixes you wish to search for, in characters\n"
        "(e.g. to search for 3-letter suffixes, enter 3).\n\n" +
        number_prompt + progress_question + "\n\nKelvocab has begun to build the suffixlist! Please wait...\n" +
        "Processing file t.txt\n" + "\n\nSpecify filename to save suffixlist under, or [ENTER] to cancel:\n\n" +
        line_prompt + "\n\nDo you want to save the suffixlist with probabilities?\n\n" + yes_no + "\nDone!\n\n";
    EXPECT_EQ(r.out, session({dialogue}));
    // Walking and singing give VVG twice and NN1 once, so the suffix entry reads VVG/66 NN1/33;
    // the suffix is written after a # sign.
    EXPECT_EQ(kt::unicode_text(dir.read("suf.lex")), "i000001 #ing\tVVG/66 NN1/33\n");
}

TEST(Kelvocab, MergeSavesSortedWithoutProbabilities) {
    kt::temp_dir dir;
    dir.write("a.lex", kt::unicode_file("i000001 walk\tVV/40 NN1/60\ni000002 zoo\tNN1\ni000003 Walk\tNP1\n"));
    dir.write("b.lex", kt::unicode_file("i000001 walk\tNN1/3 VV0/9\ni000002 apple\tNN1/99\ni000003 run\tVV\n"));
    // Merge asks no probability question and needs no keys for it; the save name is followed
    // directly by x.
    auto r = kt::run("kelvocab", {}, dir, "ma.lex\nb.lex\nm.lex\nx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session({first_question + second_question +
                              "\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n\n" +
                              line_prompt + "\nMerged lexicons are saved without probabilities.\n\nDone!\n\n"}));
    // Numbered in merged order, then sorted by word form: the ids stand out of order.
    EXPECT_EQ(kt::unicode_text(dir.read("m.lex")),
              "i000003 Walk\tNP1\ni000004 apple\tNN1\ni000005 run\tVV\ni000001 walk\tVV NN1 VV0\ni000002 zoo\tNN1\n");

    struct stop_case {
        std::string keys;
        std::string out;
    };
    const stop_case stops[] = {
        {"ma.lex\n\nx", first_question + second_question},
        {"ma.lex\nb.lex\n\nx", first_question + second_question +
                                    "\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n\n" +
                                    line_prompt + "Save cancelled!\n"},
        {"mnone.lex\nx", first_question + "Error loading lexicon.\n"},
        {"ma.lex\nnone.lex\nx", first_question + second_question + "Error loading lexicon.\n"},
    };
    for (const auto& s : stops) {
        kt::temp_dir d2;
        d2.write("a.lex", dir.read("a.lex"));
        d2.write("b.lex", dir.read("b.lex"));
        auto q = kt::run("kelvocab", {}, d2, s.keys);
        EXPECT_EQ(q.status, 0) << s.keys;
        EXPECT_EQ(q.out, session({s.out})) << s.keys;
        // None of these stops may create a file beside the two inputs.
        EXPECT_EQ(d2.list(), (std::vector<std::string>{"a.lex", "b.lex"})) << s.keys;
    }
}

TEST(Kelvocab, SortsByWordFormReversedFormAndFirstTag) {
    const std::string lexicon = kt::unicode_file(
        "i000001 walked\tVVD/50 VVN/50\ni000002 talks\tVVZ\ni000003 jumped\tVVD\ni000004 Zebra\tNN1\n"
        "i000005 apple\tNN1\n");
    struct sort_case {
        char key;
        std::string with_probabilities;
    };
    const sort_case cases[] = {
        {'s', "i000004 Zebra\tNN1/0\ni000005 apple\tNN1/0\ni000003 jumped\tVVD/0\ni000002 talks\tVVZ/0\n"
              "i000001 walked\tVVD/50 VVN/50\n"},
        {'R', "i000004 Zebra\tNN1/0\ni000001 walked\tVVD/50 VVN/50\ni000003 jumped\tVVD/0\n"
              "i000005 apple\tNN1/0\ni000002 talks\tVVZ/0\n"},
        {'t', "i000005 apple\tNN1/0\ni000004 Zebra\tNN1/0\ni000003 jumped\tVVD/0\ni000001 walked\tVVD/50 VVN/50\n"
              "i000002 talks\tVVZ/0\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("in.lex", lexicon);
        auto r = kt::run("kelvocab", {}, dir, std::string(1, c.key) + "in.lex\nsorted.lex\nyx");
        EXPECT_EQ(r.status, 0) << c.key;
        // The sort workflows end with a single newline after Done, where derive and merge add a
        // blank line.
        EXPECT_EQ(r.out, session({sort_question + "\n\nKelvocab is sorting. Please wait...\n" + sorted_save +
                                  lexicon_probabilities + "\nDone!\n"}))
            << c.key;
        EXPECT_EQ(kt::unicode_text(dir.read("sorted.lex")), c.with_probabilities) << c.key;

        // A cancelled save prints nothing and writes nothing.
        auto q = kt::run("kelvocab", {}, dir, std::string(1, c.key) + "in.lex\n\nx");
        EXPECT_EQ(q.out, session({sort_question + "\n\nKelvocab is sorting. Please wait...\n" + sorted_save})) << c.key;
        // A missing lexicon stops right after the question with the load error, before any sorting
        // text.
        auto missing = kt::run("kelvocab", {}, dir, std::string(1, c.key) + "none.lex\nx");
        EXPECT_EQ(missing.out, session({sort_question + "Error loading lexicon.\n"})) << c.key;
    }
}

TEST(Kelvocab, ANameTooLongForTheBufferIsRefused) {
    kt::temp_dir dir;
    // A 300-character name answers the blank-file question; the program refuses it, returns to the
    // menu and creates nothing.
    auto r = kt::run("kelvocab", {}, dir, "b" + std::string(300, 'n') + "\nx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session({"\n\nEnter a name for the file you wish to create, or [ENTER] to cancel:\n" +
                              line_prompt + "\nThe name is too long: at most 259 characters.\n"}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

TEST(Kelvocab, DerivationsThatGiveNothingReturnToTheMenu) {
    // No lexicon or suffixlist: no save question, and the menu comes back.
    struct nothing_case {
        const char* what;
        std::string keys;
        std::string out;
        std::string err;
    };
    const std::string list_dialogue =
        list_question + "\n\nSet a frequency threshold. Wordforms must occur at least this many\n" + saved_threshold +
        "\n" + number_prompt + progress_question + "\n\nKelvocab has begun to build the lexicon! Please wait...\n";
    const std::string suffix_dialogue =
        list_question + "\n\nSet a frequency threshold. Suffixes must occur at least this many\n" +
        "times to be saved in the lexicon. To include every suffix, enter zero.\n\n" + number_prompt +
        "\n\nEnter the length of the suffixes you wish to search for, in characters\n"
        "(e.g. to search for 3-letter suffixes, enter 3).\n\n" +
        number_prompt + progress_question + "\n\nKelvocab has begun to build the suffixlist! Please wait...\n";
    const nothing_case cases[] = {
        {"listfile missing", "lnone.txt\n0\nnx", list_dialogue,
         "There was an error opening none.txt. Output may contain errors.\n"},
        {"threshold -1 is 65535", "llist.txt\n-1\nnx", list_dialogue + "Processing file t.txt\n", ""},
        {"every form too short", "flist.txt\n0\n5\nyx", suffix_dialogue + "Processing file t.txt\n", ""},
        {"suffix listfile missing", "fnone.txt\n0\n3\nnx", suffix_dialogue,
         "There was an error opening none.txt. Output may contain errors.\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("t.txt", the_dog);
        dir.write("list.txt", "t.txt\n");
        auto r = kt::run("kelvocab", {}, dir, c.keys);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, session({c.out})) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Every case must leave no listfile and no output file behind.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"list.txt", "t.txt"})) << c.what;
    }
}

// The listfile is a new file: a file or a link under its stem stays as it was.
TEST(Kelvocab, SingleFileDerivationLeavesAnOldListfileAlone) {
    kt::temp_dir dir;
    // A file under the exact stem name already exists; the derive must create its listfile under
    // another name and leave this one's contents alone.
    dir.write(temp_list, "old.txt\nolder.txt\n");
    auto r = kt::run("kelvocab", {}, dir, "dnew.txt\n0\nnx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session({derive_dialogue(added_threshold) + "Processing file new.txt\nThis file has been skipped\n"}));
    EXPECT_EQ(dir.read(temp_list), "old.txt\nolder.txt\n");
    ASSERT_EQ(dir.temporaries(temp_list).size(), 1u);
    EXPECT_EQ(dir.read(dir.temporaries(temp_list)[0]), "new.txt");
}

TEST(Kelvocab, AFailedSaveStillPrintsTheClosingText) {
    const std::string no_dir_err = "There was an error opening no/such/dir.lex. Output may contain errors.\n";
    struct failed_save {
        const char* what;
        std::string keys;
        std::string out;
    };
    const failed_save cases[] = {
        {"single file", "dt.txt\n0\nnno/such/dir.lex\ny",
         derive_dialogue(added_threshold) + "Processing file t.txt\n" + lexicon_save + lexicon_probabilities +
             "\nDone!\n\n"},
        {"sort", "sin.lex\nno/such/dir.lex\nn",
         sort_question + "\n\nKelvocab is sorting. Please wait...\n" + sorted_save + lexicon_probabilities + "\nDone!\n"},
        {"merge", "min.lex\nin.lex\nno/such/dir.lex\n",
         first_question + second_question +
             "\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n\n" + line_prompt +
             "\nMerged lexicons are saved without probabilities.\n\nDone!\n\n"},
    };
    for (const auto& c : cases) {
        kt::temp_dir dir;
        dir.write("t.txt", the_dog);
        dir.write("in.lex", kt::unicode_file("i000001 a\tNN1\n"));
        auto r = kt::run("kelvocab", {}, dir, c.keys + "x");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, session({c.out})) << c.what;
        EXPECT_EQ(r.err, no_dir_err) << c.what;
        // Even after a failed save, the single-file derive removes its listfile.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.lex", "t.txt"})) << c.what << ": the listfile goes too";
    }
}

TEST(Kelvocab, SuffixlistProgressAndCancelledSave) {
    kt::temp_dir dir;
    dir.write("t.txt", kt::unicode_file("s00001 w001 walking\tKA1 VVG\ns00001 w002 <p>\t*VE NULL\n"
                                        "s00001 w003 sing\tKA1 NN1\ns00001 w004 talked\tKA1 VVD\n"));
    dir.write("list.txt", "t.txt\n");
    // Suffix length 2 with progress on; the empty line after y cancels the save.
    auto r = kt::run("kelvocab", {}, dir, "flist.txt\n0\n2\ny\nx");
    EXPECT_EQ(r.status, 0);
    // walking adds the first "ng" entry without a progress line, sing adds NN1 to it as 1 and
    // talked adds "ed" as 2; the "<p>" line adds nothing.
    EXPECT_NE(r.out.find("Please wait...\nProcessing file t.txt\n"
                         "Addition to suffixlist no.: 1 - new tag on old word\n"
                         "Addition to suffixlist no.: 2 - new word type\n"
                         "\n\nSpecify filename to save suffixlist under, or [ENTER] to cancel:\n\n" +
                         line_prompt + "Save cancelled!\n" + menu),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"list.txt", "t.txt"}));
}

TEST(Kelvocab, SavedFilesKeepEveryFieldAsRead) {
    // Odd fields pass through a sort as the reader took them: an id of eight
    // digits keeps seven and the blank after it joins the word form, a tag of
    // eleven units keeps nine and the rest of it is passed over,
    // a three-digit count reads as two digits and ends the tag list, a count
    // cut off by the end of the file is 0, and an entry without tags sorts
    // first by tag.
    kt::temp_dir dir;
    dir.write("in.lex", kt::unicode_file("i12345678 word\tNN123456789 JJ/7\ni000002 b\tNN/100 JJ\n"
                                         "I000003 skipped\tX\n\ni000004 a\t\ni000005 ad hoc\tJJ/12 RB/3"));
    auto r = kt::run("kelvocab", {}, dir, "tin.lex\nout.lex\nyx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.lex")),
              "i000004 a\t\ni000005 ad hoc\tJJ/12 RB/0\ni000002 b\tNN/10\ni1234567  word\tNN1234567/0 JJ/7\n");
    auto q = kt::run("kelvocab", {}, dir, "tin.lex\nplain.lex\nnx");
    // Saving without probabilities drops every count and keeps the tags as read.
    EXPECT_EQ(kt::unicode_text(dir.read("plain.lex")),
              "i000004 a\t\ni000005 ad hoc\tJJ RB\ni000002 b\tNN\ni1234567  word\tNN1234567 JJ\n");
}

TEST(Kelvocab, ALexiconThatIsNotUnicodeDoesNotLoad) {
    kt::temp_dir dir;
    dir.write("a.lex", kt::unicode_file("i000001 a\tNN1\n"));
    // This file is written as plain bytes rather than through kt::unicode_file, so it is not
    // recognised as Unicode.
    dir.write("plain.lex", "i000001 a\tNN1\r\n");
    auto r = kt::run("kelvocab", {}, dir, "ma.lex\nplain.lex\nx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session({first_question + second_question + "Error loading lexicon.\n"}));
    // The message on stderr has no line end.
    EXPECT_EQ(r.err, "Specified lexicon source file not recognised as Unicode!");
    auto s = kt::run("kelvocab", {}, dir, "splain.lex\nx");
    // The sort workflow rejects the same file with the same load error.
    EXPECT_EQ(s.out, session({sort_question + "Error loading lexicon.\n"}));
}

}  // namespace
