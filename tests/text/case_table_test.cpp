// Separators and the suite's own case table, unit by unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <vector>

#include "tests/support/utf16.h"
#include "text/charclass.h"

namespace {

// The 13 units listed plus the 12 units 0x2000–0x200B make the 25 separators.
TEST(Separators, ExactlyTheTwentyFiveUnits) {
    std::vector<unit> expected = {0x0009, 0x000A, 0x000B, 0x000D, 0x0020, 0x00A0, 0x200E, 0x200F, 0x2028,
                                  0x2029, 0x3000, 0xFEFF, 0xFFFF};
    for (unit u = 0x2000; u <= 0x200B; ++u) expected.push_back(u);
    std::vector<unit> found;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        int r = is_uspace(static_cast<unit>(u));
        // Any result other than exactly 0 or 1 fails, not just a wrong truth value.
        ASSERT_TRUE(r == 0 || r == 1);
        if (r) found.push_back(static_cast<unit>(u));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.size(), 25u);
    // Form feed, NEL, the joiners and the other Unicode spaces listed here are not separators in
    // this table.
    for (unit u : {0x0000, 0x000C, 0x0085, 0x1680, 0x180E, 0x200C, 0x200D, 0x202F, 0x205F})
        EXPECT_EQ(is_uspace(u), 0) << std::hex << u;
}

// The case table as its rows state it.
enum class rows_apply { all, even, odd };
// One row of the table. An all row shifts a whole block, and an even or odd row maps u to u + 1
// when u has that parity.
struct row {
    unsigned first, last;
    rows_apply which;
    unsigned image_of_first = 0;  // for all: the image of `first`; even/odd rows add 1
};

// For example the even row 0x0100–0x012F sends 0x0100 to 0x0101 and leaves 0x0101 alone, while the
// odd row from 0x0139 sends 0x0139 to 0x013A.
const row rows[] = {
    {0x0041, 0x005A, rows_apply::all, 0x0061}, {0x00C0, 0x00D6, rows_apply::all, 0x00E0},
    {0x00D8, 0x00DE, rows_apply::all, 0x00F8},
    {0x0100, 0x012F, rows_apply::even}, {0x0132, 0x0137, rows_apply::even}, {0x014A, 0x0177, rows_apply::even},
    {0x0182, 0x0185, rows_apply::even}, {0x01A0, 0x01A5, rows_apply::even}, {0x01DE, 0x01EF, rows_apply::even},
    {0x01F2, 0x01F5, rows_apply::even}, {0x01F8, 0x021F, rows_apply::even}, {0x0222, 0x0233, rows_apply::even},
    {0x03D8, 0x03EF, rows_apply::even}, {0x0460, 0x0481, rows_apply::even}, {0x048A, 0x04BF, rows_apply::even},
    {0x04D0, 0x04F5, rows_apply::even}, {0x0500, 0x050F, rows_apply::even}, {0x1E00, 0x1E95, rows_apply::even},
    {0x1EA0, 0x1EF9, rows_apply::even},
    {0x0139, 0x0148, rows_apply::odd}, {0x0179, 0x017E, rows_apply::odd}, {0x01B3, 0x01B6, rows_apply::odd},
    {0x01CB, 0x01DC, rows_apply::odd}, {0x04C1, 0x04CE, rows_apply::odd},
    {0x0388, 0x038A, rows_apply::all, 0x03AD}, {0x038E, 0x038F, rows_apply::all, 0x03CD},
    {0x0391, 0x03A1, rows_apply::all, 0x03B1}, {0x03A3, 0x03AB, rows_apply::all, 0x03C3},
    {0x0400, 0x040F, rows_apply::all, 0x0450}, {0x0410, 0x042F, rows_apply::all, 0x0430},
    {0x0531, 0x0556, rows_apply::all, 0x0561}, {0x10A0, 0x10C5, rows_apply::all, 0x10D0},
    {0x1F08, 0x1F0F, rows_apply::all, 0x1F00}, {0x1F18, 0x1F1D, rows_apply::all, 0x1F10},
    {0x1F28, 0x1F2F, rows_apply::all, 0x1F20}, {0x1F38, 0x1F3F, rows_apply::all, 0x1F30},
    {0x1F48, 0x1F4D, rows_apply::all, 0x1F40}, {0x1F58, 0x1F5F, rows_apply::all, 0x1F50},
    {0x1F68, 0x1F6F, rows_apply::all, 0x1F60}, {0x1F88, 0x1F8F, rows_apply::all, 0x1F80},
    {0x1F98, 0x1F9F, rows_apply::all, 0x1F90}, {0x1FA8, 0x1FAF, rows_apply::all, 0x1FA0},
    {0x1FB8, 0x1FB9, rows_apply::all, 0x1FB0}, {0x1FD8, 0x1FD9, rows_apply::all, 0x1FD0},
    {0x1FE8, 0x1FE9, rows_apply::all, 0x1FE0},
};

// These are pairs of unit and lowercase unit; expected_table writes them after the rows, so a
// single entry would override a row.
const unsigned singles[][2] = {
    {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0187, 0x0188}, {0x018A, 0x0257},
    {0x018B, 0x018C}, {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0193, 0x0260},
    {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0198, 0x0199}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275},
    {0x01A6, 0x0280}, {0x01A7, 0x01A8}, {0x01A9, 0x0283}, {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AF, 0x01B0},
    {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01C4, 0x01C6},
    {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01F1, 0x01F3}, {0x01F6, 0x0195},
    {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x03F7, 0x03F8}, {0x03FA, 0x03FB},
    {0x04F8, 0x04F9}, {0x1FEC, 0x1FE5},
};

std::vector<unit> expected_table() {
    // The table starts as the identity, so any unit not named by a row or a single is expected to
    // stay as it is.
    std::vector<unit> t(0x10000);
    for (unsigned u = 0; u <= 0xFFFF; ++u) t[u] = static_cast<unit>(u);
    for (const row& r : rows)
        for (unsigned u = r.first; u <= r.last; ++u) {
            // Offsets are kept within the block. For example 0x0391 maps to 0x03B1 and 0x03A1 to
            // 0x03C1, while 0x03A2 lies between two rows and stays the same.
            if (r.which == rows_apply::all) t[u] = static_cast<unit>(r.image_of_first + (u - r.first));
            else if ((r.which == rows_apply::odd) == ((u & 1) == 1)) t[u] = static_cast<unit>(u + 1);
        }
    for (const auto& s : singles) t[s[0]] = static_cast<unit>(s[1]);
    return t;
}

TEST(CaseTable, EveryUnitAsTheRowsSay) {
    const std::vector<unit> t = expected_table();
    int changed = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        unit one[2] = {static_cast<unit>(u), 0};
        ustrlower(one);
        // Both ways of lowering, ustrlower on a one-unit string and lower_unit, must agree with
        // the table for every unit.
        if (one[0] != t[u] || lower_unit(static_cast<unit>(u)) != t[u]) {
            ADD_FAILURE() << std::hex << "unit " << u << " lowers to " << one[0] << " / "
                          << lower_unit(static_cast<unit>(u)) << ", the table says " << t[u];
        }
        if (t[u] != u) ++changed;
    }
    // The count pins the table's size. A row dropped from both the code and this list would still
    // change the count.
    EXPECT_EQ(changed, 664);
}

TEST(CaseTable, LowerCasingTwiceChangesNothingMore) {
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        // Lowering a second time must change nothing, so no unit maps to another unit that lowers
        // again.
        unit l = lower_unit(static_cast<unit>(u));
        EXPECT_EQ(lower_unit(l), l) << std::hex << u;
    }
}

TEST(CaseTable, ChangedUnitsFollowUnicodeApartFromTheNamedExceptions) {
    // An independent look at the same units: the platform's own mapping, where
    // a Unicode locale is there to give it.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        unit l = lower_unit(static_cast<unit>(u));
        if (l == u) continue;
        // The test names these units as exceptions, and only their platform mapping is skipped.
        // Units that the table leaves alone are not compared at all.
        bool georgian = u >= 0x10A0 && u <= 0x10C5;
        bool unassigned = u == 0x1F58 || u == 0x1F5A || u == 0x1F5C || u == 0x1F5E;
        if (georgian || unassigned) continue;
        EXPECT_EQ(static_cast<unsigned>(std::towlower(static_cast<wint_t>(u))), l) << std::hex << u;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(CaseTable, NamedUnits) {
    // The pairs include units that Unicode lowercases but the table leaves alone, such as 0x2126,
    // 0x24B6, 0xFF21 and 0x2C00, which pins that choice.
    const unsigned pairs[][2] = {
        {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x00DF, 0x00DF}, {0x0130, 0x0069}, {0x0178, 0x00FF},
        {0x0131, 0x0131}, {0x0138, 0x0138}, {0x0149, 0x0149}, {0x017F, 0x017F}, {0x01C4, 0x01C6},
        {0x01C5, 0x01C6}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x03A3, 0x03C3}, {0x03A2, 0x03A2},
        {0x0386, 0x03AC}, {0x038F, 0x03CE}, {0x0401, 0x0451}, {0x0410, 0x0430}, {0x04C0, 0x04C0},
        {0x04C1, 0x04C2}, {0x04C2, 0x04C2}, {0x10A0, 0x10D0}, {0x1E9E, 0x1E9E}, {0x1EFA, 0x1EFA},
        {0x1F59, 0x1F51}, {0x1F58, 0x1F50}, {0x1FBA, 0x1FBA}, {0x1FBC, 0x1FBC}, {0x1FEC, 0x1FE5},
        {0xFFFF, 0xFFFF}, {0xFEFF, 0xFEFF}, {0x0189, 0x0189}, {0x0197, 0x0197}, {0x03F4, 0x03F4},
        {0x2126, 0x2126}, {0x212A, 0x212A}, {0x2160, 0x2160}, {0x24B6, 0x24B6}, {0xFF21, 0xFF21},
        {0x13A0, 0x13A0}, {0x2C00, 0x2C00}, {0x2C80, 0x2C80},
    };
    for (const auto& p : pairs) EXPECT_EQ(lower_unit(static_cast<unit>(p[0])), p[1]) << std::hex << p[0];
}

TEST(CaseTable, UstrlowerStopsAtTheTerminator) {
    std::vector<unit> s = {'A', 0x0410, 0x00C9, 0, 'B', 0};
    ustrlower(s.data());
    // Lowering stops at the first zero, so the 'B' after it stays uppercase.
    EXPECT_EQ(s, (std::vector<unit>{'a', 0x0430, 0x00E9, 0, 'B', 0}));
    std::vector<unit> empty = {0, 'C'};
    ustrlower(empty.data());
    EXPECT_EQ(empty, (std::vector<unit>{0, 'C'}));
    auto w = kt::ustr(u"WaLK\u0130\u03A3");
    ustrlower(w.data());
    EXPECT_EQ(kt::u16(w.data()), u"walki\u03C3");
}

TEST(CaseTable, LoweredCopyAndItsHash) {
    // The copy is what ustrlower makes of the form, up to its terminator,
    // and the hash that of the copy (not of the form as given).
    const std::u16string forms[] = {u"", u"a", u"WaLK\u0130\u03A3", u"\u0410\u00C9x\u2000Z"};
    for (const std::u16string& form : forms) {
        SCOPED_TRACE(form.size());
        auto lowered = kt::ustr(form);
        ustrlower(lowered.data());
        // The buffer has room for the form, its terminator and one guard unit. It is filled with
        // 0xAAAA so that any write past the terminator shows.
        std::vector<unit> copy(form.size() + 2, 0xAAAA);
        // The input carries "TAIL" after an embedded terminator, so the copy and the hash must
        // stop at the first zero.
        const auto given = kt::ustr(form + u'\0' + u"TAIL");
        // The return value must equal ustrhash of the lowered form, not the hash of the form as
        // given.
        EXPECT_EQ(ustrcpy_lower_hashed(copy.data(), given.data()), ustrhash(lowered.data()));
        EXPECT_EQ(kt::u16(copy.data()), kt::u16(lowered.data()));
        EXPECT_EQ(copy[form.size() + 1], 0xAAAA) << "written past the terminator";
    }
}

}  // namespace
