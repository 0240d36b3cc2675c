// Units on streams, the CR LF line reader and the ustring primitives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "text/ustring.h"

namespace {

using kt::u16;
using kt::ustr;

// A stream reading the given bytes from a file in d.
stream reader(const kt::temp_dir& d, const std::string& bytes, const char* name = "in") {
    // Each call rewrites the file under name, so cases that share d and the default name each read
    // only their own bytes.
    d.write(name, bytes);
    return open_stream(d.file(name).c_str(), "rb");
}

std::string bytes_of(std::u16string_view s) {
    std::string b;
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

TEST(UnitIO, ReadUnitTakesTheLowByteFirst) {
    kt::temp_dir d;
    // 41 01 gives 0x0141; FF FF gives 0xFFFF, the same value read_unit returns at the end, so the
    // value alone cannot tell them apart; the lone 7A is no unit.
    stream in = reader(d, std::string("\x41\x01\xFF\xFF\x7A", 5));
    ASSERT_TRUE(in);
    EXPECT_EQ(read_unit(in), 0x0141);
    EXPECT_EQ(read_unit(in), 0xFFFF) << "a stored FFFF reads as itself";
    EXPECT_EQ(read_unit(in), 0xFFFF) << "a single last byte is no unit";
    EXPECT_EQ(read_unit(in), 0xFFFF);
    EXPECT_EQ(close_stream(in), 0);
    EXPECT_EQ(read_unit(in), 0xFFFF) << "a dead handle reads as the end";
}

TEST(UnitIO, ReadUnitAcrossBufferBoundaries) {
    // An odd offset puts units across every buffer boundary of the stream.
    kt::temp_dir d;
    std::string bytes = "x";
    // One leading byte, then 200000 units with the values i * 7 cast to char16_t.
    for (unsigned i = 0; i < 200000; ++i) bytes += bytes_of(std::u16string(1, static_cast<char16_t>(i * 7)));
    stream in = reader(d, bytes);
    // Taking the single byte leaves every unit at an odd file offset.
    ASSERT_EQ(stream_getc(in), 'x');
    for (unsigned i = 0; i < 200000; ++i) {
        unit u = read_unit(in);
        // Stopping at the first mismatch keeps a broken reader from logging thousands of failures.
        if (u != static_cast<unit>(i * 7)) {
            ADD_FAILURE() << "unit " << i << " reads as " << u;
            break;
        }
    }
    EXPECT_EQ(read_unit(in), 0xFFFF);
    close_stream(in);
}

TEST(UnitIO, PeekUnitTakesNothing) {
    // An odd offset puts units across every buffer boundary, where the peek
    // reads and steps back; elsewhere it looks into the buffer.
    kt::temp_dir d;
    std::string bytes = "x";
    // The trailing "y" leaves a lone last byte that the final peek must not consume.
    for (unsigned i = 0; i < 100000; ++i) bytes += bytes_of(std::u16string(1, static_cast<char16_t>(i * 7)));
    stream in = reader(d, bytes + "y");
    ASSERT_EQ(stream_getc(in), 'x');
    for (unsigned i = 0; i < 100000; ++i) {
        unit peeked = 0;
        // peek_unit gives its status by return value, 0 here, and the unit through the pointer;
        // the read right after must give that same unit.
        EXPECT_EQ(peek_unit(in, &peeked), 0);
        unit u = read_unit(in);
        if (u != static_cast<unit>(i * 7) || peeked != u) {
            ADD_FAILURE() << "unit " << i << " peeks as " << peeked << " and reads as " << u;
            break;
        }
    }
    unit at_end = 0;
    EXPECT_EQ(peek_unit(in, &at_end), 0);
    EXPECT_EQ(at_end, 0xFFFF) << "a single last byte is no unit";
    EXPECT_EQ(stream_getc(in), 'y') << "and stays unread";
    close_stream(in);
    // Even after close_stream the peek returns 0 and sets the end value.
    EXPECT_EQ(peek_unit(in, &at_end), 0);
    EXPECT_EQ(at_end, 0xFFFF) << "a dead handle peeks as the end";
}

TEST(UnitIO, UnreadUnitStepsBackOneUnit) {
    kt::temp_dir d;
    stream in = reader(d, bytes_of(u"ab"));
    // unread_unit returns 1 when there is nothing before the position and 0 when it stepped back;
    // the read after a step back gives the last unit again.
    EXPECT_EQ(unread_unit(in), 1) << "before the start of the file";
    EXPECT_EQ(read_unit(in), u'a');
    EXPECT_EQ(read_unit(in), u'b');
    EXPECT_EQ(unread_unit(in), 0);
    EXPECT_EQ(read_unit(in), u'b');
    EXPECT_EQ(read_unit(in), 0xFFFF);
    close_stream(in);
}

TEST(UnitIO, FailedReadOfAnOddLastByteConsumesNothing) {
    // Stepping back after the failed read goes over the last whole unit.
    kt::temp_dir d;
    stream in = reader(d, bytes_of(u"ab") + "c");
    EXPECT_EQ(read_unit(in), u'a');
    EXPECT_EQ(read_unit(in), u'b');
    // Neither failed read consumes the odd byte c, so the single step back lands before b.
    EXPECT_EQ(read_unit(in), 0xFFFF);
    EXPECT_EQ(read_unit(in), 0xFFFF);
    EXPECT_EQ(unread_unit(in), 0);
    EXPECT_EQ(read_unit(in), u'b');
    EXPECT_EQ(read_unit(in), 0xFFFF);
    close_stream(in);
}

TEST(UnitIO, IsUnicodeFileConsumesTheFirstUnit) {
    kt::temp_dir d;
    struct mark_case {
        std::string bytes;
        int result;
        unit next;
    };
    // is_unicode_file returns 1 only for the bytes FF FE, yet every case shows it takes one unit:
    // after FE FF or "a\0" the next read gives the unit that follows, and an empty or one-byte
    // file then reads as the end.
    const mark_case cases[] = {
        {std::string("\xFF\xFE" "a\0", 4), 1, u'a'},
        {std::string("\xFE\xFF" "a\0", 4), 0, u'a'},  // a big-endian mark
        {std::string("a\0b\0", 4), 0, u'b'},
        {"", 0, 0xFFFF},
        {"\xFF", 0, 0xFFFF},
    };
    for (const auto& c : cases) {
        stream in = reader(d, c.bytes);
        EXPECT_EQ(is_unicode_file(in), c.result) << kt::to_utf8(c.bytes);
        EXPECT_EQ(read_unit(in), c.next);
        close_stream(in);
    }
}

TEST(UnitIO, WritersPutLowByteFirstAndReportFailure) {
    kt::temp_dir d;
    stream out = open_stream(d.file("out").c_str(), "wb");
    // write_unit returns the unit it wrote and 0xFFFF on failure; write_ustring and write_ascii
    // return 1 on success and -1 on failure.
    EXPECT_EQ(write_unit(0xFEFF, out), 0xFEFF);
    EXPECT_EQ(write_ustring(ustr(u"\u0141x").data(), out), 1);
    EXPECT_EQ(write_ustring(ustr(u"").data(), out), 1);
    EXPECT_EQ(write_ascii("A\xE9\xFF", out), 1) << "a written byte FF is no failure";
    EXPECT_EQ(close_stream(out), 0);
    // Expected bytes: the mark FF FE, 41 01 for U+0141, x 00, A 00, then E9 FF and FF FF, since
    // write_ascii widens bytes from 80 up with a high byte FF, as widen_byte does.
    EXPECT_EQ(d.read("out"), std::string("\xFF\xFE\x41\x01x\0A\0\xE9\xFF\xFF\xFF", 12));

    // A stream opened for reading takes no writes; nor does a dead handle.
    stream in = reader(d, "");
    EXPECT_EQ(write_unit(u'a', in), 0xFFFF);
    EXPECT_EQ(write_ustring(ustr(u"ab").data(), in), -1);
    EXPECT_EQ(write_ascii("ab", in), -1);
    EXPECT_EQ(write_ustring(ustr(u"").data(), in), 1) << "an empty ustring writes nothing";
    close_stream(in);
    // out is closed by now, so this write goes to a dead handle.
    EXPECT_EQ(write_unit(u'a', out), 0xFFFF);
}

TEST(UnitIO, WriteUstringOfALongString) {
    kt::temp_dir d;
    // 100000 units with a different last one, so a dropped or misplaced tail shows in the
    // comparison.
    std::u16string big(100000, u'q');
    big.back() = u'z';
    stream out = open_stream(d.file("out").c_str(), "wb");
    EXPECT_EQ(write_ustring(ustr(big).data(), out), 1);
    close_stream(out);
    EXPECT_EQ(d.read("out"), bytes_of(big));
}

struct line_case {
    std::u16string file;
    std::vector<std::u16string> lines;  // each line read, in order
    std::u16string rest;                // the buffer after the null result
};

TEST(ReadUline, OnlyCrLfEndsALine) {
    // read_uline strips the CR LF that ends each line and keeps every other CR or LF as data; at
    // the end it returns null and leaves the unfinished rest, possibly empty, in the buffer.
    const line_case cases[] = {
        {u"ab\r\ncd", {u"ab"}, u"cd"},
        {u"a\rb\r\n", {u"a\rb"}, u""},
        {u"a\nb\r\n", {u"a\nb"}, u""},
        {u"a\r\r\n", {u"a\r"}, u""},
        {u"\r\n", {u""}, u""},
        {u"\r\n\r\n", {u"", u""}, u""},
        {u"", {}, u""},
        {u"abc", {}, u"abc"},
        {u"abc\r", {}, u"abc\r"},  // a trailing lone CR stays
        {u"x\r\n\n", {u"x"}, u"\n"},
        {u"\n\r", {}, u"\n\r"},
        {u"a\uFFFFb\r\n", {u"a\uFFFFb"}, u""},  // FFFF in a line is data
        {u"\uFEFFa\r\n", {u"\uFEFFa"}, u""},
    };
    kt::temp_dir d;
    for (const auto& c : cases) {
        stream in = reader(d, bytes_of(c.file));
        // read_uline takes no size, so the buffer must hold the longest line and its terminator;
        // 64 units cover every case here.
        unit buf[64];
        for (const auto& line : c.lines) {
            // Refilling with 0x5555 before each call makes the comparison fail if read_uline
            // leaves out the terminator.
            std::fill(std::begin(buf), std::end(buf), unit{0x5555});
            ASSERT_EQ(read_uline(buf, in), buf) << kt::to_utf8(bytes_of(c.file));
            EXPECT_EQ(u16(buf), line) << kt::to_utf8(bytes_of(c.file));
        }
        std::fill(std::begin(buf), std::end(buf), unit{0x5555});
        EXPECT_EQ(read_uline(buf, in), nullptr) << kt::to_utf8(bytes_of(c.file));
        EXPECT_EQ(u16(buf), c.rest) << kt::to_utf8(bytes_of(c.file));
        // Every later call gives null with the empty string.
        buf[0] = u'z';
        EXPECT_EQ(read_uline(buf, in), nullptr);
        EXPECT_EQ(buf[0], 0);
        close_stream(in);
    }
}

TEST(ReadUline, AnOddLastByteIsNoUnit) {
    kt::temp_dir d;
    // The lone byte c makes no unit, so the rest "ab" comes back with the null result.
    stream in = reader(d, bytes_of(u"ab") + "c");
    unit buf[8];
    EXPECT_EQ(read_uline(buf, in), nullptr);
    EXPECT_EQ(u16(buf), u"ab");
    close_stream(in);
}

TEST(ReadUline, BoundedReaderDropsTheRestOfALongLine) {
    struct bounded_case {
        std::u16string file;
        unsigned size;
        std::vector<std::u16string> lines;
        std::u16string rest;
    };
    // read_uline_n keeps at most size - 1 units and a terminator, and drops the rest of a longer
    // line through its CR LF: with size 4, "abcdef\r\n" gives "abc" and the next call starts at
    // "xy"; a CR within the kept units stays as data, as in "ab\r".
    const bounded_case cases[] = {
        {u"abcdef\r\nxy\r\n", 4, {u"abc", u"xy"}, u""},
        {u"abc\r\nabcd\r\n", 4, {u"abc", u"abc"}, u""},
        {u"ab\r\r\nz", 4, {u"ab\r"}, u"z"},
        {u"abc\r\r\n", 4, {u"abc"}, u""},  // the CR that falls off does not end the line
        {u"abcdefg", 4, {}, u"abc"},
        {u"abc\r", 4, {}, u"abc"},
        {u"ab\r\n", 1, {u""}, u""},
        {u"ab\r\ncd", 3, {u"ab"}, u"cd"},
    };
    kt::temp_dir d;
    for (const auto& c : cases) {
        stream in = reader(d, bytes_of(c.file));
        // Four spare units of 0x5555 past size; the check after the reads requires every unit from
        // index size on to still hold 0x5555.
        std::vector<unit> buf(c.size + 4, 0x5555);
        for (const auto& line : c.lines) {
            ASSERT_EQ(read_uline_n(buf.data(), c.size, in), buf.data()) << kt::to_utf8(bytes_of(c.file));
            EXPECT_EQ(u16(buf.data()), line) << kt::to_utf8(bytes_of(c.file));
        }
        EXPECT_EQ(read_uline_n(buf.data(), c.size, in), nullptr) << kt::to_utf8(bytes_of(c.file));
        EXPECT_EQ(u16(buf.data()), c.rest) << kt::to_utf8(bytes_of(c.file));
        for (unsigned i = c.size; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0x5555) << "written past the buffer";
        close_stream(in);
    }
}

// read_units with 0 gives an empty string and with 3 exactly three units and a terminator; when
// the file runs short it returns null, keeps the units it got and writes no terminator.
TEST(ReadUnits, ExactlyNUnits) {
    kt::temp_dir d;
    stream in = reader(d, bytes_of(u"abcde"));
    unit buf[8];
    EXPECT_EQ(read_units(buf, 0, in), buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(read_units(buf, 3, in), buf);
    EXPECT_EQ(u16(buf), u"abc");
    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    EXPECT_EQ(read_units(buf, 3, in), nullptr);
    EXPECT_EQ(buf[0], u'd');
    EXPECT_EQ(buf[1], u'e');
    EXPECT_EQ(buf[2], 0x5555) << "no terminator after a short read";
    close_stream(in);
}

TEST(Ustring, LengthCopyAndAppend) {
    // ustrlen counts 0xFFFF as an ordinary unit; only 0 ends a ustring.
    EXPECT_EQ(ustrlen(ustr(u"").data()), 0u);
    EXPECT_EQ(ustrlen(ustr(u"a\uFFFFb").data()), 3u);

    unit buf[16];
    EXPECT_EQ(ustrcpy(buf, ustr(u"ab").data()), buf);
    EXPECT_EQ(u16(buf), u"ab");
    EXPECT_EQ(ustrcat(buf, ustr(u"\u0141").data()), buf);
    EXPECT_EQ(u16(buf), u"ab\u0141");
    EXPECT_EQ(ustrcat_ascii(buf, "c\xE9"), buf);
    EXPECT_EQ(u16(buf), u"ab\u0141c\uFFE9");
    // 7F stays 007F while 80 and FF become FF80 and FFFF: bytes from 80 up are sign-extended into
    // the high byte.
    EXPECT_EQ(ustrcpy_ascii(buf, "\x7F\x80\xFF"), buf);
    EXPECT_EQ(u16(buf), u"\u007F\uFF80\uFFFF");
}

TEST(Ustring, BoundedCopyAndAppendWriteExactlyTheirUnits) {
    unit buf[10];
    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    // ustrncpy writes exactly n units: a shorter source is padded with zeros to n, here a b c 0 0,
    // and a longer one is cut with no terminator.
    ustrncpy(buf, ustr(u"abc").data(), 5);
    EXPECT_EQ(std::vector<unit>(buf, buf + 6), (std::vector<unit>{'a', 'b', 'c', 0, 0, 0x5555}));
    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    ustrncpy(buf, ustr(u"abcdef").data(), 3);
    EXPECT_EQ(std::vector<unit>(buf, buf + 4), (std::vector<unit>{'a', 'b', 'c', 0x5555}));

    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    ustrcpy(buf, ustr(u"x").data());
    // ustrncat appends at the terminator: with n 5 and three source units it writes a b c and pads
    // with zeros to five units; with n 2 it writes a b and one terminator; with n 0 only the
    // terminator.
    ustrncat(buf, ustr(u"abc").data(), 5);
    EXPECT_EQ(std::vector<unit>(buf, buf + 8), (std::vector<unit>{'x', 'a', 'b', 'c', 0, 0, 0x5555, 0x5555}));
    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    ustrcpy(buf, ustr(u"x").data());
    ustrncat(buf, ustr(u"abc").data(), 2);
    EXPECT_EQ(std::vector<unit>(buf, buf + 5), (std::vector<unit>{'x', 'a', 'b', 0, 0x5555}));
    std::fill(std::begin(buf), std::end(buf), unit{0x5555});
    ustrcpy(buf, ustr(u"x").data());
    ustrncat(buf, ustr(u"abc").data(), 0);
    EXPECT_EQ(std::vector<unit>(buf, buf + 3), (std::vector<unit>{'x', 0, 0x5555}));
}

TEST(Ustring, HeapCopiesAndBridges) {
    // Each heap result is released with std::free.
    unit* d = ustrdup(ustr(u"a\u0141").data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(u16(d), u"a\u0141");
    std::free(d);

    // ustr_from_ascii widens E9 and FF to FFE9 and FFFF, and ascii_from_ustr keeps each low byte,
    // so the round trip gives the bytes back.
    unit* w = ustr_from_ascii("A\xE9\xFF");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(u16(w), u"A\uFFE9\uFFFF");
    char* n = ascii_from_ustr(w);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, "A\xE9\xFF");
    std::free(n);
    std::free(w);

    // Narrowing drops the high byte: U+0141 becomes 41 and U+00E9 becomes E9.
    char* low = ascii_from_ustr(ustr(u"\u0141\u00E9").data());
    EXPECT_STREQ(low, "\x41\xE9");
    std::free(low);
    EXPECT_EQ(widen_byte('\xE9'), 0xFFE9);
    EXPECT_EQ(narrow_unit(0x0141), 0x41);
}

TEST(Ustring, SearchAndSpans) {
    auto abc = ustr(u"abc");
    EXPECT_EQ(ustrstr(abc.data(), ustr(u"c").data()), abc.data() + 2);
    EXPECT_EQ(ustrstr(abc.data(), ustr(u"abc").data()), abc.data());
    EXPECT_EQ(ustrstr(abc.data(), ustr(u"").data()), abc.data());
    EXPECT_EQ(ustrstr(abc.data(), ustr(u"abcd").data()), nullptr);
    EXPECT_EQ(ustrstr(abc.data(), ustr(u"bd").data()), nullptr);
    auto aab = ustr(u"aaab");
    // In "aaab" the first try at "aab" fails on the third unit; the match found starts one unit
    // later.
    EXPECT_EQ(ustrstr(aab.data(), ustr(u"aab").data()), aab.data() + 1);
    auto empty = ustr(u"");
    EXPECT_EQ(ustrstr(empty.data(), ustr(u"").data()), empty.data());
    EXPECT_EQ(ustrstr(empty.data(), ustr(u"a").data()), nullptr);
    auto wide = ustr(u"x\uFFE9y");
    // ustrstr_ascii widens its byte needle, so E9 matches the unit FFE9.
    EXPECT_EQ(ustrstr_ascii(wide.data(), "\xE9y"), wide.data() + 1);
    EXPECT_EQ(ustrstr_ascii(wide.data(), "\xE8"), nullptr);

    auto aba = ustr(u"aba");
    EXPECT_EQ(ustrchr(aba.data(), u'a'), aba.data());
    EXPECT_EQ(ustrrchr(aba.data(), u'a'), aba.data() + 2);
    EXPECT_EQ(ustrchr(aba.data(), u'c'), nullptr);
    // Unlike strchr, a search for unit 0 finds nothing rather than the terminator.
    EXPECT_EQ(ustrchr(aba.data(), 0), nullptr);
    EXPECT_EQ(ustrrchr(aba.data(), 0), nullptr);
    auto a = ustr(u"a");
    EXPECT_EQ(ustrrchr(a.data(), u'a'), a.data());

    auto s = ustr(u"abcab");
    EXPECT_EQ(ustrcspn(s.data(), ustr(u"c").data()), 2u);
    EXPECT_EQ(ustrcspn(s.data(), ustr(u"xy").data()), 5u);
    // An empty set stops no unit, so ustrcspn counts the whole string and ustrspn counts none.
    EXPECT_EQ(ustrcspn(s.data(), ustr(u"").data()), 5u);
    EXPECT_EQ(ustrspn(s.data(), ustr(u"ba").data()), 2u);
    EXPECT_EQ(ustrspn(s.data(), ustr(u"abc").data()), 5u);
    EXPECT_EQ(ustrspn(s.data(), ustr(u"").data()), 0u);
}

TEST(Ustring, Comparisons) {
    struct compare_case {
        std::u16string a, b;
        int alpha, same;
        unsigned prefix;
    };
    // ustralpha returns -1, 0 or 1 by unsigned unit order, so "a" (0x61) sorts after "B" (0x42)
    // and U+FF00 after "a"; ustrprefixlen counts the terminator when both strings end together, so
    // "abc" with itself gives 4 and two empty strings give 1.
    const compare_case cases[] = {
        {u"ab", u"abc", -1, 0, 2},
        {u"abc", u"ab", 1, 0, 2},
        {u"", u"", 0, 1, 1},
        {u"a", u"B", 1, 0, 0},
        {u"\uFF00", u"a", 1, 0, 0},  // unsigned units
        {u"abc", u"abd", -1, 0, 2},
        {u"abc", u"abc", 0, 1, 4},
        {u"a", u"a ", -1, 0, 1},
        {u"", u"a", -1, 0, 0},
        {u"\u0141", u"\u0142", -1, 0, 0},
    };
    for (const auto& c : cases) {
        auto a = ustr(c.a), b = ustr(c.b);
        EXPECT_EQ(ustralpha(a.data(), b.data()), c.alpha) << kt::to_utf8(bytes_of(c.a + u"|" + c.b));
        // Swapping the operands must flip the sign of ustralpha and leave ustrprefixlen unchanged.
        EXPECT_EQ(ustralpha(b.data(), a.data()), -c.alpha);
        EXPECT_EQ(ustrsame(a.data(), b.data()), c.same);
        EXPECT_EQ(ustrprefixlen(a.data(), b.data()), c.prefix);
        EXPECT_EQ(ustrprefixlen(b.data(), a.data()), c.prefix);
    }

    EXPECT_EQ(ustrsame_ascii(ustr(u"NULL").data(), "NULL"), 1);
    EXPECT_EQ(ustrsame_ascii(ustr(u"NULL").data(), "NUL"), 0);
    EXPECT_EQ(ustrsame_ascii(ustr(u"NUL").data(), "NULL"), 0);
    EXPECT_EQ(ustrsame_ascii(ustr(u"").data(), ""), 1);
    EXPECT_EQ(ustrsame_ascii(ustr(u"\u0141").data(), "\x41"), 0) << "the high byte counts";
    // A byte 80..FF compares as it widens.
    EXPECT_EQ(ustrsame_ascii(ustr(u"\uFFE9").data(), "\xE9"), 1);
    // U+00E9 differs from FFE9, the unit the byte E9 widens to.
    EXPECT_EQ(ustrsame_ascii(ustr(u"\u00E9").data(), "\xE9"), 0);

    // ustrsum_diff subtracts the unit sums: "ab" minus "a" leaves b, 0x62; two FFFF units give
    // -0x1FFFE, so the sums do not wrap at 16 bits.
    EXPECT_EQ(ustrsum_diff(ustr(u"ab").data(), ustr(u"a").data()), 0x62);
    EXPECT_EQ(ustrsum_diff(ustr(u"").data(), ustr(u"\uFFFF\uFFFF").data()), -0x1FFFE);
    EXPECT_EQ(ustrsum_diff(ustr(u"").data(), ustr(u"").data()), 0);
}

TEST(Ustring, ReverseAndCut) {
    auto s = ustr(u"abcd");
    EXPECT_EQ(ustrrev(s.data()), s.data());
    EXPECT_EQ(u16(s.data()), u"dcba");
    auto odd = ustr(u"abc");
    ustrrev(odd.data());
    EXPECT_EQ(u16(odd.data()), u"cba");
    auto e = ustr(u"");
    EXPECT_EQ(ustrrev(e.data()), e.data());
    EXPECT_EQ(u16(e.data()), u"");

    auto t = ustr(u"abcd");
    // ustrdelback cuts n units off the end and returns the new terminator: "abcd" less one ends at
    // offset 3; 0 changes nothing; cutting all three of "abc" returns the start.
    EXPECT_EQ(ustrdelback(t.data(), 1), t.data() + 3);
    EXPECT_EQ(u16(t.data()), u"abc");
    EXPECT_EQ(ustrdelback(t.data(), 0), t.data() + 3);
    EXPECT_EQ(ustrdelback(t.data(), 3), t.data());
    EXPECT_EQ(u16(t.data()), u"");

    auto f = ustr(u"abcd");
    // ustrdelfront shifts the remaining units to the front and returns the start of the string.
    EXPECT_EQ(ustrdelfront(f.data(), 1), f.data());
    EXPECT_EQ(u16(f.data()), u"bcd");
    ustrdelfront(f.data(), 0);
    EXPECT_EQ(u16(f.data()), u"bcd");
    ustrdelfront(f.data(), 3);
    EXPECT_EQ(u16(f.data()), u"");
}

}  // namespace
