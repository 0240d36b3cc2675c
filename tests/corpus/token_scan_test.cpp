// The reader's three ways of reading a token/tag line agree: a line told
// plain from its masks reads as the field-by-field scan reads it, and a line
// either scan takes reads unit by unit to the same record and the same end.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/corpus/corpus_fixture.h"

namespace {

struct read_line {
    std::size_t taken = 0;  // bytes through the LF; 0: not taken
    token t;
    token_line line;
};

read_line scan(const std::string& bytes, line_scan how, bool store = true) {
    read_line r;
    std::memset(&r.t, 0, sizeof r.t);
    // A block of exactly these bytes, so that the sanitizers see a read past them.
    std::vector<unsigned char> block(bytes.begin(), bytes.end());
    r.taken = scan_token_line(block.data(), block.size(), &r.t, &r.line, how, store);
    if (r.taken != 0) r.line.bytes = reinterpret_cast<const unsigned char*>(bytes.data());
    return r;
}

bool same_place(const token_line& a, const token_line& b) {
    return a.bytes == b.bytes && a.units == b.units && a.form_at == b.form_at && a.form_units == b.form_units &&
           a.tags_at == b.tags_at && a.first_tag_units == b.first_tag_units && a.n_tags == b.n_tags;
}

// Checks the three ways on bytes (a line from its "s", then whatever
// follows); gives which of them took it.
struct taken_by {
    bool masks, fields;  // masks: by every pass of the masks
};
taken_by check_ways(const std::string& bytes) {
    SCOPED_TRACE(kt::to_utf8(bytes));
    read_line masks = scan(bytes, line_scan::masks), wide = scan(bytes, line_scan::wide_masks);
    read_line widest = scan(bytes, line_scan::widest_masks);
    read_line fields = scan(bytes, line_scan::fields), units = scan(bytes, line_scan::units);
    // Without store, the same ends and places.
    for (line_scan how : {line_scan::masks, line_scan::wide_masks, line_scan::widest_masks, line_scan::fields}) {
        read_line stored = how == line_scan::masks          ? masks
                           : how == line_scan::wide_masks   ? wide
                           : how == line_scan::widest_masks ? widest
                                                            : fields;
        read_line bare = scan(bytes, how, false);
        EXPECT_EQ(bare.taken, stored.taken);
        if (bare.taken != 0) {
            EXPECT_TRUE(same_place(bare.line, stored.line));
        }
    }
    // Every pass of the masks.
    for (const read_line* told : {&masks, &wide, &widest}) {
        if (told->taken != 0) {
            EXPECT_EQ(fields.taken, told->taken) << "told plain from its masks, not field by field";
            EXPECT_EQ(std::memcmp(&fields.t, &told->t, sizeof(token)), 0);
            EXPECT_TRUE(same_place(fields.line, told->line));
        }
    }
    if (fields.taken != 0) {
        EXPECT_EQ(units.taken, fields.taken) << "plain, but unit by unit the line ends elsewhere";
        EXPECT_EQ(std::memcmp(&units.t, &fields.t, sizeof(token)), 0);
        EXPECT_EQ(fields.line.units * 2, fields.taken);
    }
    return {masks.taken != 0 && wide.taken != 0 && widest.taken != 0, fields.taken != 0};
}

std::string le(const std::u16string& s) { return ct::le_bytes(s); }

TEST(TokenLineScan, OddLines) {
    const std::u16string f63(63, u'f'), a99(99, u'a');
    struct odd_line {
        std::u16string line;  // through its end, if it has one
        bool plain;           // taken by the scans
    };
    const odd_line lines[] = {
        {u"s00012 w004 ran\tKA1 VBD/70 VBN/30\r\n", true},
        {u"s1 w1 x\tK \r\n", true},
        {u"s w \t \r\n", true},
        {u"s1234567 w7654321 a\tABC ABCDEFGHI/255\r\n", true},
        {u"s12345678 w1 a\tK NN\r\n", false},  // eight units of sentence number
        {u"s1 w12345678 a\tK NN\r\n", false},
        {u"s1 w1 a\tKA12 NN\r\n", false},
        {u"s1 w1 a\tK ABCDEFGHIJ\r\n", false},
        {u"s1 w1 a b/c\rd\tK NN\r\n", true},  // blanks, "/" and a CR in the word form
        {u"s1 w1 a\nb\tK NN\r\n", true},      // an LF in the word form
        {u"s1 w1 a\r\nb\tK NN\r\n", true},
        {u"s1 w1 a\tK\t/ NN\r\n", true},  // TAB and "/" inside a user code
        {u"s\t\r/ w/\t a\tK NN\r\n", true},
        {u"s1 w1 a\tK N\tN\r\n", true},  // a TAB inside a tag
        {u"s1 w1 a\tK NN/5\r\n", true},  // a probability of one digit at the line end
        {u"s1 w1 a\tK NN/05\r\n", false},
        {u"s1 w1 a\tK NN/0\r\n", false},
        {u"s1 w1 a\tK NN/256\r\n", false},
        {u"s1 w1 a\tK NN/1000\r\n", false},
        {u"s1 w1 a\tK NN/\r\n", false},
        {u"s1 w1 a\tK NN/5/5\r\n", false},
        {u"s1 w1 a\tK NN/5x\r\n", false},  // a value's digits ended by a unit that ends no tag
        {u"s1 w1 a\tK NN/25\t JJ\r\n", false},
        {u"s1 w1 a\tK NN  JJ\r\n", false},
        {u"s1 w1 a\tK NN \r\n", false},
        {u"s1 w1 a\tK /5\r\n", false},
        {u"s1 w1 a\tK NN\r", false},
        {u"s1 w1 a\tK NN\n", false},
        {u"s1 w1 a\tK NN\r\r\n", false},
        {u"s1 w1 a\tK", false},
        {u"sw1 a\tK NN\r\n", false},
        {u"s1 x1 a\tK NN\r\n", false},
        {u"s1 w1 " + f63 + u"\tK NN\r\n", true},  // past the units of the masks
        {u"s1 w1 " + a99 + u"\tK NN\r\n", true},
        {u"s1 w1 " + a99 + u"a\tK NN\r\n", false},
        {u"s1 w1 a\tK NN" + std::u16string(1, 0xFFFF) + u"\r\n", false},
        {u"s1 w1 a" + std::u16string(1, 0xFFFF) + u"\tK NN\r\n", false},
        {u"s1" + std::u16string(1, 0) + u" w1 a\tK NN\r\n", false},
        {u"s1 w1 a\tK NN/9" + std::u16string(1, 0) + u"\r\n", false},
        {u"s1 w1 \xFEFF\x2000\xFF20\xFF0D\xFF09\x0120\tK \x012F\r\n", true},  // units alike at the low byte
    };
    std::u16string tags25;
    for (int i = 0; i < 25; ++i) tags25 += (i ? u" T" : u"T") + std::u16string(1, static_cast<char16_t>(u'a' + i));
    const std::u16string tags26 = tags25 + u" Tz";
    std::vector<odd_line> all(std::begin(lines), std::end(lines));
    all.push_back({u"s1 w1 a\tK " + tags25 + u"\r\n", true});
    all.push_back({u"s1 w1 a\tK " + tags26 + u"\r\n", false});
    for (const odd_line& l : all) {
        // Alone (the bytes end with the line), before another line, and with
        // the bytes cut short at every byte (an odd count ends in half a unit).
        EXPECT_EQ(check_ways(le(l.line)).fields, l.plain);
        check_ways(le(l.line + u"s2 w1 b\tK NN\r\n"));
        check_ways(le(l.line + std::u16string(80, u' ')));
        std::string whole = le(l.line);
        for (std::size_t n = 1; n < whole.size(); ++n) {
            taken_by taken = check_ways(whole.substr(0, n));
            EXPECT_FALSE(taken.fields);
        }
    }
}

TEST(TokenLineScan, PlainLinesAreToldFromTheirMasks) {
    // Lines of the usual lengths, at every length up to where the masks end.
    for (int form = 0; form <= 30; ++form) {
        std::u16string line = u"s00012 w004 " + std::u16string(form, u'x') + u"\tKA1 NN/99 VBD/5 JJ\r\n";
        SCOPED_TRACE(form);
        taken_by taken = check_ways(le(line));
        EXPECT_TRUE(taken.masks);
        EXPECT_TRUE(check_ways(le(line + line)).masks);
    }
    // A short line whose LF lies within the first 32 units: what follows
    // those (here units no plain line holds) is no part of its masks.
    for (int form = 0; form <= 19; ++form) {
        std::u16string line = u"s1 w1 " + std::u16string(form, u'x') + u"\tK NN\r\n";
        line.resize(32, u' ');
        SCOPED_TRACE(form);
        for (char16_t odd : {u'\0', u'\xFFFF'})
            EXPECT_TRUE(check_ways(le(line + std::u16string(60, odd))).masks);
    }
}

TEST(TokenLineScan, RandomLinesReadAlikeEveryWay) {
    std::mt19937 random(16122026);
    const char16_t odd[] = {u' ', u'\t', u'\r', u'\n', u'/', u'0', u'1', u'2', u'5', u'9', u'a', u'w', u's', u'K',
                            0x0000, 0xFFFF, 0xFF20, 0x0120, 0xFEFF};
    auto pick = [&](int most) { return static_cast<int>(random() % static_cast<unsigned>(most + 1)); };
    auto text = [&](int n, char16_t first) {
        std::u16string s;
        for (int i = 0; i < n; ++i) s += static_cast<char16_t>(first + random() % 26);
        return s;
    };
    int masked = 0, plain = 0;
    std::vector<std::u16string> lines = ct::lines_near_the_written_form(2000);
    for (int n = 0; n < 20000; ++n) {
        // A line of the written form with fields of random lengths around
        // their limits...
        std::u16string line = u"s" + text(pick(8), u'0') + u" w" + text(pick(8), u'0') + u" " +
                              text(pick(n % 7 == 0 ? 110 : 40), u'a') + u"\t" + text(pick(4), u'A') + u" ";
        for (int tags = pick(n % 11 == 0 ? 27 : 4), i = 0; i < tags; ++i) {
            if (i) line += u" ";
            line += text(1 + pick(9), u'A');
            if (pick(2)) {
                line += u"/";
                for (char d : std::to_string(pick(300))) line += static_cast<char16_t>(d);
            }
        }
        line += u"\r\n";
        // ... with a few units changed, put in or taken out.
        ct::edit_units(line, random, odd, pick(3));
        if (n < static_cast<int>(lines.size())) line = lines[static_cast<std::size_t>(n)];
        std::string bytes = le(line);
        switch (n % 4) {
            case 0: break;
            case 1: bytes += le(u"s2 w1 b\tK NN\r\n"); break;
            case 2: bytes.resize(random() % (bytes.size() + 1)); break;
            default: bytes += std::string(random() % 70, static_cast<char>(random())); break;
        }
        taken_by taken = check_ways(bytes);
        masked += taken.masks;
        plain += taken.fields;
        if (HasFailure()) break;
    }
    // Most lines are still plain, and most plain ones are told from their masks.
    EXPECT_GT(plain, 2000);
    EXPECT_GT(masked, plain / 2);
}

}  // namespace
