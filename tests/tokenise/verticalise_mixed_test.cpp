// The verticaliser over long mixed texts, against a plain model of its rules
// that reads one unit at a time: whatever mix of tokens, separators, markup
// and wide units, and wherever they fall against the input's buffer and the
// output's blocks, the token file is the model's, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "text/charclass.h"
#include "tokenise/verticalise.h"

namespace {

using units = std::u16string;

void add_bytes(std::string& b, const units& text) {
    for (char16_t u : text) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
}
std::string bytes_of(const units& text) {
    std::string b;
    add_bytes(b, text);
    return b;
}

// The token file of the units after the mark, one unit at a time: separators
// end a token and are skipped; a punctuation unit is a token and ends the
// sentence from the fourth word on; "<" takes everything up to the next ">"
// and ends the sentence; separators after a ">" of a word are skipped and the
// token goes on; FFFF, stored or past the end, ends the text.
std::string model(const units& text) {
    constexpr char16_t eof = 0xFFFF;
    std::size_t at = 0;
    auto peek = [&] { return at < text.size() ? text[at] : eof; };
    auto get = [&] { return at < text.size() ? text[at++] : eof; };
    auto separator = [](char16_t u) { return is_uspace(u) != 0; };
    auto punct = [](char16_t u) { return is_upunct(u) != 0; };
    std::string out = bytes_of(u"\xFEFF");
    int sentence = 1, word = 1;
    for (bool at_end = false; !at_end;) {
        char16_t c = get();
        while (c != eof && separator(c)) c = get();
        if (c == eof) break;
        units token;
        enum { word_token, punct_token, markup_token } kind = word_token;
        for (;;) {
            token += c;
            if (c == u'<') {
                while ((c = get()) != eof && (token += c, c != u'>')) {}
                at_end = c == eof;
                kind = markup_token;
                break;
            }
            if (punct(c)) {
                at_end = peek() == eof;
                kind = punct_token;
                break;
            }
            char16_t d = peek();
            if (d == eof) {
                at_end = true;
                break;
            }
            if (d == u'<' || punct(d)) break;
            if (separator(d)) {
                get();
                if (c != u'>') break;
                while ((c = get()) != eof && separator(c)) {}
                if (c == eof) {
                    at_end = true;
                    break;
                }
                continue;
            }
            c = get();
        }
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, "s%05d w%03d ", sentence, word);
        const char* code = kind == markup_token ? "*VE NULL" : "*KD ";
        units line;
        for (const char* p = prefix; *p; ++p) line += static_cast<char16_t>(*p);
        line += token;
        line += u'\t';
        for (const char* p = code; *p; ++p) line += static_cast<char16_t>(*p);
        add_bytes(out, line + u"\r\n");
        if (kind == markup_token || (kind == punct_token && word > 3)) {
            ++sentence;
            word = 1;
        } else {
            ++word;
        }
    }
    return out;
}

// A whole file at once: token files of several megabytes.
std::string read_whole(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A text of random pieces: words of letters and digits of 1 to 20 units
// (most of them), and the pieces of the case.
units mixed_text(const std::vector<units>& pieces, int piece_percent, std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    const units letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    units text;
    while (text.size() < length) {
        if (static_cast<int>(random() % 100) < piece_percent) {
            text += pieces[random() % pieces.size()];
        } else {
            for (std::size_t n = 1 + random() % 20; n > 0; --n) text += letters[random() % letters.size()];
            text += u' ';
        }
    }
    return text;
}

struct mixed_case {
    const char* what;
    std::vector<units> pieces;  // besides the words and their blanks
    int piece_percent;          // how often one of them comes instead of a word
    std::size_t length;         // units, past two input buffers
    units middle = u"";         // put in the middle of the text
    unsigned seeds = 3;         // texts made
};

void PrintTo(const mixed_case& c, std::ostream* os) { *os << c.what; }

// Every ASCII unit on its own, units from 80 on whose low byte is an ASCII
// letter, separator, "<" or ">", and words and markup longer than 16 units.
std::vector<units> every_ascii_and_long_tokens() {
    std::vector<units> pieces;
    for (char16_t u = 0; u < 0x80; ++u) pieces.push_back(units(1, u));
    for (char16_t u : {0x0141, 0x0120, 0x010A, 0x013C, 0x013E, 0x8041, 0x8020, 0x803C, 0x803E, 0xFF0C, 0xFF3E})
        pieces.push_back(units(1, u));
    pieces.push_back(units(17, u'w') + u' ');
    pieces.push_back(units(40, u'X') + u',');
    pieces.push_back(units(70, u'7') + u' ');
    pieces.push_back(u"<a href=\"http://example.org/a?b=1\">");
    pieces.push_back(u"<" + units(60, u'm') + u">");
    pieces.push_back(u"<" + units(70, u'm') + u"> ");
    pieces.push_back(u"<b <i> \r\n\x0915 ?>");
    return pieces;
}

class MixedText : public testing::TestWithParam<mixed_case> {};

TEST_P(MixedText, CutAsTheModelCutsIt) {
    const mixed_case& c = GetParam();
    kt::temp_dir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    for (unsigned seed = 1; seed <= c.seeds; ++seed) {
        const units text = mixed_text(c.pieces, c.piece_percent, c.length / 2, seed) + c.middle +
                           mixed_text(c.pieces, c.piece_percent, c.length / 2, seed + 10);
        dir.write("in.txt", bytes_of(u"\xFEFF" + text));
        ASSERT_EQ(verticalise_file(in.c_str(), out.c_str(), "*KD"), vert_result::done) << seed;
        EXPECT_TRUE(read_whole(out) == model(text)) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Verticalise, MixedText,
    testing::Values(
        mixed_case{"ASCII punctuation and separators",
                   {u",", u".", u"?", u"!", u"'", u"/", u"  ", u"\t", u"\r\n", u"\x0B", u". ", u", "},
                   30,
                   100000},
        mixed_case{"words ended or joined by other units, markup",
                   {u"-", u">", u"> ", u"@", u"\x10", u"\xE9", u"\xAC00", u"\x0915\x093F", u"\x00A0", u"\x3000",
                    u"\x3002", u"\x2019", u"\x0964", u"\xFEFF", u"<", u"<b>", u"<p\r\nclass=x>", u"a>,", u"x> <i>",
                    u"<p class=abcde>", u"<p class=abcdef>", u"<p class=abcdefg>", u"<p class=\x00E9>"},
                   25,
                   100000},
        mixed_case{"no punctuation: word numbers past 999", {u"\r\n", u"-"}, 5, 100000},
        mixed_case{"every ASCII unit, wide units of ASCII low bytes, long words and markup",
                   every_ascii_and_long_tokens(), 30, 100000},
        mixed_case{"sentence numbers past 99999", {u",,,,"}, 98, 460000, u"", 1},
        mixed_case{"FFFF after a word", {u",", u"<b>"}, 10, 150000, u"word\xFFFF"},
        mixed_case{"FFFF after punctuation", {u",", u"<b>"}, 10, 150000, u"word,\xFFFF"},
        mixed_case{"FFFF after a separator", {u",", u"<b>"}, 10, 150000, u" \xFFFF"},
        mixed_case{"FFFF in markup", {u",", u"<b>"}, 10, 150000, u"<b \xFFFF>"},
        mixed_case{"FFFF after > and a separator", {u",", u"<b>"}, 10, 150000, u"a> \xFFFF"}),
    [](const testing::TestParamInfo<mixed_case>& i) { return "case" + std::to_string(i.index); });

}  // namespace
