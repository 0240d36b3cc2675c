// Token record, token/tag lines read with load_token and written with write_token.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/corpus/corpus_fixture.h"

namespace {

struct round_trip_case {
    const char* what;
    std::string input;     // file bytes after the mark (UTF-16LE)
    std::string expected;  // the lines write_token gives back, as unicode_file text
};

std::string u(const std::string& s) { return kt::utf16le(s); }
std::string crlf(const std::string& s) { return kt::unicode_file_nobom(s); }

TEST(TokenFile, ReadAndRewrite) {
    const std::string a99(99, 'a'), a100(100, 'a');
    const std::string long_line(3000, 'x');
    std::string tags26;
    for (int i = 0; i < 26; ++i) tags26 += ct::numbered(i ? " T" : "T", i);
    std::string tags25 = tags26.substr(0, tags26.rfind(" T25"));
    const round_trip_case cases[] = {
        {"plain line", crlf("s00012 w004 ran\tKA1 VBD/70 VBN/30\n"), "s00012 w004 ran\tKA1 VBD/70 VBN/30\n"},
        {"no tags", crlf("s1 w1 x\tKA1 \n"), "s1 w1 x\tKA1 \n"},
        {"one-digit values", crlf("s1 w1 x\tK NN/5 JJ/7\n"), "s1 w1 x\tK NN/5 JJ/7\n"},
        {"zero value is none", crlf("s1 w1 x\tK NN/0 JJ\n"), "s1 w1 x\tK NN JJ\n"},
        {"blanks inside the word form", crlf("s1 w1 ad hoc\tK JJ\n"), "s1 w1 ad hoc\tK JJ\n"},
        {"two blanks end the list", crlf("s1 w1 x\tK A  B\n"), "s1 w1 x\tK A\n"},
        {"26 tags keep 25", crlf("s1 w1 x\tK " + tags26 + "\n"), "s1 w1 x\tK " + tags25 + "\n"},
        // An over-long field keeps its width and the rest of it is passed over.
        {"nine-unit tag", crlf("s1 w1 x\tK ABCDEFGHI NN\n"), "s1 w1 x\tK ABCDEFGHI NN\n"},
        {"ten-unit tag", crlf("s1 w1 x\tK ABCDEFGHIJ NN\n"), "s1 w1 x\tK ABCDEFGHI NN\n"},
        {"long tags", crlf("s1 w1 Le\tK fw-at+nn-tl NN ABCDEFGHIJKL\n"), "s1 w1 Le\tK fw-at+nn- NN ABCDEFGHI\n"},
        {"long tag with a value", crlf("s1 w1 x\tK ABCDEFGHIJKL/40 NN/60\n"), "s1 w1 x\tK ABCDEFGHI/40 NN/60\n"},
        {"long tag at the end of the file", u("s1 w1 x\tK NN ABCDEFGHIJKL"), "s1 w1 x\tK NN ABCDEFGHI\n"},
        {"99-unit word form", crlf("s1 w1 " + a99 + "\tKA1 NN\n"), "s1 w1 " + a99 + "\tKA1 NN\n"},
        {"100-unit word form", crlf("s1 w1 " + a100 + "\tKA1 NN\n"), "s1 w1 " + a99 + "\tKA1 NN\n"},
        {"long word form with blanks and slashes", crlf("s1 w1 " + a99 + "b c/d e\t*VE NULL\ns1 w2 x\tK NN\n"),
         "s1 w1 " + a99 + "\t*VE NULL\ns1 w2 x\tK NN\n"},
        // Without a TAB on its line, the line ends the word form: no user code, no tags.
        {"long word form without a TAB", crlf("s1 w1 " + a100 + "b c\ns1 w2 x\tK NN\n"),
         "s1 w1 " + a99 + "\t \ns1 w2 x\tK NN\n"},
        {"end of file in a long word form", u("s1 w1 " + a100 + "bc"), "s1 w1 " + a99 + "\t \n"},
        {"long sentence number", crlf("s1234567Xw01 a\tK NN\n"), "s1234567 w01 a\tK NN\n"},
        // The blank after a long word number begins the word form.
        {"long word number", crlf("s1 w1234567X a\tK NN\n"), "s1 w1234567  a\tK NN\n"},
        {"numbers stay text", crlf("s00a1 w-0 a\tK NN\n"), "s00a1 w-0 a\tK NN\n"},
        {"long user code", crlf("s1 w1 a\tKA12NN JJ\n"), "s1 w1 a\tKA1 NN JJ\n"},
        {"mark at line starts", u("\xEF\xBB\xBFs1 w1 a\tK NN\r\n\xEF\xBB\xBF\xEF\xBB\xBFs1 w2 b\tK JJ\r\n"),
         "s1 w1 a\tK NN\ns1 w2 b\tK JJ\n"},
        {"other lines passed over", crlf("/ comment\n\nxyz\n\n\ns1 w1 a\tK NN\n/>\ns1 w2 b\tK \n"),
         "s1 w1 a\tK NN\ns1 w2 b\tK \n"},
        {"user code without its blank takes the line end", crlf("s1 w2 b\tK\n"), "s1 w2 b\tK\n \n"},
        {"lone CR and LF do not end a passed-over line", u("/a\rs9 w9 no\tK\nstill\r\ns1 w1 a\tK NN\r\n"),
         "s1 w1 a\tK NN\n"},
        {"line of a lone CR", u("\rs9 w9 no\tK\r\ns1 w1 a\tK NN\r\n"), "s1 w1 a\tK NN\n"},
        {"passed-over line of any length", crlf("/" + long_line + "\n" + long_line + "\ns1 w1 a\tK NN\n"),
         "s1 w1 a\tK NN\n"},
        {"prose beginning with s ends the data", crlf("s1 w1 a\tK NN\nsome prose\ns1 w2 b\tK NN\n"),
         "s1 w1 a\tK NN\n"},
        {"sentence number not followed by w", crlf("s12345678 w001 a\tK NN\ns1 w2 b\tK NN\n"), ""},
        {"last line without CR LF", u("s1 w1 a\tK NN/12"), "s1 w1 a\tK NN/12\n"},
        {"one-digit value at the end is lost", u("s1 w1 a\tK JJ NN/5"), "s1 w1 a\tK JJ NN\n"},
        {"end of file in the word form", u("s1 w1 abc"), "s1 w1 abc\t \n"},
        {"end of file in the user code", u("s1 w1 abc\tKA"), "s1 w1 abc\tKA \n"},
        {"end of file in the sentence number", u("s123"), ""},
        {"end of file after the word number", u("s1 w12"), ""},
        {"end of file after a comment without CR LF", u("/no line end"), ""},
        {"values of 100 to 255 read back whole", crlf("s1 w1 a\tK NN/100 JJ/255 VB/7\n"),
         "s1 w1 a\tK NN/100 JJ/255 VB/7\n"},
        {"a fourth digit is dropped like the unit after a value", crlf("s1 w1 a\tK NN/1234 JJ\n"),
         "s1 w1 a\tK NN/123\n"},
        {"only the mark", "", ""},
        // A unit FFFF is data in a passed-over line; only the real end of the
        // file ends such a line.
        {"FFFF inside a passed-over line", crlf("/ a\xEF\xBF\xBF" "b\nx\xEF\xBF\xBF\ns1 w1 a\tK NN\n"),
         "s1 w1 a\tK NN\n"},
        // A unit FFFF ends a field like the end of the file, but reading goes
        // on with the next field from the unit after it.
        {"FFFF ends the word form", crlf("s1 w1 a\xEF\xBF\xBF" "b\tX NN/5\n"), "s1 w1 a\tb\tX NN/5\n"},
        {"FFFF ends the user code", crlf("s1 w1 a\tK\xEF\xBF\xBFNN JJ\n"), "s1 w1 a\tK NN JJ\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        dir.write("in.txt", "\xFF\xFE" + c.input);
        auto tokens = ct::read_tokens(dir.file("in.txt"));
        EXPECT_EQ(kt::unicode_text(ct::write_tokens(dir, tokens)), c.expected);
    }
}

TEST(TokenFile, LinesAcrossBufferBoundaries) {
    // Lines of many lengths, so that some lie across each boundary of the
    // stream's buffer, read back unit for unit; so do the odd ones among them.
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        std::string form(static_cast<std::size_t>(1 + i % 37), static_cast<char>('a' + i % 26));
        if (i % 500 == 7) form = std::string(120, 'L');
        text += "s" + std::to_string(i) + " w" + std::to_string(i % 100) + " " + form + "\tKA1 NN/" +
                std::to_string(1 + i % 99) + (i % 3 ? " VB" : " ABCDEFGHIJKL JJ/7") + "\n";
    }
    std::string expected = text;
    for (std::size_t at; (at = expected.find(std::string(120, 'L'))) != std::string::npos;)
        expected.replace(at, 120, std::string(99, 'L'));
    for (std::size_t at; (at = expected.find("ABCDEFGHIJKL")) != std::string::npos;) expected.erase(at + 9, 3);
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(text));
    auto tokens = ct::read_tokens(dir.file("in.txt"));
    EXPECT_EQ(tokens.size(), 6000u);
    EXPECT_EQ(kt::unicode_text(ct::write_tokens(dir, tokens)), expected);
}

// Each line is read once at the start of the file and once after an empty
// line, which the reader passes over unit by unit before it reads the line;
// a token line after it shows where the first one ended. Both readings give
// the same records, whatever the line holds.
TEST(TokenFile, ALineReadsAlikeWhereverItStands) {
    const std::u16string after = u"s9 w9 end\tK NN\r\n";
    kt::temp_dir dir;
    for (const std::u16string& line : ct::lines_near_the_written_form(1500)) {
        SCOPED_TRACE(kt::to_utf8(ct::le_bytes(line)));
        dir.write("first.txt", "\xFF\xFE" + ct::le_bytes(line + after));
        dir.write("later.txt", "\xFF\xFE" + ct::le_bytes(u"\r\n" + line + after));
        auto first = ct::read_tokens(dir.file("first.txt"));
        auto later = ct::read_tokens(dir.file("later.txt"));
        ASSERT_EQ(first.size(), later.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(std::memcmp(first[i].get(), later[i].get(), sizeof(token)), 0) << "record " << i;
    }
}

// A line read in place tells where its tags begin, the length of the first
// and their number, as the record read from the same line holds them.
TEST(TokenFile, ALineReadInPlaceTellsItsTags) {
    kt::temp_dir dir;
    int in_place = 0;
    for (const std::u16string& line : ct::lines_near_the_written_form(1500)) {
        SCOPED_TRACE(kt::to_utf8(ct::le_bytes(line)));
        dir.write("in.txt", "\xFF\xFE" + ct::le_bytes(line));
        auto records = ct::read_tokens(dir.file("in.txt"));
        stream in = open_stream(dir.file("in.txt").c_str(), "rb");
        is_unicode_file(in);
        token t;
        token_line l;
        bool read = read_token_in_place(&t, &l, in);
        ASSERT_EQ(read, !records.empty());
        if (read && l.bytes != nullptr) {
            ++in_place;
            const token& r = *records[0];
            int n = 0;
            while (n < tag_slots && r.tags[n][0] != 0) ++n;
            EXPECT_EQ(l.n_tags, n);
            unsigned first = 0;
            while (first < tag_width - 1 && r.tags[0][first] != 0) ++first;
            EXPECT_EQ(l.first_tag_units, first);
            std::u16string at;
            for (unsigned i = 0; i <= first && l.tags_at + i < l.units; ++i)
                at += static_cast<char16_t>(l.bytes[2 * (l.tags_at + i)] | l.bytes[2 * (l.tags_at + i) + 1] << 8);
            // The first tag's units, then what ends it: "/", a blank or the CR.
            EXPECT_EQ(at.substr(0, first), std::u16string(r.tags[0], r.tags[0] + first));
            ASSERT_EQ(at.size(), first + 1);
            EXPECT_TRUE(at[first] == u'/' || at[first] == u' ' || at[first] == u'\r');
        }
        close_stream(in);
    }
    EXPECT_GT(in_place, 0);
}

TEST(TokenFile, FieldsOfOddLines) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("s1 w1 x\tK A  B\ns1 w2 " + std::string(120, 'a') +
                                         "\tKA1 NN ABCDEFGHIJ/30 JJ\ns1 w3 x\tK NN/1234 JJ\n"));
    auto tokens = ct::read_tokens(dir.file("in.txt"));
    ASSERT_EQ(tokens.size(), 3u);
    // The tag after two blanks stays in its slot, behind the empty one.
    EXPECT_EQ(ct::u8(tokens[0]->tags[1]), "");
    EXPECT_EQ(ct::u8(tokens[0]->tags[2]), "B");
    // The over-long word form keeps 99 units and the over-long tag 9; the
    // fields after them are read where they stand.
    EXPECT_EQ(ct::u8(tokens[1]->wordform), std::string(99, 'a'));
    EXPECT_EQ(ct::u8(tokens[1]->user_code), "KA1");
    EXPECT_EQ(ct::u8(tokens[1]->tags[0]), "NN");
    EXPECT_EQ(ct::u8(tokens[1]->tags[1]), "ABCDEFGHI");
    EXPECT_EQ(tokens[1]->probs[1], 30);
    EXPECT_EQ(ct::u8(tokens[1]->tags[2]), "JJ");
    EXPECT_EQ(ct::u8(tokens[1]->tags[3]), "");
    // 1234 mod 256; the blank after the dropped fourth digit empties slot 1.
    EXPECT_EQ(tokens[2]->probs[0], 123);
    EXPECT_EQ(ct::u8(tokens[2]->tags[2]), "JJ");
}

TEST(TokenFile, ValuesWrapModulo256) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("s1 w1 a\tK NN/300 JJ/a1 VB/:\n"));
    auto tokens = ct::read_tokens(dir.file("in.txt"));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]->probs[0], 300 % 256);
    EXPECT_EQ(tokens[0]->probs[1], static_cast<std::uint8_t>(('a' - 48) * 10 + 1));
    // ":" and CR: one unit before a separator, 58 - 48.
    EXPECT_EQ(tokens[0]->probs[2], 10);
}

TEST(TokenFile, ReadIntoOneRecordAsLoadTokenReads) {
    // One record reused line after line holds nothing of the line before: a
    // line of many long fields, then short ones, a comment, and a last line
    // cut short in its tag list.
    const std::string text = "s1234567 w7654321 " + std::string(120, 'w') + "\tKA1 " +
                             "ABCDEFGHIJ/99 B/1 C D E F G H I J K L M N O P Q R S T U V W X Y Z\n" +
                             "/ comment\ns2 w1 a\tK NN/5 \ns2 w2 b\tK\nsome prose\ns3 w1 c\tK NN";
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(text));
    dir.write("cut.txt", "\xFF\xFE" + u("s3 w1 c\tK NN"));
    for (const char* name : {"in.txt", "cut.txt"}) {
        SCOPED_TRACE(name);
        auto expected = ct::read_tokens(dir.file(name));
        stream in = open_stream(dir.file(name).c_str(), "rb");
        is_unicode_file(in);
        token record;
        std::memset(&record, 0x5A, sizeof record);
        std::size_t n = 0;
        while (read_token(&record, in)) {
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(std::memcmp(&record, expected[n].get(), sizeof record), 0) << "record " << n;
            ++n;
        }
        EXPECT_EQ(n, expected.size());
        close_stream(in);
    }
}

TEST(TokenFile, ALineReadInPlaceGivesItsRecordAgain) {
    // token_from_line scans the line's own units, which end at its LF: the
    // probabilities near that end are read as read_token reads them, whether
    // the line is the last of the file or another follows.
    // Its fields are put together from where the reader found them: empty
    // and full ones, blanks in the word form, long fields.
    std::string all_tags;
    for (int i = 1; i <= 25; ++i) all_tags += (i > 1 ? " T" : "T") + std::to_string(i) + "/" + std::to_string(i * 10);
    const std::string lines[] = {"s1 w1 a\tK T/7", "s1 w1 a\tK T/75", "s1 w1 a\tK T/255", "s1 w1 a\tK T/7 U",
                                 "s1 w1 a\tK T/7 U/3", "s1 w1 a\tK T U/1", "s12 w3 form\tKA1 NN/92 VBG/7",
                                 "s w w\t ", "s1 w1 a b  c\t X", "s1234567 w7654321 " + std::string(99, 'f') + "\tKA1 ",
                                 "s1 w22 " + std::string(17, 'g') + "\tK ABCDEFGHI/100 ABCDEFGH", "s9 w9 z\tKA1 " + all_tags,
                                 "s1 w1 a\nb" + std::string(30, 'x') + "\tK T/7"};  // a CR LF in the word form
    for (const std::string& line : lines) {
        for (const char* after : {"", "s2 w1 b\tK NN\n"}) {
            SCOPED_TRACE(line + (*after ? " (then another line)" : " (last line)"));
            kt::temp_dir dir;
            dir.write("in.txt", kt::unicode_file(line + "\n" + after));
            auto expected = ct::read_tokens(dir.file("in.txt"));
            ASSERT_FALSE(expected.empty());
            stream in = open_stream(dir.file("in.txt").c_str(), "rb");
            is_unicode_file(in);
            token scratch, record;
            token_line read;
            ASSERT_TRUE(read_token_in_place(&scratch, &read, in));
            ASSERT_NE(read.bytes, nullptr) << "the line is plain and read in place";
            std::memset(&record, 0x5A, sizeof record);
            token_from_line(&record, read);
            EXPECT_EQ(std::memcmp(&record, expected[0].get(), sizeof record), 0);
            close_stream(in);
        }
    }
}

// Lines taken in runs (read_token_lines, and read_token_in_place where a run
// ends) read as read_token reads them one by one, through comment lines,
// odd lines and lines that cross the end of the stream's buffer; each line
// read in place tells the buffered bytes that follow it.
TEST(TokenFile, LinesReadInRunsReadAsOneByOne) {
    // Lines that are not plain (read one by one), and plain ones too long
    // to be told from their masks.
    const std::u16string odd[] = {u"s1 w1 " + std::u16string(120, u'x') + u"\tK NN\r\n",
                                  u"s1 w2 x\tK A  B\r\n",
                                  u"s1 w3 x\tK NN/007\r\n",
                                  u"s1 w4 x\tK NN\n",
                                  u"\uFEFFs1 w5 x\tK NN\r\n",
                                  u"\r\n",
                                  u"// a comment line\r\n",
                                  u"s1 w6 " + std::u16string(70, u'y') + u"\tK NN/50 JJ\r\n",
                                  u"s1 w7 a" + std::u16string(1, 0) + u"b\tK NN\r\n"};
    std::u16string text;
    for (int i = 0; i < 6000; ++i) {
        text += u"s";
        text += static_cast<char16_t>(u'1' + i % 9);
        text += u" w12 form";
        text.append(static_cast<std::size_t>(i % 23), u'x');
        text += i % 3 ? u"\tKA1 NN/9 VBD\r\n" : u"\tKA1 NN/9\r\n";
        if (i % 4 == 1) text += odd[static_cast<std::size_t>(i / 4) % std::size(odd)];
    }
    kt::temp_dir dir;
    dir.write("in.txt", "\xFF\xFE" + ct::le_bytes(text));
    auto expected = ct::read_tokens(dir.file("in.txt"));
    ASSERT_GT(expected.size(), 6500u);
    // Through every vector pass the processor has.
    for (mask_pass pass : {mask_pass::narrow, mask_pass::wide, mask_pass::widest})
    for (unsigned most : {1u, 3u, 64u}) {
        if (!token_lines_pass(pass)) continue;
        SCOPED_TRACE(std::to_string(most) + " lines, pass " + std::to_string(static_cast<int>(pass)));
        stream in = open_stream(dir.file("in.txt").c_str(), "rb");
        is_unicode_file(in);
        std::vector<token_line> run(most);
        token record, again;
        std::size_t n = 0, in_runs = 0;
        auto check = [&](const token& got) {
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(std::memcmp(&got, expected[n].get(), sizeof got), 0) << "record " << n;
            ++n;
        };
        auto check_line = [&](const token_line& l, const unsigned char* buffer_end) {
            EXPECT_EQ(l.bytes + 2 * std::size_t{l.units} + l.after, buffer_end);
            token_from_line(&again, l);
            check(again);
        };
        for (;;) {
            std::size_t left;
            const unsigned char* buffered = stream_buffered(in, &left);
            if (unsigned got = read_token_lines(run.data(), most, in)) {
                ASSERT_LE(got, most);
                in_runs += got;
                for (unsigned i = 0; i < got; ++i) check_line(run[i], buffered + left);
                continue;
            }
            token_line l;
            if (!read_token_in_place(&record, &l, in)) break;
            if (l.bytes != nullptr)
                check_line(l, buffered + left);
            else
                check(record);
            if (HasFailure()) break;
        }
        EXPECT_EQ(n, expected.size());
        EXPECT_GT(in_runs, expected.size() / 2);
        close_stream(in);
    }
    token_lines_wide(true);
    // token_line_reader gives the same records, line after line, and so
    // does a mix of lines taken from the rest of a run and lines taken one
    // by one.
    // next gives them where the reader holds them, or copies them.
    for (bool from_runs : {false, true})
    for (bool copied : {false, true}) {
        SCOPED_TRACE(std::string(from_runs ? "rest of a run, then one line" : "line by line") +
                     (copied ? ", copied" : ""));
        stream in = open_stream(dir.file("in.txt").c_str(), "rb");
        is_unicode_file(in);
        token_line_reader<8> lines(in);
        token record, again;
        token_line l;
        std::size_t n = 0;
        auto check = [&](const token& got) {
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(std::memcmp(&got, expected[n].get(), sizeof got), 0) << "record " << n;
            ++n;
        };
        for (;;) {
            const token_line* run;
            if (unsigned left = from_runs ? lines.rest(run) : 0) {
                const unsigned taken = (left + 1) / 2;
                for (unsigned i = 0; i < taken; ++i) {
                    token_from_line(&again, run[i]);
                    check(again);
                }
                lines.take(taken);
            }
            const token_line* got = &l;
            if (copied ? !lines.next(&record, &l) : !(got = lines.next(&record))) break;
            if (got->bytes != nullptr) token_from_line(&again, *got);
            check(got->bytes != nullptr ? again : record);
            if (HasFailure()) break;
        }
        EXPECT_EQ(n, expected.size());
        close_stream(in);
    }
}

// A record with its text fields filled from the given units; a field given
// its full width holds no terminator.
struct line_case {
    const char* what;
    std::u16string sentence_no, word_no, wordform, user_code;
    std::vector<std::u16string> tags;  // slot by slot; "" leaves a slot empty
    std::vector<int> probs;
    std::string expected;  // the line as UTF-8 text, through CR LF
};

void set_field(unit* dst, const std::u16string& s, int width) {
    std::fill(dst, dst + width, unit{0});
    std::copy(s.begin(), s.begin() + std::min<std::size_t>(s.size(), width), dst);
}

TEST(TokenFile, FormattedLineIsTheWrittenLine) {
    std::vector<std::u16string> tags25;
    std::vector<int> probs25;
    std::string list25;
    for (int i = 0; i < tag_slots; ++i) {
        tags25.push_back(u"ABCDEFGH" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        probs25.push_back(255 - i);
        list25 += (i ? " ABCDEFGH" : "ABCDEFGH") + std::string(1, static_cast<char>('a' + i)) + "/" +
                  std::to_string(255 - i);
    }
    const std::u16string f99(99, u'f'), f100(100, u'g'), eight(8, u'9'), ten(10, u'T');
    std::vector<line_case> cases = {
        {"plain", u"00012", u"004", u"ran", u"KA1", {u"VBD", u"VBN"}, {70, 30}, "s00012 w004 ran\tKA1 VBD/70 VBN/30"},
        {"no tags, empty user code", u"1", u"2", u"x", u"", {}, {}, "s1 w2 x\t "},
        {"every field empty", u"", u"", u"", u"", {}, {}, "s w \t "},
        {"25 tags, three-digit values", u"1234567", u"7654321", f99, u"ABC", tags25, probs25,
         "s1234567 w7654321 " + std::string(99, 'f') + "\tABC " + list25},
        {"fields without terminator keep width - 1", eight, eight, f100, u"ABCD", {ten}, {1},
         "s9999999 w9999999 " + std::string(99, 'g') + "\tABC TTTTTTTTT/1"},
        {"list ends at the first empty slot", u"1", u"1", u"a b", u"K", {u"NN", u"", u"JJ"}, {5, 0, 9},
         "s1 w1 a b\tK NN/5"},
        {"value 0 is not written", u"1", u"1", u"x", u"K", {u"NN", u"JJ"}, {0, 100}, "s1 w1 x\tK NN JJ/100"},
    };
    for (int v = 1; v <= 255; ++v)
        cases.push_back({"value", u"3", u"4", u"y", u"R01", {u"NN"}, {v}, "s3 w4 y\tR01 NN/" + std::to_string(v)});
    for (int n = 1; n <= 99; n += 7)
        cases.push_back({"form length", u"5", u"6", std::u16string(n, u'z'), u"K", {u"A"}, {0},
                         "s5 w6 " + std::string(n, 'z') + "\tK A"});
    kt::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.expected);
        token_ptr t(new_token());
        set_field(t->sentence_no, c.sentence_no, sentence_no_width);
        set_field(t->word_no, c.word_no, word_no_width);
        set_field(t->wordform, c.wordform, wordform_width);
        set_field(t->user_code, c.user_code, user_code_width);
        for (std::size_t i = 0; i < c.tags.size(); ++i) {
            set_field(t->tags[i], c.tags[i], tag_width);
            t->probs[i] = static_cast<std::uint8_t>(c.probs[i]);
        }
        // Units past token_line_max stay as they were.
        unit line[token_line_max + 8];
        std::fill(std::begin(line), std::end(line), unit{0x2222});
        unsigned n = format_token_line(t.get(), line);
        ASSERT_LE(n, token_line_max);
        for (unsigned i = token_line_max; i < std::size(line); ++i) ASSERT_EQ(line[i], 0x2222) << i;
        std::string expected = kt::utf16le(c.expected) + kt::utf16le("\r\n");
        EXPECT_EQ(ct::le_bytes(std::u16string(line, line + n)), expected);
        std::vector<token_ptr> one;
        one.push_back(std::move(t));
        EXPECT_EQ(ct::write_tokens(dir, one), "\xFF\xFE" + expected);
    }
}

TEST(TokenFile, WriteFailureClosesEveryStream) {
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(""));
    stream other = open_stream(dir.file("other.txt").c_str(), "wb");
    stream in = open_stream(dir.file("in.txt").c_str(), "rb");  // not writable
    token_ptr t(new_token());
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_token(t.get(), in), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error writing token/tag line to file!\n");
    EXPECT_EQ(open_stream_count(), 0);
    EXPECT_NE(close_stream(other), 0);
}

TEST(TokenRecord, NewCopyClear) {
    token_ptr t(new_token());
    EXPECT_EQ(t->wordform[0], 0);
    for (int i = 0; i < tag_slots; ++i) EXPECT_EQ(t->tags[i][0] | t->probs[i], 0);
    ustrcpy(t->wordform, ct::us("cat").data());
    ustrcpy(t->tags[0], ct::us("NN").data());
    ustrcpy(t->tags[24], ct::us("ZZ").data());  // behind empty slots: copied too
    t->probs[0] = 7;
    t->probs[24] = 9;
    token_ptr c(copy_token(t.get()));
    EXPECT_EQ(ct::u8(c->wordform), "cat");
    EXPECT_EQ(ct::u8(c->tags[24]), "ZZ");
    EXPECT_EQ(c->probs[24], 9);
    clear_token_tags(c.get());
    EXPECT_EQ(ct::u8(c->wordform), "cat");
    for (int i = 0; i < tag_slots; ++i) EXPECT_EQ(c->tags[i][0] | c->probs[i], 0);
}

TEST(TokenRecord, HasTagAndIsNull) {
    token_ptr t(new_token());
    ustrcpy(t->tags[0], ct::us("NULL").data());
    ustrcpy(t->tags[3], ct::us("VB").data());  // after an empty slot: still found
    EXPECT_EQ(token_has_tag(t.get(), ct::us("NULL").data()), 1);
    EXPECT_EQ(token_has_tag(t.get(), ct::us("VB").data()), 1);
    EXPECT_EQ(token_has_tag(t.get(), ct::us("").data()), 1);
    EXPECT_EQ(token_has_tag(t.get(), ct::us("NU").data()), 0);
    const struct {
        const char* first;
        int expected;
    } cases[] = {{"NULL", 1}, {"null", 0}, {"NULLX", 0}, {"NUL", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ustrcpy(t->tags[0], ct::us(c.first).data());
        EXPECT_EQ(token_is_null(t.get()), c.expected);
    }
}

}  // namespace
