// Tag-set texts, read from a ustring and from a default set file by one grammar.
#include <string>

#include "corpus/tagset.h"
#include "tests/corpus/corpus_fixture.h"

namespace {

// Parses the text held as a ustring and renders the tags of the single entry parse_tagset gives,
// in the blank-separated form the cases expect; the entry is released with free.
std::string from_text(const std::string& text) {
    lexicon_entry* e = parse_tagset(ct::us(text).data());
    std::string s = ct::tags_of(*e);
    std::free(e);
    return s;
}

// Reads the same text through a default set file: the bytes FF FE, the UTF-16LE byte order mark,
// come first, as load_defaultset needs to accept the file.
std::string from_file(const std::string& text) {
    kt::temp_dir dir;
    dir.write("set.txt", "\xFF\xFE" + kt::utf16le(text));
    lexicon_entry* e = load_defaultset(dir.file("set.txt").c_str());
    EXPECT_NE(e, nullptr);
    if (!e) return "<none>";
    std::string s = ct::tags_of(*e);
    std::free(e);
    return s;
}

TEST(TagSet, Grammar) {
    std::string items26;
    for (int i = 0; i < 26; ++i) items26 += ct::numbered("T", i) + " ";
    // items25 is items26 cut at " T25", so it holds every item before that one and has no trailing
    // blank, as the parser's rendering has none.
    std::string items25 = items26.substr(0, items26.find(" T25"));
    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"blanks", "NN JJ VB", "NN JJ VB"},
        {"TABs", "NN\tJJ\tVB", "NN JJ VB"},
        {"one per line", "NN\r\nJJ\r\nVB\r\n", "NN JJ VB"},
        {"separators around and between", " \t\r\n NN   JJ\xE3\x80\x80VB \r\n ", "NN JJ VB"},
        {"one-digit value", "NN/5 JJ/0", "NN/5 JJ"},
        {"two-digit value", "NN/12 JJ", "NN/12 JJ"},
        {"third digit is an item of its own", "NN/123 JJ", "NN/12 3 JJ"},
        {"slash and a letter", "NN/x JJ", "NN x JJ"},
        {"slash and a separator", "NN/ JJ", "NN JJ"},
        {"one digit then a letter", "NN/5JJ", "NN/5 JJ"},
        {"slash as first unit", "/5 /", "/5 /"},
        {"digit as first unit", "5/5", "5/5"},
        {"tag of nine units", "ABCDEFGHI X", "ABCDEFGHI X"},
        {"tag of ten units loses the tenth", "ABCDEFGHIJ X", "ABCDEFGHI X"},
        {"rest of a long tag is the next", "ABCDEFGHIJKLM", "ABCDEFGHI KLM"},
        {"many long tags", "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHI KLMNOPQRS U"},
        {"26 items keep 25", items26, items25},
        {"empty", "", ""},
        {"only separators", " \r\n\t ", ""},
        {"slash at the end", "NN/", "NN"},
        {"slash and one unit at the end", "NN/x", "NN x"},
        {"one digit at the end", "NN/7", "NN/7"},
        {"two digits at the end", "NN/42", "NN/42"},
    };
    // Every case runs through both readers, so one grammar is held for the ustring and the file
    // path; SCOPED_TRACE names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(from_text(c.text), c.expected);
        EXPECT_EQ(from_file(c.text), c.expected);
    }
}

TEST(TagSet, ParseStopsAtTerminator) {
    // Units after the terminator are never read.
    std::vector<unit> text = ct::us("NN/");
    // The pushed '5' lies behind the terminator ct::us gives; read through, the tag would be
    // "NN/5", as in the "one digit at the end" case.
    text.push_back(u'5');
    text.push_back(0);
    lexicon_entry* e = parse_tagset(text.data());
    EXPECT_EQ(ct::tags_of(*e), "NN");
    EXPECT_EQ(e->wordform[0], 0);
    EXPECT_EQ(e->next, nullptr);
    std::free(e);
}

TEST(TagSet, DefaultSetFileWithAnOddLastByte) {
    // The odd byte is no unit: "x" is read again whole after the look-ahead
    // for a value, as the same text read from a ustring.
    kt::temp_dir dir;
    // The lone "1" adds a single byte, so the file's length is odd and its last byte makes no
    // whole unit.
    dir.write("set.txt", "\xFF\xFE" + kt::utf16le("A/x") + "1");
    lexicon_entry* e = load_defaultset(dir.file("set.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ct::tags_of(*e), "A x");
    std::free(e);
}

TEST(TagSet, DefaultSetFileFailures) {
    kt::temp_dir dir;
    dir.write("nobom.txt", kt::utf16le("NN JJ"));
    stream held = open_stream(dir.file("held.txt").c_str(), "wb");
    (void)held;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_defaultset(dir.file("nobom.txt").c_str()), nullptr);
    // The unmarked file is reported on stderr without a newline, while the missing file below is
    // reported on stdout with one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Specified default set file not recognised as Unicode!");
    EXPECT_EQ(open_stream_count(), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(load_defaultset(dir.file("missing.txt").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening default set file!\n");

    // A file of only the byte order mark is no failure: it gives an entry with no tags.
    dir.write("bom.txt", "\xFF\xFE");
    lexicon_entry* e = load_defaultset(dir.file("bom.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ct::tags_of(*e), "");
    std::free(e);
    EXPECT_EQ(open_stream_count(), 0);
}

}  // namespace
