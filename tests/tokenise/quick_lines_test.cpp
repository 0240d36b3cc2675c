// The quick scan of verticalised lines tells a line only as the token reader
// does: the same units and the same places of its fields, or it leaves the
// line to the reader. Lines are told alone and after lines of the same and of
// other shapes, so that a shape kept from the lines before never passes a
// line that the reader would not take.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "tokenise/quick_lines.h"
#include "tokenise/retokenise.h"

namespace {

std::string le(const std::u16string& s) {
    std::string b;
    for (char16_t u : s) {
        b += static_cast<char>(u & 0xFF);
        b += static_cast<char>(u >> 8);
    }
    return b;
}

// Bytes that the scans may read past a line: the line, what follows it,
// then blanks up to the 128 bytes that a shape reads.
std::vector<unsigned char> padded(const std::string& bytes) {
    std::vector<unsigned char> b(bytes.begin(), bytes.end());
    if (b.size() < 160) b.resize(160, 0);
    for (std::size_t i = bytes.size(); i + 1 < b.size(); i += 2) b[i] = ' ';
    return b;
}

// The reader's answer: the line's units and fields, units 0 when it is not plain.
token_line reader_line(const std::vector<unsigned char>& b, std::size_t n) {
    token t;
    std::memset(&t, 0, sizeof t);
    token_line line;
    if (scan_token_line(b.data(), n, &t, &line, line_scan::fields, false) == 0) line.units = 0;
    return line;
}

// A told line agrees with the reader's (and, given the line's bytes, tells
// whether its word form holds a wildcard).
void expect_as_reader(const quick_detail::told& l, const token_line& r, const std::string& what,
                      const unsigned char* bytes = nullptr) {
    if (l.units == 0) return;
    SCOPED_TRACE(what);
    EXPECT_EQ(l.units, r.units) << "told plain, but not by the reader";
    if (r.units == 0) return;
    if (bytes) {
        bool wild = false;
        for (unsigned i = r.form_at; i < r.form_at + r.form_units; ++i)
            wild |= unit_at(bytes + 2 * i) == u'#' || unit_at(bytes + 2 * i) == u'*';
        EXPECT_EQ(l.wild, wild);
    }
    EXPECT_EQ(l.form_at, r.form_at);
    EXPECT_EQ(l.form_units, r.form_units);
    EXPECT_EQ(l.tags_at, r.tags_at);
    EXPECT_EQ(l.tag_units, r.first_tag_units);
    EXPECT_EQ(l.tag_units != 0 ? 1u : 0u, r.n_tags);
}

// Tells bytes (a line from its "s" and what follows) alone, both ways, and
// gives whether the quick scan took it.
bool check_alone(const std::string& bytes, std::size_t line_bytes) {
    const std::vector<unsigned char> b = padded(bytes);
    const token_line r = reader_line(b, line_bytes);
    bool taken[2] = {false, false};
    for (bool wide : {false, true}) {
        token_line q;
        const unsigned units = quick_scan_line(b.data(), &q, wide);
        const quick_detail::told l = {units, q.form_at, q.form_units, q.tags_at, q.first_tag_units, false};
        expect_as_reader(l, r, kt::to_utf8(bytes) + (wide ? " (wide)" : ""));
        if (units != 0) {
            EXPECT_EQ(q.n_tags, r.n_tags);
        }
        taken[wide] = units != 0;
    }
    EXPECT_EQ(taken[0], taken[1]) << "the two vector passes differ";
    return taken[0];
}

// Tells each line of `lines` in turn through one set of shapes, both ways.
template <class Units>
void check_in_turn(const std::vector<std::u16string>& lines, quick_detail::shapes& s) {
    for (const std::u16string& line : lines) {
        const std::vector<unsigned char> b = padded(le(line));
        expect_as_reader(s.tell_line<Units>(b.data()), reader_line(b, 2 * line.size()), kt::to_utf8(le(line)),
                         b.data());
    }
}
void check_in_turn(const std::vector<std::u16string>& lines) {
    quick_detail::shapes narrow;
    check_in_turn<quick_detail::narrow_units>(lines, narrow);
#if defined(KEL_QUICK_WIDE)
    if (quick_wide_pass()) {
        quick_detail::shapes wide;
        check_in_turn<quick_detail::wide_units>(lines, wide);
    }
#endif
}

const std::u16string ffff(1, u'\xFFFF'), nul(1, u'\0');

TEST(QuickLines, ToldOnlyAsTheReaderTellsThem) {
    struct odd_line {
        std::u16string line;
        bool quick;  // the quick scan takes it
    };
    const odd_line lines[] = {
        {u"s00002 w001 The\t*KD \r\n", true},
        {u"s00001 w001 <a b=\"x\">\t*VE NULL\r\n", true},
        {u"s00001 w001 <a href=\"x\">\t*VE NULL\r\n", false},  // past the 32 units
        {u"s w \t \r\n", true},
        {u"s1234567 w7654321 a\tABC ABCDEF\r\n", true},  // 32 units
        {u"s1234567 w7654321 a\tABC ABCDEFG\r\n", false},
        {u"s1 w1 a\tK ABCDEFGHI\r\n", true},
        {u"s1 w1 a b/c\rd\tK NN\r\n", true},  // blanks, "/" and a CR in the word form
        {u"s\t\r w\t a\tK NN\r\n", true},     // TAB and CR in the numbers
        {u"s1 w1 a\tK N\tN\r\n", true},       // a TAB inside a tag
        {u"s1 w1 \xFEFF\x2000\xFF20\xFF0D\xFF09\x0120\tK \x012F\r\n", true},  // units alike at the low byte
        {u"s1 w1 a\tK NN/5\r\n", false},      // a probability: the reader's
        {u"s1 w1 a\tK NN VB\r\n", false},     // two tags: the reader's
        {u"s1 w1 a\tK\t/ NN\r\n", false},     // "/" in the user code: the reader's
        {u"s1 w1 a\tK\r NN\r\n", false},      // CR in the user code: the reader's
        {u"s1 w1 a\tK/\r\n", false},          // a user code ended by no blank
        {u"s1 w1 a\tKD\rN\r\n", false},
        {u"s12345678 w1 a\tK NN\r\n", false},
        {u"s1 w12345678 a\tK NN\r\n", false},
        {u"s1 w1 a\tKA12 NN\r\n", false},
        {u"s1 w1 a\tK ABCDEFGHIJ\r\n", false},
        {u"s1 w1 a\tK NN \r\n", false},
        {u"s1 w1 a\tK  \r\n", false},
        {u"s1 w1 a\tK NN\r", false},  // CR without LF
        {u"s1 w1 a\tK NN\n", false},
        {u"s1 w1 a\tK NN\r\r\n", false},
        {u"s1 w1 a\nb\tK NN\r\n", false},  // an LF in the word form: the reader's
        {u"s1 w1 a\r\nb\tK NN\r\n", false},
        {u"sw1 a\tK NN\r\n", false},
        {u"s1 x1 a\tK NN\r\n", false},
        {u"s1 w1 " + std::u16string(20, u'f') + u"\tK NN\r\n", false},  // past the 32 units
        {u"s1 w1 a" + ffff + u"\tK NN\r\n", false},
        {u"s1 w1 a\tK N" + ffff + u"\r\n", false},
        {u"s1" + nul + u" w1 a\tK NN\r\n", false},
        {u"s1 w1 a\tK" + nul + u" \r\n", false},
    };
    for (const odd_line& l : lines) {
        const std::string bytes = le(l.line);
        EXPECT_EQ(check_alone(bytes, bytes.size()), l.quick) << kt::to_utf8(bytes);
        // Before another line, and before units that no line holds.
        check_alone(le(l.line + u"s2 w1 b\tK NN\r\n"), bytes.size() + 28);
        check_alone(le(l.line + ffff + nul), bytes.size() + 4);
        // Cut short: the reader takes none, and so neither may the quick scan.
        for (std::size_t n = 2; n < bytes.size(); n += 2) check_alone(bytes.substr(0, n), n);
    }
}

TEST(QuickLines, ShapeOfTheLinesBeforeIsNoShortCut) {
    // Each line after one of its shape differs from it where a shape is tested.
    const std::vector<std::u16string> lines = {
        u"s00002 w001 The\t*KD \r\n",
        u"s00002 w002 cat\t*KD \r\n",
        u"s00002 w003 <p>\t*VE NULL\r\n",
        u"s00002 w004 sat\t*KD \r\n",              // the first shape again
        u"s00002 w005 o" + ffff + u"n\t*KD \r\n",  // FFFF in the word form
        u"s00002 w006 o" + nul + u"\t*KD \r\n",
        u"s00002 w007 mat\t*KD \r",                // CR without LF
        u"s00002 w008 mat\t*KD \r\r\n",
        u"s00002 w009 mat\t*KE \r\n",              // another user code: a new shape
        u"s00002 w010 mat\t*KD \r\n",
        u"s00002 x011 mat\t*KD \r\n",              // the numbers' blanks in place, no "w"
        u"s00002w012 mat\t*KD \r\n",
        u"s00002 w0 13 mat\t*KD \r\n",             // a blank in the word number
        u"s000002 w014 mat\t*KD \r\n",             // numbers of other widths
        u"s000002 w015 mat\t*KD \r\n",
        u"s000002 w1000 mat\t*KD \r\n",
        u"s000002 w1001 " + std::u16string(16, u'm') + u"\t*KD \r\n",  // the TAB past 32 units
        u"s000002 w1001 " + std::u16string(17, u'm') + u"\t*KD \r\n",
        u"s000002 w1002 m\tt\t*KD \r\n",           // a TAB in the word form ends it
        u"s000002 w1003 \t*KD \r\n",               // an empty word form
        u"s000002 w1004 \t*VE NULL\r\n",
        u"s000002 w1005 x\t*VE NULL/5\r\n",
        u"s000002 w1006 x\t*VE NULL\r\n",
        u"s000002 w1007 #\t*VE NULL\r\n",        // wildcards in the word form
        u"s000002 w1008 a*\t*VE NULL\r\n",
        u"s000002 w1009 a#b\t*KD \r\n",
        u"s000002 w1010 *#\t*VE NULL\r\n",
    };
    check_in_turn(lines);
    // Lines made of the units that fields hold and end at, at random, after
    // lines of a few shapes.
    std::mt19937 random(16);
    const char16_t units[] = {u's',  u'w', u' ', u'\t',     u'\r', u'\n',     u'/',
                              u'1',  u'a', u'#', u'*', u'\xFFFF', u'\0', u'\xFEFF'};
    std::vector<std::u16string> mixed;
    for (int i = 0; i < 3000; ++i) {
        std::u16string line = i % 3 == 0 ? u"s00007 w012 ab\t*KD \r\n" : u"s00007 w013 cd\t*VE NULL\r\n";
        const int changes = static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = 1 + random() % (line.size() - 1);
            const char16_t u = units[random() % std::size(units)];
            if (random() % 2)
                line[at] = u;
            else
                line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), u);
        }
        mixed.push_back(line);
    }
    check_in_turn(mixed);
}

// Runs retokenise over input (units, with its mark) with the rules and no
// exceptions.
std::string retokenised(const std::u16string& input, const char* rules = "split #|s\n") {
    kt::temp_dir dir;
    dir.write("in.txt", "\xFF\xFE" + le(input));
    dir.write("rules.txt", kt::unicode_file(rules));
    dir.write("exc.txt", kt::unicode_file(""));
    EXPECT_EQ(retokenise(dir.file("in.txt").c_str(), dir.file("out.txt").c_str(), dir.file("rules.txt").c_str(),
                         dir.file("exc.txt").c_str()),
              0);
    return dir.read("out.txt");
}

// Many buffers' worth of lines of the shapes verticalising writes, lines of
// the same shapes that a rule splits, and lines the reader takes otherwise:
// long word forms, a probability, a word form over 99 units (which its record
// cuts), comment lines, CR without LF; and word forms with wildcards. Lines of every length end wherever
// a buffer does.
TEST(QuickLines, RetokenisingReadsEveryLineOnce) {
    std::u16string input, expected;
    for (int i = 0; i < 9000; ++i) {
        const char16_t digit = static_cast<char16_t>(u'0' + i % 10);
        const std::u16string number = u"s" + std::u16string(1 + i % 7, digit) + u" w00" + digit + u" ";
        const std::u16string stem(1 + i % 19, static_cast<char16_t>(u'a' + i % 17));
        const std::u16string tail = i % 5 == 0 ? u"\t*VE NULL\r\n" : u"\t*KD \r\n";
        if (i % 101 == 3) {
            input += u"/ a note\r\n";
        } else if (i % 103 == 4) {
            input += number + stem + u"\t*** NN/0\r\n";
            expected += number + stem + u"\t*** NN\r\n";
        } else if (i % 107 == 5) {
            input += number + std::u16string(120, u'b') + tail;
            expected += number + std::u16string(99, u'b') + tail;
        } else if (i % 109 == 6) {
            // A CR without its LF: the reader keeps the rest of the line in the tag.
            input += number + stem + u"\t*** N\rN\r\n";
            expected += number + stem + u"\t*** N\r\n";
        } else if (i % 113 == 9) {
            // Word forms with wildcards: one that ends with "*" meets the suffix rule.
            input += number + stem + u"*" + tail + number + u"#" + stem + tail + number + stem + u"#" + stem + tail;
            expected += number + stem + tail + u"/>\r\n" + number + u"*" + tail + number + u"#" + stem + tail + number +
                        stem + u"#" + stem + tail;
        } else if (i % 13 == 7) {
            input += number + stem + u"s" + tail;
            expected += number + stem + tail + u"/>\r\n" + number + u"s" + tail;
        } else if (i % 11 == 8) {
            input += number + std::u16string(40, u'c') + tail;
            expected += number + std::u16string(40, u'c') + tail;
        } else {
            input += number + stem + tail;
            expected += number + stem + tail;
        }
    }
    EXPECT_EQ(retokenised(input), "\xFF\xFE" + le(expected));
}

// A wildcard inside a word form, next to its first unit or among its last
// four, may meet a rule's literal units there: such forms go through the rules
// even where every line around them is told quickly.
TEST(QuickLines, WildcardsInsideWordFormsMeetTheRules) {
    std::u16string input, expected;
    for (int i = 0; i < 3000; ++i) {
        const std::u16string number = u"s00001 w" + std::u16string(3, static_cast<char16_t>(u'0' + i % 10)) + u" ";
        if (i % 37 == 5) {
            input += number + u"u*happy\t*KD \r\n";
            expected += number + u"u*\t*KD \r\n/>\r\n" + number + u"happy\t*KD \r\n";
        } else if (i % 41 == 6) {
            input += number + u"happi*ess\t*VE NULL\r\n";
            expected += number + u"happi\t*VE NULL\r\n/>\r\n" + number + u"*ess\t*VE NULL\r\n";
        } else {
            input += number + u"ccc\t*KD \r\n";
            expected += number + u"ccc\t*KD \r\n";
        }
    }
    EXPECT_EQ(retokenised(input, "split un|#\nsplit #|ness\n"), "\xFF\xFE" + le(expected));
}

}  // namespace
