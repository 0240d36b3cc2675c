// The transition matrix: tag look-up, the binary file, the dump and the builder.
#include "markov/matrix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

using mk::make_matrix;
using mk::u;

namespace {

// The dump's raw bytes, mark included; each call overwrites dump.txt.
std::string dump_of(const transition_matrix* m, const kt::temp_dir& dir) {
    EXPECT_EQ(print_matrix(m, dir.file("dump.txt").c_str()), 0);
    return dir.read("dump.txt");
}

// The dump as readable text, the mark dropped and CR LF kept as "\n".
std::string dump_text(const transition_matrix* m, const kt::temp_dir& dir) {
    return kt::unicode_text(dump_of(m, dir));
}

}  // namespace

// Slots: AT 0, NN 1, at 2, NN 3, ABCDEFGHI 4, then the first empty slot 5. The look-up is
// case-sensitive, gives the first of equal names, matches no prefix or longer name, and the index
// must agree with the scan on each case.
TEST(FindTagIndex, ExactSlotOrFirstEmptyOrNone) {
    auto m = make_matrix({"AT", "NN", "at", "NN", "ABCDEFGHI"});
    struct {
        const char* tag;
        int expected;
    } cases[] = {
        {"AT", 0}, {"NN", 1},  // the first of two equal names
        {"at", 2}, {"ABCDEFGHI", 4}, {"A", -1}, {"ATT", -1}, {"N", -1},
        {"", 5},  // the empty tag equals the first empty slot
    };
    const tag_index index(m.get());
    for (const auto& c : cases) {
        EXPECT_EQ(find_tag_index(u(c.tag).data(), m.get()), c.expected) << c.tag;
        EXPECT_EQ(index.find(u(c.tag).data()), c.expected) << c.tag;
    }
}

TEST(FindTagIndex, SearchesAllSlotsAndEmptyTagNeedsAnEmptySlot) {
    std::vector<std::string> names;
    // matrix_tags names T0 to T1199, so no slot is empty.
    for (int i = 0; i < matrix_tags; ++i) names.push_back(std::string("T").append(std::to_string(i)));
    auto m = make_matrix(names);
    EXPECT_EQ(find_tag_index(u("T1199").data(), m.get()), 1199);
    EXPECT_EQ(find_tag_index(u("").data(), m.get()), -1);
    EXPECT_EQ(tag_index(m.get()).find(u("").data()), -1);
    // A gap does not end the search: names after it are still found.
    m->tag_name[3][0] = 0;
    EXPECT_EQ(find_tag_index(u("T1199").data(), m.get()), 1199);
    EXPECT_EQ(find_tag_index(u("").data(), m.get()), 3);
    EXPECT_EQ(tag_index(m.get()).find(u("").data()), 3);
}

TEST(FindTagIndex, SlotWithoutTerminatorIsANameOfTenUnits) {
    auto m = make_matrix({"AT"});
    // All matrix_name_width units used, so the name ends where the slot does.
    for (int k = 0; k < matrix_name_width; ++k) m->tag_name[1][k] = 'A' + k;  // ABCDEFGHIJ, no terminator
    m->tag_name[2][0] = 'Z';
    EXPECT_EQ(find_tag_index(u("ABCDEFGHIJ").data(), m.get()), 1);
    EXPECT_EQ(find_tag_index(u("ABCDEFGHI").data(), m.get()), -1);
    // The Z in slot 2 follows slot 1 in memory; a tag one unit longer must not match by reading
    // into it.
    EXPECT_EQ(find_tag_index(u("ABCDEFGHIJZ").data(), m.get()), -1);
    const tag_index index(m.get());
    EXPECT_EQ(index.find(u("ABCDEFGHIJ").data()), 1);
    EXPECT_EQ(index.find(u("ABCDEFGHIJZ").data()), -1);
}

TEST(FindTagIndex, UnitsAfterANamesTerminatorDoNotCount) {
    auto m = make_matrix({"AT", "NN"});
    // Units after the terminator are leftovers, not part of the name "AT".
    m->tag_name[0][3] = 'X';  // "AT", then a terminator, then leftovers
    m->tag_name[0][9] = 'Y';
    const tag_index index(m.get());
    for (const char* tag : {"AT", "ATX", "AT X", "NN"}) {
        int expected = std::string(tag) == "AT" ? 0 : std::string(tag) == "NN" ? 1 : -1;
        EXPECT_EQ(find_tag_index(u(tag).data(), m.get()), expected) << tag;
        EXPECT_EQ(index.find(u(tag).data()), expected) << tag;
    }
}

// Worked: "NN/99\r\n" read as 2 units is NN, slot 1; "ATTT" as 3 units is ATT, named nowhere; 0
// units is the empty tag, the first empty slot 5; 11 units is longer than any name.
TEST(FindTagIndex, PaddedLookUpReadsOnlyTheTagsUnits) {
    auto m = make_matrix({"AT", "NN", "ABCDEFGHI", "N"});
    for (int k = 0; k < matrix_name_width; ++k) m->tag_name[4][k] = 'A' + k;  // ABCDEFGHIJ, no terminator
    const tag_index index(m.get());
    struct {
        const char* tag;
        unsigned units;  // of the text, read as the tag; the rest follows it
        int expected;
    } cases[] = {
        {"NN/99\r\n", 2, 1}, {"NN NNS", 2, 1}, {"N N", 1, 3}, {"ATTT", 2, 0}, {"ATTT", 3, -1},
        {"ABCDEFGHIJ", 9, 2}, {"ABCDEFGHIJ", 10, 4}, {"ABCDEFGHIJK", 11, -1}, {"XY", 0, 5},
    };
    for (const auto& c : cases) {
        // The tag's text, then units that are not zero up to the room of a name.
        unsigned char bytes[2 * matrix_name_width + 2];
        // 'Z' fills every byte not overwritten, so the units after the tag's length are 0x5A5A,
        // never a terminator: the look-up has to stop at the given count.
        std::memset(bytes, 'Z', sizeof bytes);
        const std::vector<unit> text = u(c.tag);
        for (std::size_t k = 0; k < text.size() && 2 * k + 1 < sizeof bytes; ++k) {
            // Written as UTF-16LE units, low byte first.
            bytes[2 * k] = static_cast<unsigned char>(text[k] & 0xFF);
            bytes[2 * k + 1] = static_cast<unsigned char>(text[k] >> 8);
        }
        EXPECT_EQ(index.find_padded(bytes, c.units), c.expected) << c.tag << " " << c.units;
        EXPECT_EQ(index.find(bytes, c.units), c.expected) << c.tag << " " << c.units;
    }
}

TEST(FindTagIndex, IndexAgreesWithTheScanOnRandomNames) {
    std::mt19937 rng(7);
    auto m = make_matrix({});
    std::vector<std::string> pool;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        // Lengths 0 to 3 over A, B and C.
        int len = static_cast<int>(rng() % 4);  // short names collide often; "" makes gaps
        for (int k = 0; k < len; ++k) s += static_cast<char>('A' + rng() % 3);
        pool.push_back(s);
    }
    for (int i = 0; i < matrix_tags; ++i) {
        const std::string& s = pool[rng() % pool.size()];
        // An empty name leaves its slot empty; other names fill from the slot's start, the rest
        // staying zero from make_matrix.
        for (std::size_t k = 0; k < s.size(); ++k) m->tag_name[i][k] = s[k];
    }
    const tag_index index(m.get());
    // Every pool name, found or not, the empty one included.
    for (const auto& s : pool) EXPECT_EQ(index.find(u(s).data()), find_tag_index(u(s).data(), m.get())) << s;
}

// The file holds the 1200 by 1200 doubles row by row, 8 bytes each, 11,520,000 bytes, then 1200
// names of 10 two-byte units, 24,000 bytes, 11,544,000 in all.
TEST(MatrixFile, RoundTripAndLayout) {
    kt::temp_dir dir;
    auto m = make_matrix({"AT", "NN"});
    m->prob[0][1] = 0.25;
    m->prob[1199][1199] = -2.5;
    m->tag_name[1199][0] = 'Z';
    ASSERT_EQ(write_matrix(m.get(), dir.file("m.bin").c_str()), 0);
    std::string bytes = dir.read("m.bin");
    ASSERT_EQ(bytes.size(), 11544000u);
    EXPECT_EQ(bytes.substr(8, 8), std::string("\x00\x00\x00\x00\x00\x00\xd0\x3f", 8));  // 0.25, row 0 column 1
    // Cell (1199, 1199) starts at (1199 * 1200 + 1199) * 8.
    EXPECT_EQ(bytes.substr((1199 * 1200 + 1199) * 8, 8), std::string("\x00\x00\x00\x00\x00\x00\x04\xc0", 8));
    // Names begin at 11,520,000; slot k starts 20 * k bytes later.
    EXPECT_EQ(bytes.substr(11520000, 6), std::string("A\0T\0\0\0", 6));
    EXPECT_EQ(bytes.substr(11520000 + 20, 4), std::string("N\0N\0", 4));
    EXPECT_EQ(bytes.substr(11520000 + 1199 * 20, 2), std::string("Z\0", 2));

    auto back = make_matrix({});
    ASSERT_EQ(read_matrix(back.get(), dir.file("m.bin").c_str()), 0);
    // Every byte of the record comes back, names and cells alike.
    EXPECT_EQ(std::memcmp(back.get(), m.get(), sizeof(transition_matrix)), 0);
}

// With a count, rows and names from that slot on are written as zeros, while the rows before it
// keep all 1200 columns, as prob[1][1199] in two shows.
TEST(MatrixFile, RowsAndNamesBeyondTheUsedOnesAreWrittenAsZeros) {
    // What the record holds there is not read: the file has zeros.
    kt::temp_dir dir;
    auto m = make_matrix({"AT", "NN", "XX"});
    m->prob[1][1199] = 0.25;
    m->prob[2][0] = -1.0;
    m->prob[1199][0] = -2.5;
    auto two = make_matrix({"AT", "NN"});
    two->prob[1][1199] = 0.25;
    auto none = make_matrix({});
    const struct {
        int used;
        const transition_matrix* file;
    } cases[] = {{2, two.get()}, {0, none.get()}, {1200, m.get()}};
    for (const auto& c : cases) {
        ASSERT_EQ(write_matrix(m.get(), dir.file("m.bin").c_str(), c.used), 0) << c.used;
        auto back = make_matrix({});
        ASSERT_EQ(read_matrix(back.get(), dir.file("m.bin").c_str()), 0) << c.used;
        EXPECT_EQ(std::memcmp(back.get(), c.file, sizeof(transition_matrix)), 0) << c.used;
    }
}

TEST(MatrixFile, LengthAndOpenFailures) {
    kt::temp_dir dir;
    // A full-length file of zeros with A as the first unit of name 0.
    std::string full(11544000, '\0');
    full[11520000] = 'A';
    dir.write("short.bin", full.substr(0, full.size() - 1));
    dir.write("long.bin", full + "extra");
    auto m = make_matrix({});

    testing::internal::CaptureStderr();
    EXPECT_EQ(read_matrix(m.get(), dir.file("short.bin").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error reading from " + dir.file("short.bin") + ". Output may contain errors.\n");

    testing::internal::CaptureStderr();
    // Bytes past the full length are ignored; the read succeeds and loads name A in slot 0.
    EXPECT_EQ(read_matrix(m.get(), dir.file("long.bin").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(find_tag_index(u("A").data(), m.get()), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(read_matrix(m.get(), dir.file("missing.bin").c_str()), 1);
    // Failures to open give 1 and one message each, for reading, writing and dumping alike.
    EXPECT_EQ(write_matrix(m.get(), dir.file("no/such/dir.bin").c_str()), 1);
    EXPECT_EQ(print_matrix(m.get(), dir.file("no/such/dump.txt").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + dir.file("missing.bin") + ". Output may contain errors.\n" +
                  "There was an error opening " + dir.file("no/such/dir.bin") + ". Output may contain errors.\n" +
                  "There was an error opening " + dir.file("no/such/dump.txt") + ". Output may contain errors.\n");
}

// The reader for look-ups reads the names and the row of each slot that a
// look-up can give (the first of each name, the first empty slot among them);
// the rows of later slots of a name are never read.
TEST(MatrixFile, ReadForLookupReadsTheRowsALookupCanGive) {
    kt::temp_dir dir;
    // Worked: slot 2 repeats A and slot 4 is a second empty name, so look-ups reach slots 0, 1, 3
    // and 5 and, through Z, 1199; the empty slots 6 to 1198 all give 3.
    auto m = make_matrix({"A", "B", "A", "", "", "C"});
    m->tag_name[1199][0] = 'Z';
    for (int i = 0; i < matrix_tags; ++i)
        for (int j = 0; j < matrix_tags; ++j) m->prob[i][j] = i * 10000.0 + j;
    ASSERT_EQ(write_matrix(m.get(), dir.file("m.bin").c_str()), 0);

    auto back = make_matrix({});
    for (auto& row : back->prob)
        for (double& cell : row) cell = -1.0;
    ASSERT_EQ(read_matrix_for_lookup(back.get(), dir.file("m.bin").c_str()), 0);
    EXPECT_EQ(std::memcmp(back->tag_name, m->tag_name, sizeof m->tag_name), 0);
    for (int slot = 0; slot < matrix_tags; ++slot) {
        // One unit more than a name, zeroed, so a name that fills its slot is still terminated for
        // find_tag_index.
        unit name[matrix_name_width + 1] = {};
        std::memcpy(name, m->tag_name[slot], sizeof m->tag_name[slot]);
        const bool reachable = find_tag_index(name, m.get()) == slot;
        EXPECT_EQ(reachable, slot <= 1 || slot == 3 || slot == 5 || slot == 1199) << slot;
        const double* expected = reachable ? m->prob[slot] : nullptr;
        for (int j = 0; j < matrix_tags; ++j)
            ASSERT_EQ(back->prob[slot][j], expected ? expected[j] : -1.0) << slot << " " << j;
    }
}

// Its failures are read_matrix's: the same result and the same message.
TEST(MatrixFile, ReadForLookupFailsAsReadMatrix) {
    kt::temp_dir dir;
    std::string full(11544000, '\0');
    full[11520000] = 'A';
    dir.write("full.bin", full);
    dir.write("short.bin", full.substr(0, full.size() - 1));
    // Only the 24,000 bytes of names, far short of the full length.
    dir.write("names_only.bin", full.substr(11520000));
    dir.write("long.bin", full + "extra");
    // A directory of that name: both readers must fail on it in the same way.
    ASSERT_EQ(::mkdir(dir.file("folder.bin").c_str(), 0755), 0);
    for (const char* file : {"full.bin", "short.bin", "names_only.bin", "long.bin", "missing.bin", "folder.bin"}) {
        const std::string name = dir.file(file);
        auto a = make_matrix({}), b = make_matrix({});
        testing::internal::CaptureStderr();
        const int ra = read_matrix(a.get(), name.c_str());
        const std::string ea = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        const int rb = read_matrix_for_lookup(b.get(), name.c_str());
        EXPECT_EQ(rb, ra) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ea) << file;
        // A successful read must also have loaded the names.
        if (ra == 0) {
            EXPECT_EQ(find_tag_index(u("A").data(), b.get()), 0) << file;
        }
    }
}

// Worked format: mark FF FE, a header line with a tab before each name, then each named row as its
// name and its cells in %f form after tabs, lines joined by CR LF with none after the last.
TEST(PrintMatrix, TwoNamesByteForByte) {
    kt::temp_dir dir;
    auto m = make_matrix({"A", "B"});
    m->prob[0][0] = 0.25;
    m->prob[0][1] = 0.75;
    m->prob[1][0] = 0.000001;
    m->prob[1][1] = 1.0;
    m->prob[2][2] = 9.0;  // outside the names: not dumped
    EXPECT_EQ(dump_of(m.get(), dir), std::string("\xff\xfe", 2) +
                                         kt::utf16le("\tA\tB\r\nA\t0.250000\t0.750000\r\nB\t0.000001\t1.000000"));
}

TEST(PrintMatrix, NamesEndAtTheFirstEmptySlot) {
    kt::temp_dir dir;
    // No names: the mark alone.
    EXPECT_EQ(dump_of(make_matrix({}).get(), dir), std::string("\xff\xfe", 2));

    // The empty slot 1 ends the names, so C with its row and column is left out.
    auto m = make_matrix({"A", "", "C"});
    m->prob[0][0] = 0.5;
    EXPECT_EQ(dump_text(m.get(), dir), "\tA\nA\t0.500000");
}

TEST(PrintMatrix, OddCellsAndFullNames) {
    kt::temp_dir dir;
    auto m = make_matrix({"X"});
    for (int k = 0; k < matrix_name_width; ++k) m->tag_name[1][k] = 'a' + k;  // a full slot: 10 units
    // %f prints 1e100 in full, with no exponent, and 0.0000004 rounds to 0.000000.
    m->prob[0][0] = 1e100;
    m->prob[0][1] = -0.5;
    m->prob[1][0] = 1234567.125;
    m->prob[1][1] = 0.0000004;
    std::string big = "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469985856815104.000000";
    EXPECT_EQ(dump_text(m.get(), dir),
              "\tX\tabcdefghij\nX\t" + big + "\t-0.500000\nabcdefghij\t1234567.125000\t0.000000");
}

// Cells of equal value but other bits (0 and -0) keep their own texts; a
// dump of many names runs over several pieces of output and equals the
// cell-by-cell text.
TEST(PrintMatrix, EveryCellHasItsOwnText) {
    kt::temp_dir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("T" + std::to_string(i));
    auto m = make_matrix(names);
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) m->prob[i][j] = rng() % 4 == 0 ? (rng() % 1000) / 997.0 : 0.000001;
    // Equal as doubles but different in sign, 0 and -0 print as 0.000000 and -0.000000; the two
    // 1e300 cells each print in full, over 300 digits.
    m->prob[0][0] = 0.0;
    m->prob[0][1] = -0.0;
    m->prob[0][2] = -0.0;
    m->prob[0][3] = 0.0;
    m->prob[0][4] = 1e300;
    m->prob[0][5] = 1e300;
    std::string expected;
    for (const auto& name : names) expected += "\t" + name;
    // 400 chars hold the tab, the 301-digit integer part of 1e300 and ".000000".
    char cell[400];
    for (int i = 0; i < 300; ++i) {
        expected += "\n" + names[i];
        for (int j = 0; j < 300; ++j) {
            std::snprintf(cell, sizeof cell, "\t%f", m->prob[i][j]);
            expected += cell;
        }
    }
    EXPECT_EQ(dump_text(m.get(), dir), expected);
    // Checks the expected text itself holds the signed zeros, so the comparison above covers them.
    EXPECT_EQ(expected.substr(expected.find("\nT0") + 3, 38), "\t0.000000\t-0.000000\t-0.000000\t0.000000");
}

TEST(PrintMatrix, AFailedWriteIsReported) {
    // Writes to /dev/full fail for lack of room; where it is missing or not writable the test is
    // skipped.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // Enough names that the writing fails before the close does.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("T" + std::to_string(i));
    auto m = make_matrix(names);
    testing::internal::CaptureStderr();
    EXPECT_EQ(print_matrix(m.get(), "/dev/full"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error writing to /dev/full. Output may contain errors.\n");
}

// ---- the builder ----

namespace {

// Result, captured stderr and dump text of one builder run.
struct build_run {
    int result;
    std::string err;
    std::string dump;
};

// Writes the listfile, builds a fresh matrix from it and dumps it, whatever the result.
build_run build(const kt::temp_dir& dir, const std::string& list) {
    dir.write("list.txt", list);
    auto m = make_matrix({});
    build_run r;
    testing::internal::CaptureStderr();
    r.result = build_transition_matrix(m.get(), dir.file("list.txt").c_str());
    r.err = testing::internal::GetCapturedStderr();
    r.dump = dump_text(m.get(), dir);
    return r;
}

std::string line(const std::string& word, const std::string& tags) {
    // A token line: sentence and word numbers, the word, a tab, user code KA1 and the tags.
    return "s00001 w001 " + word + "\tKA1 " + tags + "\n";
}

}  // namespace

TEST(BuildMatrix, CountsWithinFilesNeverAcrossThem) {
    kt::temp_dir dir;
    dir.write("a.txt", kt::unicode_file(line("The", "AT/90 NN/10") + line("dog", "NN") + line(".", "PUN")));
    dir.write("b.txt", kt::unicode_file(line("A", "AT") + line("ran", "VB")));
    auto r = build(dir, dir.file("a.txt") + "\n" + dir.file("b.txt") + "\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "");
    // PUN ends file a and AT starts file b: no PUN -> AT. PUN is never followed
    // within a file, so its row holds no count at all.
    EXPECT_EQ(r.dump,
              "\tAT\tNN\tPUN\tVB\n"
              "AT\t0.000001\t0.500000\t0.000001\t0.500000\n"
              "NN\t0.000001\t0.000001\t1.000000\t0.000001\n"
              "PUN\t0.000001\t0.000001\t0.000001\t0.000001\n"
              "VB\t0.000001\t0.000001\t0.000001\t0.000001");
}

TEST(BuildMatrix, NullTokensAndOtherLinesArePassedOver) {
    kt::temp_dir dir;
    // NULL tokens, a "/" comment line and an empty line are passed over without breaking the
    // chain, so Hi then you counts UH -> PP, and the NN of "NULL NN" takes no slot.
    dir.write("a.txt", kt::unicode_file(line("<p>", "NULL") + line("Hi", "UH") + "/ a comment\n" +
                                        line("<b>", "NULL NN") + "\n" + line("you", "PP") + line("<q>", "NULL")));
    auto r = build(dir, dir.file("a.txt") + "\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.dump, "\tUH\tPP\nUH\t0.000001\t1.000000\nPP\t0.000001\t0.000001");
}

TEST(BuildMatrix, EveryLineOfALongFileCountsOnce) {
    // Tags in a cycle over many buffers, with comment lines and tokens tagged
    // "NULL" among them: a line counted twice or not at all would show as a
    // transition outside the cycle.
    const std::vector<std::string> cycle = {"A", "BB", "CCC"};
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        if (i % 97 == 0) text += "/ a comment\n";
        if (i % 89 == 0) text += line("<p>", "NULL");
        // Every fifth token adds a second tag X, which must never take a slot or count.
        text += line("w" + std::to_string(i), cycle[i % 3] + (i % 5 == 0 ? "/50 X" : ""));
    }
    kt::temp_dir dir;
    dir.write("a.txt", kt::unicode_file(text));
    auto r = build(dir, dir.file("a.txt") + "\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.dump,
              "\tA\tBB\tCCC\n"
              "A\t0.000001\t1.000000\t0.000001\n"
              "BB\t0.000001\t0.000001\t1.000000\n"
              "CCC\t1.000000\t0.000001\t0.000001");
}

TEST(BuildMatrix, ListfileWithCrLfAndAMissingLastLineEnd) {
    kt::temp_dir dir;
    dir.write("a.txt", kt::unicode_file(line("a", "X") + line("b", "Y")));
    dir.write("b.txt", kt::unicode_file(line("a", "Y") + line("b", "Y")));
    // The CR before LF is dropped from the first name and the last name is read without a line
    // end; X -> Y comes from a.txt, Y -> Y from b.txt.
    auto r = build(dir, dir.file("a.txt") + "\r\n" + dir.file("b.txt"));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.dump, "\tX\tY\nX\t0.000001\t1.000000\nY\t0.000001\t1.000000");
}

TEST(BuildMatrix, FailedFilesAreReportedAndTheRestCounted) {
    kt::temp_dir dir;
    dir.write("good.txt", kt::unicode_file(line("a", "X") + line("b", "Y")));
    dir.write("nomark.txt", kt::unicode_file_nobom(line("a", "Q") + line("b", "Q")));
    dir.write("nulls.txt", kt::unicode_file(line("<p>", "NULL") + "/ only markup\n"));
    dir.write("empty.txt", kt::unicode_file(""));
    // The empty first line is taken as a file named "", which cannot be opened.
    std::string list = "\n";
    list += dir.file("missing.txt") + "\n" + dir.file("nomark.txt") + "\n" + dir.file("nulls.txt") +
            "\n" + dir.file("empty.txt") + "\n" + dir.file("good.txt") + "\n";
    auto r = build(dir, list);
    // A failure in any file makes the result 1, yet good.txt is still counted; Y is never
    // followed, so its row has no count.
    EXPECT_EQ(r.result, 1);
    // The two messages for files without tokens end with no line end, as the expected text is
    // written.
    EXPECT_EQ(r.err, "There was an error opening . Output may contain errors.\n"
                     "There was an error opening " + dir.file("missing.txt") + ". Output may contain errors.\n"
                     "File " + dir.file("nomark.txt") + " is not recognised as Unicode! Output may contain errors.\n"
                     "Unable to read any tokens from file " + dir.file("nulls.txt") + " !"
                     "Unable to read any tokens from file " + dir.file("empty.txt") + " !");
    EXPECT_EQ(r.dump, "\tX\tY\nX\t0.000001\t1.000000\nY\t0.000001\t0.000001");
}

TEST(BuildMatrix, LongListLinesAreTakenInPiecesOf1023) {
    kt::temp_dir dir;
    // A listfile line longer than 1023 characters is read as two names, 1023 x's and the 7 left.
    auto r = build(dir, std::string(1030, 'x') + "\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, "There was an error opening " + std::string(1023, 'x') + ". Output may contain errors.\n" +
                         "There was an error opening xxxxxxx. Output may contain errors.\n");
}

TEST(BuildMatrix, MissingListfileLeavesTheMatrixUntouched) {
    kt::temp_dir dir;
    auto m = make_matrix({"OLD"});
    m->prob[0][0] = 0.5;
    bool read = true;
    testing::internal::CaptureStderr();
    // The third argument receives whether the listfile was read; the matrix keeps its old name and
    // cell.
    EXPECT_EQ(build_transition_matrix(m.get(), dir.file("nolist.txt").c_str(), &read), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + dir.file("nolist.txt") + ". Output may contain errors.\n");
    EXPECT_FALSE(read);
    EXPECT_EQ(find_tag_index(u("OLD").data(), m.get()), 0);
    EXPECT_EQ(m->prob[0][0], 0.5);
}

TEST(BuildMatrix, UntaggedTokenBreaksTheChainAndTakesNoSlot) {
    kt::temp_dir dir;
    // A token line with no tags: X, then it, then Y counts nothing; Y -> X counts once.
    dir.write("a.txt", kt::unicode_file(line("a", "X") + "s00001 w002 b\tKA1 \n" + line("c", "Y") + line("d", "X")));
    auto r = build(dir, dir.file("a.txt") + "\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.dump, "\tX\tY\nX\t0.000001\t0.000001\nY\t1.000000\t0.000001");
}

TEST(BuildMatrix, TagsBeyondTheLastSlotAreReportedAndNotCounted) {
    kt::temp_dir dir;
    std::string text;
    // 1201 distinct tags, one more than the slots, then T0 again.
    for (int i = 0; i <= matrix_tags; ++i) text += line("w", std::string("T").append(std::to_string(i)));  // T0 .. T1200
    text += line("w", "T0");
    dir.write("many.txt", kt::unicode_file(text));
    dir.write("list.txt", dir.file("many.txt") + "\n");
    auto m = make_matrix({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(build_transition_matrix(m.get(), dir.file("list.txt").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "File " + dir.file("many.txt") +
                  " holds more distinct tags than the transition matrix has room for (1200); "
                  "transitions of the further tags are not counted.\n");
    // Every slot is named.
    EXPECT_EQ(matrix_name_count(m.get()), matrix_tags);
    EXPECT_EQ(find_tag_index(u("T1200").data(), m.get()), -1);
    // T1198 -> T1199 is row T1198's only count.
    EXPECT_EQ(m->prob[1198][1199], 1.0);
    // Neither T1199 -> T1200 nor T1200 -> T0 is counted, so row T1199 holds no count.
    for (int c : {0, 1, 1199}) EXPECT_EQ(m->prob[1199][c], 0.000001) << c;
    // No NaN anywhere in the named block.
    for (int r : {0, 600, 1199})
        for (int c = 0; c < matrix_tags; ++c) ASSERT_FALSE(m->prob[r][c] != m->prob[r][c]);
}
