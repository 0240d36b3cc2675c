// Script numbers, Indic letter classes and the word-form normalisers.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "text/charclass.h"

namespace {

// Pairs a unit with the number the function under check must return for it.
struct unit_value {
    unsigned u;
    int value;
};

// Each range is checked at its first and last unit and at the unit past it, so a boundary moved
// either way fails. Units in no range, such as 0x02B0 to 0x036F and 0x2000 to 0x2BFF, give 0, and
// the range from 0x0000 gives 29 like 0x0041. One number can cover separate ranges: 1 for 0x0600
// to 0x06FF, 0x0750 to 0x077F, 0xFB50 to 0xFDFF and 0xFE70 to 0xFEFE, while 0xFEFF, right after
// the last, gives 0.
TEST(Script, BoundariesOfTheTable) {
    const unit_value cases[] = {
        {0x0041, 29}, {0x0000, 29}, {0x02AF, 29}, {0x02B0, 0},  {0x036F, 0},  {0x0370, 17}, {0x03E1, 17},
        {0x03E2, 11}, {0x03EF, 11}, {0x03F0, 17}, {0x03FF, 17}, {0x0400, 12}, {0x052F, 12}, {0x0530, 2},
        {0x0580, 2},  {0x0581, 0},  {0x058F, 0},  {0x0590, 22}, {0x05FF, 22}, {0x0600, 1},  {0x06FF, 1},
        {0x0700, 40}, {0x074F, 40}, {0x0750, 1},  {0x077F, 1},  {0x0780, 46}, {0x07BF, 46}, {0x07C0, 0},
        {0x08FF, 0},  {0x0900, 14}, {0x097F, 14}, {0x0980, 4},  {0x0A00, 19}, {0x0A80, 18}, {0x0B00, 36},
        {0x0B80, 44}, {0x0C00, 45}, {0x0C80, 25}, {0x0D00, 31}, {0x0D80, 38}, {0x0DFF, 38}, {0x0E00, 47},
        {0x0E80, 28}, {0x0F00, 48}, {0x1000, 33}, {0x109F, 33}, {0x10A0, 15}, {0x10FF, 15}, {0x1100, 20},
        {0x1200, 13}, {0x139F, 13}, {0x13A0, 9},  {0x1400, 8},  {0x167F, 8},  {0x1680, 35}, {0x16A0, 37},
        {0x1700, 41}, {0x1720, 21}, {0x1740, 7},  {0x1760, 42}, {0x1780, 27}, {0x1800, 32}, {0x18AF, 32},
        {0x18B0, 0},  {0x18FF, 0},  {0x1900, 30}, {0x1950, 43}, {0x1980, 34}, {0x19DF, 34}, {0x19E0, 27},
        {0x1A00, 6},  {0x1A1F, 6},  {0x1A20, 0},  {0x1F00, 17}, {0x1FFF, 17}, {0x2000, 0},  {0x2BFF, 0},
        {0x2C00, 16}, {0x2C5F, 16}, {0x2C60, 0},  {0x2C7F, 0},  {0x2C80, 11}, {0x2CFF, 11}, {0x2D00, 15},
        {0x2D2F, 15}, {0x2D30, 49}, {0x2D7F, 49}, {0x2D80, 13}, {0x2DDF, 13}, {0x2DE0, 0},  {0x2E7F, 0},
        {0x2E80, 10}, {0x2FDF, 10}, {0x2FE0, 0},  {0x2FEF, 0},  {0x2FF0, 10}, {0x303F, 10}, {0x3040, 23},
        {0x30A0, 26}, {0x3100, 5},  {0x3130, 20}, {0x318F, 20}, {0x3190, 24}, {0x31A0, 5},  {0x31C0, 10},
        {0x31EF, 10}, {0x31F0, 26}, {0x31FF, 26}, {0x3200, 0},  {0x33FF, 0},  {0x3400, 10}, {0x9FFF, 10},
        {0xA000, 50}, {0xA4DF, 50}, {0xA4E0, 0},  {0xA7FF, 0},  {0xA800, 39}, {0xA82F, 39}, {0xA830, 0},
        {0xABFF, 0},  {0xAC00, 20}, {0xD7A3, 20}, {0xD7A4, 0},  {0xD7FF, 0},  {0xD800, 51}, {0xDBFF, 51},
        {0xDC00, 52}, {0xDFFF, 52}, {0xE000, 0},  {0xF8FF, 0},  {0xF900, 10}, {0xFAFF, 10}, {0xFB00, 29},
        {0xFB06, 29}, {0xFB07, 0},  {0xFB12, 0},  {0xFB13, 2},  {0xFB17, 2},  {0xFB18, 0},  {0xFB1C, 0},
        {0xFB1D, 22}, {0xFB4F, 22}, {0xFB50, 1},  {0xFDFF, 1},  {0xFE00, 0},  {0xFE6F, 0},  {0xFE70, 1},
        {0xFEFE, 1},  {0xFEFF, 0},  {0xFF00, 0},  {0xFF01, 29}, {0xFF60, 29}, {0xFF61, 0},  {0xFF64, 0},
        {0xFF65, 26}, {0xFF9F, 26}, {0xFFA0, 20}, {0xFFDC, 20}, {0xFFDD, 0},  {0xFFFF, 0},
        // Phonetic extensions and Latin Extended Additional count as Latin;
        // the combining marks between them do not.
        {0x1D00, 29}, {0x1DBF, 29}, {0x1DC0, 0},  {0x1DFF, 0},  {0x1E00, 29}, {0x1EFF, 29}, {0x1CFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(script_of(static_cast<unit>(c.u)), c.value) << std::hex << c.u;
}

// The values run from 0 to 52, 53 possible numbers; with 3 never returned, 52 distinct values
// means every other number occurs for some unit. The ASSERTs stop at the first unit out of range
// rather than report thousands of failures.
TEST(Script, EveryNumberButThreeIsUsed) {
    std::set<int> seen;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        int s = script_of(static_cast<unit>(u));
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 52);
        seen.insert(s);
    }
    EXPECT_EQ(seen.count(3), 0u);
    EXPECT_EQ(seen.size(), 52u);
}

// Each unit gets a class from 0 to 4. Among the checked units class 1 falls on the viramas 0x094D,
// 0x09CD, 0x0A4D, 0x0ACD, 0x0BCD and 0x0DCA, while those of Oriya, Telugu, Kannada and Malayalam
// get 0 like 'A' and 0xFFFF. The nukta differs by script: 0x093C and 0x09BC give 0, 0x0A3C and
// 0x0ABC give 4.
TEST(IndicClass, BoundariesOfTheClasses) {
    const unit_value cases[] = {
        // Devanagari
        {0x0900, 0}, {0x0901, 4}, {0x0903, 4}, {0x0904, 0}, {0x0905, 3}, {0x0914, 3}, {0x0915, 2}, {0x0939, 2},
        {0x093A, 0}, {0x093C, 0}, {0x093D, 0}, {0x093E, 4}, {0x094C, 4}, {0x094D, 1}, {0x094E, 0}, {0x0950, 0},
        {0x0951, 4}, {0x0954, 4}, {0x0955, 0}, {0x0957, 0}, {0x0958, 2}, {0x095F, 2}, {0x0960, 3}, {0x0961, 3},
        {0x0962, 4}, {0x0963, 4}, {0x0964, 0}, {0x097F, 0},
        // Bengali
        {0x0980, 0}, {0x0981, 4}, {0x0983, 4}, {0x0985, 3}, {0x0994, 3}, {0x0995, 2}, {0x09B9, 2}, {0x09BC, 0},
        {0x09BE, 4}, {0x09CC, 4}, {0x09CD, 1}, {0x09D7, 4}, {0x09DC, 2}, {0x09DF, 2}, {0x09E0, 3}, {0x09E1, 3},
        {0x09E2, 4}, {0x09E3, 4}, {0x09F0, 2}, {0x09F1, 2}, {0x09F2, 0},
        // Gurmukhi
        {0x0A00, 0}, {0x0A01, 4}, {0x0A04, 4}, {0x0A05, 3}, {0x0A14, 3}, {0x0A15, 2}, {0x0A39, 2}, {0x0A3A, 4},
        {0x0A3C, 4}, {0x0A4C, 4}, {0x0A4D, 1}, {0x0A59, 2}, {0x0A5E, 2}, {0x0A70, 4}, {0x0A71, 4}, {0x0A72, 3},
        {0x0A74, 3}, {0x0A75, 0},
        // Gujarati
        {0x0A81, 4}, {0x0A83, 4}, {0x0A85, 3}, {0x0A94, 3}, {0x0A95, 2}, {0x0AB9, 2}, {0x0ABC, 4}, {0x0ABD, 0},
        {0x0ABE, 4}, {0x0ACC, 4}, {0x0ACD, 1}, {0x0AE0, 3}, {0x0AE1, 0},
        // Tamil
        {0x0B82, 4}, {0x0B83, 4}, {0x0B85, 3}, {0x0B94, 3}, {0x0B95, 2}, {0x0BB9, 2}, {0x0BBE, 4}, {0x0BCC, 4},
        {0x0BCD, 1}, {0x0BCE, 0},
        // Sinhala
        {0x0D82, 4}, {0x0D83, 4}, {0x0D85, 3}, {0x0D96, 3}, {0x0D9A, 2}, {0x0DC6, 2}, {0x0DCA, 1}, {0x0DCF, 4},
        {0x0DF3, 4}, {0x0DF4, 0},
        // Scripts without classes
        {0x0B4D, 0}, {0x0B15, 0}, {0x0C4D, 0}, {0x0CCD, 0}, {0x0D4D, 0}, {0x0041, 0}, {0xFFFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(indic_class(static_cast<unit>(c.u)), c.value) << std::hex << c.u;
}

// Every 16-bit unit is checked: the listed signs map to their vowel and every other unit, the
// vowels themselves included, maps to itself. The order is not a fixed offset: 0x0943 gives 0x090B
// but 0x0944 gives 0x0960, and 0x0962 and 0x0963 give 0x090C and 0x0961.
TEST(IndicClass, DevanagariVowelOfSign) {
    const unsigned pairs[][2] = {
        {0x093E, 0x0906}, {0x093F, 0x0907}, {0x0940, 0x0908}, {0x0941, 0x0909}, {0x0942, 0x090A},
        {0x0943, 0x090B}, {0x0944, 0x0960}, {0x0945, 0x090D}, {0x0946, 0x090E}, {0x0947, 0x090F},
        {0x0948, 0x0910}, {0x0949, 0x0911}, {0x094A, 0x0912}, {0x094B, 0x0913}, {0x094C, 0x0914},
        {0x0962, 0x090C}, {0x0963, 0x0961},
    };
    int mapped = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        unsigned expect = u;
        for (const auto& p : pairs)
            if (p[0] == u) expect = p[1];
        EXPECT_EQ(devanagari_vowel_of_sign(static_cast<unit>(u)), expect) << std::hex << u;
        if (expect != u) ++mapped;
    }
    // The 17 are the 15 signs from 0x093E to 0x094C plus 0x0962 and 0x0963; a pair lost from the
    // table or mapped to itself would change the count.
    EXPECT_EQ(mapped, 17);
}

// The normalisers work in place on a zero-terminated buffer, so a terminator is appended before
// the call and the result is read up to the first 0; the helper suits only functions that never
// lengthen the text. A 0 inside the input would cut the result there, and an empty input gives a
// buffer holding just the terminator.
std::vector<unit> stripped(std::vector<unit> s, void (*f)(unit*)) {
    s.push_back(0);
    f(s.data());
    std::vector<unit> r;
    for (unit u : s) {
        if (u == 0) break;
        r.push_back(u);
    }
    return r;
}

// Hebrew marks from 0x0592 to 0x05C5 go except 0x05BE, 0x05C0 and 0x05C3, while 0x0591, 0x05C6 and
// 0x05C7 stay; Arabic 0x064E to 0x065D go, while 0x064B to 0x064D and 0x065E stay. Repeated marks
// all go, and a text of marks alone becomes empty.
TEST(Normalisers, StripPoints) {
    using v = std::vector<unit>;
    EXPECT_EQ(stripped({0x05E9, 0x05C1, 0x05C1, 0x05B8}, strip_points), (v{0x05E9}));
    EXPECT_EQ(stripped({0x05D0, 0x05BE, 0x05D1}, strip_points), (v{0x05D0, 0x05BE, 0x05D1}));
    EXPECT_EQ(stripped({0x0592, 0x05C5, 0x064E, 0x065D}, strip_points), v{});
    EXPECT_EQ(stripped({0x0591, 0x05C0, 0x05C3, 0x05C6, 0x05C7}, strip_points),
              (v{0x0591, 0x05C0, 0x05C3, 0x05C6, 0x05C7}));
    EXPECT_EQ(stripped({0x0628, 0x064B, 0x064C, 0x064D, 0x064E, 0x0650, 0x065E}, strip_points),
              (v{0x0628, 0x064B, 0x064C, 0x064D, 0x065E}));
    EXPECT_EQ(stripped({}, strip_points), v{});
    // Only the listed units go: the whole range checked against its rule.
    for (unsigned u = 0x0580; u <= 0x0670; ++u) {
        // 0x05C6 is the top of the range yet excluded again, so the removed Hebrew units end at
        // 0x05C5.
        bool hebrew = u >= 0x0592 && u <= 0x05C6 && u != 0x05BE && u != 0x05C0 && u != 0x05C3 && u != 0x05C6;
        bool arabic = u >= 0x064E && u <= 0x065D;
        // The 'x' after each unit must survive, so a size of 1 means the unit alone was removed
        // and 2 that it was kept.
        auto r = stripped({static_cast<unit>(u), 'x'}, strip_points);
        EXPECT_EQ(r.size(), hebrew || arabic ? 1u : 2u) << std::hex << u;
    }
}

// Both joiners, 0x200C and 0x200D, go wherever they stand: at the start, between letters or at the
// end; 0x200B and 0x200E stay. strip_final_virama removes at most one virama and only at the end:
// of two trailing viramas the first is kept, a lone virama leaves nothing, and a text without one
// is unchanged.
TEST(Normalisers, StripJoinersAndFinalVirama) {
    using v = std::vector<unit>;
    EXPECT_EQ(stripped({0x200C, 0x200D, 0x0915, 0x200C}, strip_joiners), (v{0x0915}));
    EXPECT_EQ(stripped({0x0915, 0x200B, 0x200E}, strip_joiners), (v{0x0915, 0x200B, 0x200E}));
    EXPECT_EQ(stripped({0x200D}, strip_joiners), v{});

    EXPECT_EQ(stripped({0x0915, 0x094D}, strip_final_virama), (v{0x0915}));
    EXPECT_EQ(stripped({0x0915, 0x094D, 0x094D}, strip_final_virama), (v{0x0915, 0x094D}));
    EXPECT_EQ(stripped({0x094D}, strip_final_virama), v{});
    EXPECT_EQ(stripped({}, strip_final_virama), v{});
    EXPECT_EQ(stripped({0x0915}, strip_final_virama), (v{0x0915}));
    // The Tamil virama, which IndicClass puts in class 1, goes as well; the Oriya 0x0B4D, of class
    // 0 there, stays.
    EXPECT_EQ(stripped({0x0B95, 0x0BCD}, strip_final_virama), (v{0x0B95}));
    EXPECT_EQ(stripped({0x0B15, 0x0B4D}, strip_final_virama), (v{0x0B15, 0x0B4D})) << "Oriya has no virama class";
}

}  // namespace
