// kelpipe: the instantiation file, both modes, the stage files and their
// renames, stage failures at each position, and file names that must reach the
// stage programs exactly as written. Stand-in stages are small shell scripts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// The four intermediate files in stage order: stage 1 writes the first, stage 2 reads it and
// writes the second, and so on, while stage 5 writes the input name plus "_kpe.txt" (see the
// log.sh cases below). A normal end removes all four, and tests check that through
// expect_no_stage_files.
const std::string stage_files[] = {"__tokenised_kpe.txt", "__analysed_kpe.txt", "__disambiguated_kpe.txt",
                                   "__decided_kpe.txt"};

// Labels of exactly the widths kelpipe drops: 10, 9, 14, 8 and 9 characters.
const char* const labels[5] = {"tokenise: ", "analyse: ", "disambiguate: ", "decide: ", "output:  "};

// A directory with the stand-in stages: copy.sh copies its input to its output,
// fail.sh exits 1, log.sh appends its arguments (one per line) to log.txt and
// copies, upper.sh copies with every "a" made "A" (to see which stage ran).
struct pipe_dir {
    kt::temp_dir dir;
    // Each test case builds its own pipe_dir, so stage files, log.txt and outputs from one case
    // cannot feed the next.
    pipe_dir() {
        dir.write("copy.sh", "cat \"$1\" > \"$2\"\n");
        dir.write("fail.sh", "exit 1\n");
        // printf '%s\n' puts each argument whole on its own line, blanks and quotes included, and
        // >> appends, so two log.sh stages add up in one log.txt. The trailing cat keeps the
        // pipeline going like copy.sh.
        dir.write("log.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> log.txt; done\ncat \"$1\" > \"$2\"\n");
        // tr changes every lowercase a to A, so an "A" in the final output shows that this stage
        // ran on the text.
        dir.write("upper.sh", "tr a A < \"$1\" > \"$2\"\n");
    }
};

// Stage 1 is the real verticalise program wherever a test compares against its token format; other
// tests use copy.sh as stage 1.
std::string verticalise_cmd() { return kt::program("verticalise"); }

// Ten significant lines: stage commands (without their labels) and extras.
std::string instantiation(const std::array<std::string, 5>& commands,
                          const std::array<std::string, 5>& extras = {"NULL", "NULL", "NULL", "NULL", "NULL"}) {
    std::string text;
    // Each stage gives two lines, "label command" then its extras, so five stages give the ten
    // significant lines. For example, commands[1] "sh copy.sh" yields "analyse: sh
    // copy.sh\nNULL\n".
    for (int i = 0; i < 5; ++i) text += labels[i] + commands[i] + "\n" + extras[i] + "\n";
    return text;
}

const std::string hello = kt::unicode_file("Hello, world.");
// What verticalise makes of hello: one token per line with sentence and word numbers, a tab and
// "*KD ". When every later stage only copies or is NULL, the final output equals this exactly.
const std::string hello_tokens = kt::unicode_file(
    "s00001 w001 Hello\t*KD \ns00001 w002 ,\t*KD \ns00001 w003 world\t*KD \ns00001 w004 .\t*KD \n");

void expect_no_stage_files(const kt::temp_dir& dir) {
    for (const std::string& f : stage_files) EXPECT_FALSE(dir.exists(f)) << f;
}

// Single-file mode: the output is the input name plus "_kpe.txt", stdout reports the file done,
// and stderr stays empty.
TEST(Kelpipe, SingleFileThroughFiveStages) {
    pipe_dir p;
    p.dir.write("inst.txt", instantiation({verticalise_cmd(), "sh copy.sh", "sh copy.sh", "sh copy.sh", "sh copy.sh"}));
    p.dir.write("text.txt", hello);
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Done with file text.txt !\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(p.dir.read("text.txt_kpe.txt"), hello_tokens);
    expect_no_stage_files(p.dir);
    // The list file that kelpipe writes under this name is removed on a normal end;
    // MissingInstantiationOrListfile shows the case where it stays.
    EXPECT_TRUE(p.dir.temporaries("__tempfilelist_kpe.txt").empty());
}

TEST(Kelpipe, CommentsBlankLinesAndCrLfInTheInstantiationFile) {
    pipe_dir p;
    std::string inst = "/ a comment before everything\r\n\r\n";
    std::array<std::string, 5> commands = {verticalise_cmd(), "sh copy.sh", "NULL", "sh upper.sh", "NULL"};
    // Around each label line come CRLF ends, a blank line and a "/NULL" comment, none of them
    // counted, then the real NULL extras line. The labels must still be dropped from the CRLF
    // lines.
    for (int i = 0; i < 5; ++i) inst += std::string(labels[i]) + commands[i] + "\r\n\n/NULL\n" + "NULL\r\n\r\n";
    inst += "anything after the tenth line is not read\n";
    p.dir.write("inst.txt", inst);
    // Input "a" becomes "s00001 w001 a\t*KD " after verticalise. Stage 3 (NULL) renames it,
    // upper.sh turns that one "a" into "A", and stage 5 (NULL) renames the result into the output.
    p.dir.write("text.txt", kt::unicode_file("a"));
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Done with file text.txt !\n");
    EXPECT_EQ(kt::unicode_text(p.dir.read("text.txt_kpe.txt")), "s00001 w001 A\t*KD \n");
}

TEST(Kelpipe, ALineOfOneBlankIsSignificant) {
    pipe_dir p;
    // Nine lines and a blank-only extra-arguments line make ten.
    std::string inst = instantiation({verticalise_cmd(), "sh copy.sh", "NULL", "NULL", "NULL"});
    // The first "NULL\n" is stage 1's extras line. Replacing it with " \n" leaves a line that is
    // not blank, so it still counts as the second of the ten lines and passes nothing harmful to
    // verticalise.
    inst.replace(inst.find("NULL\n"), 5, " \n");
    p.dir.write("inst.txt", inst);
    p.dir.write("text.txt", hello);
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.dir.read("text.txt_kpe.txt"), hello_tokens);
}

TEST(Kelpipe, NineSignificantLinesAreTooFew) {
    pipe_dir p;
    std::string inst = instantiation({verticalise_cmd(), "sh copy.sh", "NULL", "NULL", "NULL"});
    // The last five characters are stage 5's "NULL\n" extras line. The blank line and comment
    // appended after it do not make up the tenth line.
    inst.resize(inst.size() - 5);  // drop the last line
    p.dir.write("inst.txt", inst + "\n/ comment\n");
    p.dir.write("text.txt", hello);
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "There was an error reading the instantiation file.\nCheck that this file has all necessary details.\n");
    EXPECT_FALSE(p.dir.exists("text.txt_kpe.txt"));
    // The list file survives here, unlike after a normal end.
    EXPECT_EQ(p.dir.temporaries("__tempfilelist_kpe.txt").size(), 1u) << "left by an exit with status 1";
}

// Which stage file reached stages 4 and 5 after a "NULL" stage 3, and which
// stages ran at all, seen through log.sh.
struct null_case {
    // Label streamed after each expectation so a failure names its case.
    const char* what;
    std::array<std::string, 5> commands;
    // One line per argument, in call order, across every stage that ran log.sh.
    std::string log;  // the arguments that log.sh received
};

// A NULL stage renames the file it would have read to the name it would have written, so the next
// stage finds its usual input. In case 1, __analysed becomes __disambiguated, which log.sh at
// stage 4 receives with __decided as its output. Case 2 shows that a NULL stage 4 skips stage 5
// entirely, since fail.sh there still yields status 0.
TEST(Kelpipe, NullStagesMoveTheFileOnByRenames) {
    const std::vector<null_case> cases = {
        {"stage 3 NULL: stage 4 reads the renamed file",
         {"", "sh copy.sh", "NULL", "sh log.sh", "sh copy.sh"},
         "__disambiguated_kpe.txt\n__decided_kpe.txt\n"},
        {"stage 4 NULL: stage 5 is not looked at",
         {"", "sh log.sh", "NULL", "NULL", "sh fail.sh"},
         "__tokenised_kpe.txt\n__analysed_kpe.txt\n"},
        {"stage 5 NULL: the decided file becomes the output",
         {"", "sh copy.sh", "sh copy.sh", "sh log.sh", "NULL"},
         "__disambiguated_kpe.txt\n__decided_kpe.txt\n"},
        {"stage 5 run: it writes the output",
         {"", "sh copy.sh", "NULL", "sh copy.sh", "sh log.sh"},
         "__decided_kpe.txt\ntext.txt_kpe.txt\n"},
    };
    // Taken by value so commands[0] can be set to the verticalise path, which the case table
    // leaves empty.
    for (null_case c : cases) {
        pipe_dir p;
        c.commands[0] = verticalise_cmd();
        p.dir.write("inst.txt", instantiation(c.commands));
        p.dir.write("text.txt", hello);
        auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "Done with file text.txt !\n") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(p.dir.read("text.txt_kpe.txt"), hello_tokens) << c.what;
        EXPECT_EQ(p.dir.read("log.txt"), c.log) << c.what;
        expect_no_stage_files(p.dir);
    }
}

// With stages 3 to 5 NULL, the last rename would land on an existing output. It is refused, the
// old text stays, and the run ends with status 1 even though "Done" is printed. The stage files
// are still gone.
TEST(Kelpipe, NullRenameNeverReplacesAnExistingOutput) {
    pipe_dir p;
    p.dir.write("inst.txt", instantiation({verticalise_cmd(), "sh copy.sh", "NULL", "NULL", "NULL"}));
    p.dir.write("text.txt", hello);
    p.dir.write("text.txt_kpe.txt", "old output");
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Done with file text.txt !\n");
    EXPECT_EQ(r.err, "There was an error renaming __disambiguated_kpe.txt. Output may contian errors.\n");
    EXPECT_EQ(p.dir.read("text.txt_kpe.txt"), "old output");
    expect_no_stage_files(p.dir);
}

struct failure_case {
    // 1 is stage 1 (tokenise) and 5 is stage 5 (output); the value indexes commands after
    // subtracting one.
    int stage;  // 1..5: the stage that runs fail.sh
    std::string out;
    std::string err;
    // False in every case below: no failing position leaves a final output.
    bool output;  // whether the final output exists
};

// Failures at stages 1 to 3 abandon the file without "Done". Failures at 4 or 5 still print
// "Done", yet every case exits with status 1.
TEST(Kelpipe, AStageFailingAtEachPosition) {
    const char* abandon = "Kelpipe aborting tagging run for this file.\n";
    const std::vector<failure_case> cases = {
        {1, std::string("Error reported by verticalise for file text.txt!\n") + abandon, "", false},
        {2, std::string("Error reported by sh fail.sh for file text.txt!\n") + abandon, "", false},
        {3, std::string("Error reported by sh fail.sh for file text.txt!\n") + abandon, "", false},
        // Stage 4 fails; stage 5 (NULL) then has no decided file to rename.
        {4, "Error reported by sh fail.sh for file text.txt!\nDone with file text.txt !\n",
         "There was an error renaming __decided_kpe.txt. Output may contian errors.\n", false},
        {5, "Error reported by sh fail.sh for file text.txt!\nDone with file text.txt !\n", "", false},
    };
    for (const failure_case& c : cases) {
        pipe_dir p;
        std::array<std::string, 5> commands = {verticalise_cmd(), "sh copy.sh", "sh copy.sh", "sh copy.sh",
                                               c.stage == 4 ? "NULL" : "sh copy.sh"};
        // Applied after the defaults, so for stage 4 the fifth command stays NULL and a rename of
        // the missing __decided file is attempted.
        commands[c.stage - 1] = "sh fail.sh";
        p.dir.write("inst.txt", instantiation(commands));
        p.dir.write("text.txt", hello);
        auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
        EXPECT_EQ(r.status, 1) << "stage " << c.stage;
        EXPECT_EQ(r.out, c.out) << "stage " << c.stage;
        EXPECT_EQ(r.err, c.err) << "stage " << c.stage;
        EXPECT_EQ(p.dir.exists("text.txt_kpe.txt"), c.output) << "stage " << c.stage;
        // The list file is removed however the stages fared, because the program itself still ends
        // normally.
        EXPECT_TRUE(p.dir.temporaries("__tempfilelist_kpe.txt").empty()) << "a normal end, failures or not";
        // Only later failures are checked, because an abandoned file keeps its stage files (see
        // StageFilesOfAnAbandonedFileStay).
        if (c.stage >= 4) expect_no_stage_files(p.dir);
    }
}

TEST(Kelpipe, ListModeWorksThroughTheWholeList) {
    // List mode accepts the flag in either case.
    for (const char* flag : {"L", "l"}) {
        pipe_dir p;
        p.dir.write("inst.txt", instantiation({verticalise_cmd(), "sh copy.sh", "NULL", "NULL", "NULL"}));
        p.dir.write("one.txt", hello);
        p.dir.write("two.txt", kt::unicode_file("a"));
        // In a list file, blank lines are skipped and CRLF is stripped, and a final name with no
        // line end is still read. A leading '/' is not a comment here, so "/missing.txt" is tried
        // as a file name.
        p.dir.write("list.txt", "one.txt\n\n/missing.txt\r\ntwo.txt");
        auto r = kt::run("kelpipe", {"inst.txt", "list.txt", flag}, p.dir);
        // The missing entry sets status 1, but the run goes on to two.txt.
        EXPECT_EQ(r.status, 1) << "a missing input counts as failed";
        EXPECT_EQ(r.out,
                  "Done with file one.txt !\n"
                  "The input file \"/missing.txt\" does not exist or cannot be opened.\nIt has not been tagged.\n"
                  "Done with file two.txt !\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(p.dir.read("one.txt_kpe.txt"), hello_tokens);
        EXPECT_EQ(kt::unicode_text(p.dir.read("two.txt_kpe.txt")), "s00001 w001 a\t*KD \n");
        EXPECT_TRUE(p.dir.temporaries("__tempfilelist_kpe.txt").empty());
    }
}

TEST(Kelpipe, NoStageReadsWhatAnEarlierInputLeft) {
    pipe_dir p;
    // Stage 1 "succeeds" without writing; only stale files could feed stage 2.
    p.dir.write("inst.txt", instantiation({"true", "sh copy.sh", "NULL", "NULL", "NULL"}));
    p.dir.write("text.txt", hello);
    for (const std::string& f : stage_files) p.dir.write(f, "stale");
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error reported by sh copy.sh for file text.txt!\nKelpipe aborting tagging run for this file.\n");
    EXPECT_FALSE(p.dir.exists("text.txt_kpe.txt"));
}

TEST(Kelpipe, StageFilesOfAnAbandonedFileStay) {
    pipe_dir p;
    // Stage 3 fails for both files; each is abandoned and the run goes on.
    p.dir.write("inst.txt", instantiation({verticalise_cmd(), "sh copy.sh", "sh fail.sh", "NULL", "NULL"}));
    p.dir.write("one.txt", kt::unicode_file("one"));
    p.dir.write("two.txt", kt::unicode_file("two"));
    p.dir.write("list.txt", "one.txt\ntwo.txt\n");
    auto r = kt::run("kelpipe", {"inst.txt", "list.txt", "L"}, p.dir);
    EXPECT_EQ(r.status, 1);
    const std::string fail_text =
        "Error reported by sh fail.sh for file %!\nKelpipe aborting tagging run for this file.\n";
    std::string one = fail_text, two = fail_text;
    one.replace(one.find('%'), 1, "one.txt");
    two.replace(two.find('%'), 1, "two.txt");
    EXPECT_EQ(r.out, one + two);
    // The stage files of the last abandoned file stay, and hold its own text.
    EXPECT_EQ(kt::unicode_text(p.dir.read("__analysed_kpe.txt")), "s00001 w001 two\t*KD \n");
}

TEST(Kelpipe, FileNamesArriveIntact) {
    // Blanks, both quote kinds, $ and $( ), backticks, a backslash and a leading dash all have to
    // reach the stages as single, unexpanded arguments.
    const std::vector<std::string> names = {
        "with blanks.txt", "quote\"d 'single'.txt", "dollar $HOME $(false).txt", "back`tick`\\slash.txt",
        "-dash.txt"};
    for (const std::string& name : names) {
        pipe_dir p;
        p.dir.write("inst.txt", instantiation({verticalise_cmd(), "sh log.sh", "NULL", "NULL", "NULL"}));
        p.dir.write(name, hello);
        auto r = kt::run("kelpipe", {"inst.txt", name}, p.dir);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "Done with file " + name + " !\n");
        EXPECT_EQ(p.dir.read(name + "_kpe.txt"), hello_tokens) << name;
        // The input itself must come through the run unchanged.
        EXPECT_EQ(p.dir.read(name), hello) << name;
    }
}

TEST(Kelpipe, StrangeNamesInAListfileAndAsTheFirstArgument) {
    pipe_dir p;
    // log.sh as stage 1 records the input name exactly as stage 1 receives it, then its output
    // name __tokenised_kpe.txt.
    p.dir.write("inst.txt", instantiation({"sh log.sh", "sh copy.sh", "NULL", "NULL", "NULL"}));
    const std::string name = "a \"b\" $c `d` \\e";
    p.dir.write(name, "data");
    p.dir.write("list.txt", name + "\n");
    auto r = kt::run("kelpipe", {"inst.txt", "list.txt", "L"}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.dir.read("log.txt"), name + "\n__tokenised_kpe.txt\n");
    EXPECT_EQ(p.dir.read(name + "_kpe.txt"), "data");
}

TEST(Kelpipe, ExtraArgumentsFollowTheNames) {
    pipe_dir p;
    p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh log.sh", "NULL", "NULL", "NULL"},
                                          {"NULL", "--flag 'two words' $((1+1))", "NULL", "NULL", "NULL"}));
    p.dir.write("text.txt", "data");
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.dir.read("log.txt"), "__tokenised_kpe.txt\n__analysed_kpe.txt\n--flag\ntwo words\n2\n");
}

TEST(Kelpipe, NullIsExactAndCaseSensitive) {
    pipe_dir p;
    // "NULL " and "null" at stage 3 are commands, which cannot be run.
    for (const char* third : {"NULL ", "null"}) {
        p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh copy.sh", third, "NULL", "NULL"}));
        p.dir.write("text.txt", "data");
        auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
        EXPECT_EQ(r.status, 1) << third;
        EXPECT_EQ(r.out, std::string("Error reported by ") + third +
                             " for file text.txt!\nKelpipe aborting tagging run for this file.\n");
    }
}

TEST(Kelpipe, CommandLinesShorterThanTheirLabelFail) {
    pipe_dir p;
    std::string inst = instantiation({"sh copy.sh", "sh copy.sh", "NULL", "NULL", "NULL"});
    // The 19 characters "analyse: sh copy.sh" become "short", fewer than the 9-character label.
    // The command left is empty, hence the two blanks between "by" and "for" below.
    inst.replace(inst.find("analyse: sh copy.sh"), 19, "short");
    p.dir.write("inst.txt", inst);
    p.dir.write("text.txt", "data");
    auto r = kt::run("kelpipe", {"inst.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error reported by  for file text.txt!\nKelpipe aborting tagging run for this file.\n");
    // With an empty command nothing is started, so stderr stays empty.
    EXPECT_EQ(r.err, "") << "nothing was run";
}

TEST(Kelpipe, LongCommandTextsAndNamesRun) {
    pipe_dir p;
    std::string extra;
    // 240 repetitions of "x " make 480 characters of extras for stage 1, which copy.sh ignores.
    for (int i = 0; i < 240; ++i) extra += "x ";  // 480 characters
    p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh copy.sh", "NULL", "NULL", "NULL"},
                                          {extra, "NULL", "NULL", "NULL", "NULL"}));
    // 240 n's plus ".txt" is a 244-character name; its output name adds 8 more.
    const std::string name = std::string(240, 'n') + ".txt";
    p.dir.write(name, "data");
    auto r = kt::run("kelpipe", {"inst.txt", name}, p.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.dir.read(name + "_kpe.txt"), "data");
}

TEST(Kelpipe, OverlongListLinesArriveInPiecesOf499Bytes) {
    pipe_dir p;
    p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh copy.sh", "NULL", "NULL", "NULL"}));
    // One 520-character line, 499 + 21, is split into two entries read in turn. Each is tried as a
    // name and reported missing, hence status 1.
    const std::string first(499, 'a'), rest(21, 'b');
    p.dir.write("list.txt", first + rest + "\n");
    auto r = kt::run("kelpipe", {"inst.txt", "list.txt", "L"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The input file \"" + first + "\" does not exist or cannot be opened.\nIt has not been tagged.\n" +
                         "The input file \"" + rest + "\" does not exist or cannot be opened.\nIt has not been tagged.\n");
}

TEST(Kelpipe, WrongCallsTouchNoFile) {
    const std::string rest =
        " \nkelpipe instantiation_filename raw_text_filename\nOR\nkelpipe instantiation_filename listfile_filename L\n \n";
    // Anything but two or three arguments gives the count message.
    const std::string count = "Incorrect number of arguments. Correct call format:\n" + rest;
    // With three arguments the third must be exactly L or l; "LL" and "x" fail.
    const std::string third = "Incorrect third argument. Correct call format:\n" + rest;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, count},
        {{"inst.txt"}, count},
        {{"inst.txt", "list.txt", "L", "x"}, count},
        {{"inst.txt", "list.txt", "x"}, third},
        {{"inst.txt", "list.txt", "LL"}, third},
    };
    for (const auto& [args, out] : cases) {
        pipe_dir p;
        auto r = kt::run("kelpipe", args, p.dir);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        // A wrong call ends before any list file is written or left.
        EXPECT_TRUE(p.dir.temporaries("__tempfilelist_kpe.txt").empty());
    }
}

TEST(Kelpipe, MissingInstantiationOrListfile) {
    pipe_dir p;
    auto r = kt::run("kelpipe", {"nosuch.txt", "text.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    // The list file is written before the instantiation file is opened, and it stays after this
    // abort.
    EXPECT_EQ(r.out, "The instantiation file \"nosuch.txt\" does not exist or cannot be opened.\nKelpipe aborts.\n");
    ASSERT_EQ(p.dir.temporaries("__tempfilelist_kpe.txt").size(), 1u);
    EXPECT_EQ(p.dir.read(p.dir.temporaries("__tempfilelist_kpe.txt")[0]), "text.txt") << "written first, with no line end, and left";

    p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh copy.sh", "NULL", "NULL", "NULL"}));
    // List mode with a missing listfile aborts with the "source file" message.
    r = kt::run("kelpipe", {"inst.txt", "nolist.txt", "L"}, p.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The source file \"nolist.txt\" does not exist or cannot be opened.\nKelpipe aborts.\n");
}

TEST(Kelpipe, MissingSingleInputFile) {
    pipe_dir p;
    p.dir.write("inst.txt", instantiation({"sh copy.sh", "sh copy.sh", "NULL", "NULL", "NULL"}));
    auto r = kt::run("kelpipe", {"inst.txt", "gone.txt"}, p.dir);
    EXPECT_EQ(r.status, 1);
    // A missing single input sets status 1 and produces no output, and the list file is still
    // removed.
    EXPECT_EQ(r.out, "The input file \"gone.txt\" does not exist or cannot be opened.\nIt has not been tagged.\n");
    EXPECT_FALSE(p.dir.exists("gone.txt_kpe.txt"));
    EXPECT_TRUE(p.dir.temporaries("__tempfilelist_kpe.txt").empty());
}

}  // namespace
