// The punctuation and numeral sets: each run at its edges, and the size of each set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/charclass.h"

namespace {

// One run of a set: its first and last unit, named by what they are.
struct run {
    // Both ends belong to the run; a run of one unit has first equal to last.
    unsigned first, last;
    // Used only in the trace label that names a failing run.
    const char* what;
};

// Each run checked at and beyond its edges and once inside: the unit before
// the first and the one after the last are outside the set, the edges and the
// middle inside. With the size of the whole set (the sum of the runs) this
// leaves no room for a unit added or lost anywhere else.
void expect_runs(int (*test)(unit), const std::vector<run>& runs, unsigned size, const char* set) {
    // Checking the neighbours as outside requires at least one unit between any two listed runs:
    // 0x5C lies between the runs at 0x5B and 0x5D and is checked as outside by both. No run starts
    // at 0, so first - 1 never wraps, and the middle is rounded down, so the run 0x26 to 0x2A is
    // tested at 0x28.
    for (const run& r : runs) {
        SCOPED_TRACE(std::string(set) + ": " + r.what);
        EXPECT_EQ(test(static_cast<unit>(r.first - 1)), 0) << "before the first";
        EXPECT_EQ(test(static_cast<unit>(r.first)), 1) << "the first";
        EXPECT_EQ(test(static_cast<unit>((r.first + r.last) / 2)), 1) << "inside";
        EXPECT_EQ(test(static_cast<unit>(r.last)), 1) << "the last";
        EXPECT_EQ(test(static_cast<unit>(r.last + 1)), 0) << "after the last";
    }
    unsigned in = 0;
    // All 65536 units are tried, and only a result of exactly 1 is counted, matching the runs,
    // which also demand 1 rather than any nonzero value.
    for (unsigned u = 0; u <= 0xFFFF; ++u) in += test(static_cast<unit>(u)) == 1;
    EXPECT_EQ(in, size) << set << " holds a unit outside its runs, or misses one";
}

// The size 189 is the sum of the run lengths; the two largest, 0xFE2A to 0xFE5E with 53 units and
// 0x3001 to 0x3020 with 32, give 85 of them.
TEST(Punct, TheRunsOfTheSet) {
    expect_runs(is_upunct,
                {
                    {0x21, 0x22, "exclamation mark, quotation mark"},
                    {0x26, 0x2A, "ampersand to asterisk"},
                    {0x2C, 0x2C, "comma"},
                    {0x2E, 0x2F, "full stop, solidus"},
                    {0x3A, 0x3B, "colon, semicolon"},
                    {0x3F, 0x3F, "question mark"},
                    {0x5B, 0x5B, "left square bracket"},
                    {0x5D, 0x5D, "right square bracket"},
                    {0x7B, 0x7B, "left curly bracket"},
                    {0x7D, 0x7D, "right curly bracket"},
                    {0xA1, 0xA1, "inverted exclamation mark"},
                    {0xA7, 0xA7, "section sign"},
                    {0xAB, 0xAB, "left guillemet"},
                    {0xB6, 0xB7, "pilcrow, middle dot"},
                    {0xBB, 0xBB, "right guillemet"},
                    {0xBF, 0xBF, "inverted question mark"},
                    {0x2BC, 0x2BC, "modifier letter apostrophe"},
                    {0x37E, 0x37E, "Greek question mark"},
                    {0x387, 0x387, "Greek ano teleia"},
                    {0x55A, 0x55A, "Armenian apostrophe"},
                    {0x55C, 0x55F, "Armenian exclamation mark to abbreviation mark"},
                    {0x589, 0x589, "Armenian full stop"},
                    {0x5BE, 0x5BE, "Hebrew maqaf"},
                    {0x5C0, 0x5C0, "Hebrew paseq"},
                    {0x5C3, 0x5C3, "Hebrew sof pasuq"},
                    {0x5C6, 0x5C6, "Hebrew nun hafukha"},
                    {0x5F3, 0x5F4, "Hebrew geresh, gershayim"},
                    {0x60C, 0x60C, "Arabic comma"},
                    {0x61B, 0x61B, "Arabic semicolon"},
                    {0x61F, 0x61F, "Arabic question mark"},
                    {0x6D4, 0x6D4, "Arabic full stop"},
                    {0x6DD, 0x6DE, "Arabic end of ayah, start of rub el hizb"},
                    {0x6E9, 0x6E9, "Arabic place of sajdah"},
                    {0x964, 0x965, "Devanagari danda, double danda"},
                    {0x10FB, 0x10FB, "Georgian paragraph separator"},
                    {0x2010, 0x2015, "hyphen to horizontal bar"},
                    {0x2018, 0x2027, "left single quotation mark to hyphenation point"},
                    {0x203A, 0x203D, "single right-pointing angle quotation mark to interrobang"},
                    {0x2042, 0x2043, "asterism, hyphen bullet"},
                    {0x2045, 0x2046, "square brackets with quill"},
                    {0x207D, 0x207E, "superscript parentheses"},
                    {0x208D, 0x208E, "subscript parentheses"},
                    {0x3001, 0x3020, "ideographic comma to postal mark face"},
                    {0x30FB, 0x30FB, "katakana middle dot"},
                    {0xFD3E, 0xFD3F, "ornate parentheses"},
                    {0xFE2A, 0xFE5E, "CJK compatibility and small forms up to the small right tortoise shell bracket"},
                    {0xFE60, 0xFE61, "small ampersand, small asterisk"},
                    {0xFF01, 0xFF02, "fullwidth exclamation mark, quotation mark"},
                    {0xFF06, 0xFF0A, "fullwidth ampersand to asterisk"},
                    {0xFF0C, 0xFF0C, "fullwidth comma"},
                    {0xFF0E, 0xFF0E, "fullwidth full stop"},
                    {0xFF1A, 0xFF1B, "fullwidth colon, semicolon"},
                    {0xFF1F, 0xFF1F, "fullwidth question mark"},
                    {0xFF3B, 0xFF3B, "fullwidth left square bracket"},
                    {0xFF3D, 0xFF3D, "fullwidth right square bracket"},
                    {0xFF5B, 0xFF5B, "fullwidth left curly bracket"},
                    {0xFF5D, 0xFF5D, "fullwidth right curly bracket"},
                },
                189, "is_upunct");
}

// Spot checks beside the run table: the first list lies inside runs, such as 0x2026 within 0x2018
// to 0x2027, and the second holds gap units beside runs, such as 0x2039 just before 0x203A and
// 0x23 to 0x25 between 0x22 and 0x26, plus the ends 0 and 0xFFFF.
TEST(Punct, NamedUnits) {
    for (unsigned u : {0x0021, 0x002F, 0x00AB, 0x05BE, 0x0964, 0x2026, 0x203A, 0x3002, 0xFF0C})
        EXPECT_EQ(is_upunct(static_cast<unit>(u)), 1) << std::hex << u;
    // Hyphen-minus 0x2D and fullwidth 0xFF0D are outside the set, though the hyphens from 0x2010
    // are inside.
    for (unsigned u : {0x002D, 0x0023, 0x2039, 0x3000, 0xFF0F, 0x0000, 0xFFFF, 0x0024, 0x0025, 0x002B, 0x003C,
                       0x0040, 0x005C, 0x005E, 0x0060, 0x007C, 0x007E, 0x2016, 0x2017, 0x2028, 0xFE5F, 0xFE62,
                       0xFF03, 0xFF05, 0xFF0B, 0xFF0D})
        EXPECT_EQ(is_upunct(static_cast<unit>(u)), 0) << std::hex << u;
}

// The size 423 sums the runs; the largest are 0x2460 to 0x249B with 60 units and 0x2153 to 0x2183
// with 49.
TEST(Numeral, TheRunsOfTheSet) {
    expect_runs(is_unumeral,
                {
                    {0x30, 0x39, "digits zero to nine"},
                    {0xBC, 0xBE, "vulgar fractions one quarter to three quarters"},
                    {0x660, 0x669, "Arabic-Indic digits"},
                    {0x6F0, 0x6F9, "extended Arabic-Indic digits"},
                    {0x966, 0x96F, "Devanagari digits"},
                    {0x9E6, 0x9EF, "Bengali digits"},
                    {0xA66, 0xA6F, "Gurmukhi digits"},
                    {0xAE6, 0xAEF, "Gujarati digits"},
                    {0xB66, 0xB6F, "Oriya digits"},
                    {0xBE6, 0xBEF, "Tamil digits"},
                    {0xC66, 0xC6F, "Telugu digits"},
                    {0xCE6, 0xCEF, "Kannada digits"},
                    {0xD66, 0xD6F, "Malayalam digits"},
                    {0xE50, 0xE59, "Thai digits"},
                    {0xED0, 0xED9, "Lao digits"},
                    {0xF20, 0xF33, "Tibetan digits and half digits"},
                    {0x1040, 0x1049, "Myanmar digits"},
                    {0x1369, 0x137C, "Ethiopic digits and numbers"},
                    {0x17E0, 0x17E9, "Khmer digits"},
                    {0x1810, 0x1819, "Mongolian digits"},
                    {0x1946, 0x194F, "Limbu digits"},
                    {0x19D0, 0x19D9, "New Tai Lue digits"},
                    {0x2153, 0x2183, "vulgar fraction one third to Roman numeral reversed one hundred"},
                    {0x2460, 0x249B, "circled digit one to number twenty full stop"},
                    {0x24EA, 0x24F7, "circled digit zero to double circled digit ten, before 24F8"},
                    {0x2CFD, 0x2CFD, "Coptic fraction one half"},
                    {0x3021, 0x3029, "Hangzhou numerals one to nine"},
                    {0x3038, 0x303A, "Hangzhou numerals ten to thirty"},
                    {0x3251, 0x326D, "circled numbers 21 to 35, and on past 325F into 3260-326D"},
                    {0x32B1, 0x32BF, "circled numbers 36 to 50"},
                    {0xFF10, 0xFF19, "fullwidth digits"},
                },
                423, "is_unumeral");
}

// 0x2160 and 0x3260 lie inside the long runs that start at 0x2153 and 0x3251; 0x00B2, in the gap
// before the fractions at 0xBC, and 0x2184, 0x24F8 and 0x326E, each one past a run's end, are
// outside.
TEST(Numeral, NamedUnits) {
    for (unsigned u : {0x0030, 0x00BD, 0x0669, 0x0F33, 0x2160, 0x2183, 0x24F7, 0x2CFD, 0x326D, 0xFF19, 0x3260})
        EXPECT_EQ(is_unumeral(static_cast<unit>(u)), 1) << std::hex << u;
    for (unsigned u : {0x002E, 0x002C, 0x00B2, 0x2184, 0x24F8, 0x326E, 0xFF1A, 0x0000, 0xFFFF})
        EXPECT_EQ(is_unumeral(static_cast<unit>(u)), 0) << std::hex << u;
}

}  // namespace
