// text/case_table.cpp: separators and the suite's own lower-casing.
//
// The case table maps one unit to one unit. It is kept as rows of ranges and
// single pairs, and expanded at compile time into a table of the units below
// 2000, above which nothing changes.
#include <array>

#include "text/charclass.h"

// Returns 1 for the listed units and for the range 2000 to 200B inclusive, and 0 for every other
// unit.
int is_uspace(unit u) {
    switch (u) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000D: case 0x0020: case 0x00A0:
        case 0x200E: case 0x200F: case 0x2028: case 0x2029: case 0x3000: case 0xFEFF: case 0xFFFF:
            return 1;
        default:
            return u >= 0x2000 && u <= 0x200B ? 1 : 0;
    }
}

namespace {

// Which units of a row's range the delta applies to: every one, only the even ones or only the odd
// ones.
enum class apply { all, even, odd };

// Units first through last, inclusive, are lowered by adding delta to those that apply is true
// for.
struct case_row {
    unit first, last;
    apply which;
    int delta;
};

// For example, the even row 0100–012F maps 0100 to 0101 and leaves 0101 as it is, and the row
// 1F08–1F0F with delta -8 maps onto 1F00–1F07.
constexpr case_row case_rows[] = {
    {0x0041, 0x005A, apply::all, 0x20},   {0x00C0, 0x00D6, apply::all, 0x20},   {0x00D8, 0x00DE, apply::all, 0x20},
    {0x0100, 0x012F, apply::even, 1},     {0x0132, 0x0137, apply::even, 1},     {0x014A, 0x0177, apply::even, 1},
    {0x0182, 0x0185, apply::even, 1},     {0x01A0, 0x01A5, apply::even, 1},     {0x01DE, 0x01EF, apply::even, 1},
    {0x01F2, 0x01F5, apply::even, 1},     {0x01F8, 0x021F, apply::even, 1},     {0x0222, 0x0233, apply::even, 1},
    {0x03D8, 0x03EF, apply::even, 1},     {0x0460, 0x0481, apply::even, 1},     {0x048A, 0x04BF, apply::even, 1},
    {0x04D0, 0x04F5, apply::even, 1},     {0x0500, 0x050F, apply::even, 1},     {0x1E00, 0x1E95, apply::even, 1},
    {0x1EA0, 0x1EF9, apply::even, 1},
    {0x0139, 0x0148, apply::odd, 1},      {0x0179, 0x017E, apply::odd, 1},      {0x01B3, 0x01B6, apply::odd, 1},
    {0x01CB, 0x01DC, apply::odd, 1},      {0x04C1, 0x04CE, apply::odd, 1},
    {0x0388, 0x038A, apply::all, 0x25},   {0x038E, 0x038F, apply::all, 0x3F},   {0x0391, 0x03A1, apply::all, 0x20},
    {0x03A3, 0x03AB, apply::all, 0x20},   {0x0400, 0x040F, apply::all, 0x50},   {0x0410, 0x042F, apply::all, 0x20},
    {0x0531, 0x0556, apply::all, 0x30},   {0x10A0, 0x10C5, apply::all, 0x30},
    {0x1F08, 0x1F0F, apply::all, -8},     {0x1F18, 0x1F1D, apply::all, -8},     {0x1F28, 0x1F2F, apply::all, -8},
    {0x1F38, 0x1F3F, apply::all, -8},     {0x1F48, 0x1F4D, apply::all, -8},     {0x1F58, 0x1F5F, apply::all, -8},
    {0x1F68, 0x1F6F, apply::all, -8},     {0x1F88, 0x1F8F, apply::all, -8},     {0x1F98, 0x1F9F, apply::all, -8},
    {0x1FA8, 0x1FAF, apply::all, -8},     {0x1FB8, 0x1FB9, apply::all, -8},     {0x1FD8, 0x1FD9, apply::all, -8},
    {0x1FE8, 0x1FE9, apply::all, -8},
};

// Single mappings written after the rows, so a pair wins over any row that covers the same unit.
constexpr unit case_pairs[][2] = {
    {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0187, 0x0188},
    {0x018A, 0x0257}, {0x018B, 0x018C}, {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B},
    {0x0191, 0x0192}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0198, 0x0199},
    {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275}, {0x01A6, 0x0280}, {0x01A7, 0x01A8},
    {0x01A9, 0x0283}, {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AF, 0x01B0}, {0x01B1, 0x028A},
    {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01C4, 0x01C6},
    {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01F1, 0x01F3},
    {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x0386, 0x03AC}, {0x038C, 0x03CC},
    {0x03F7, 0x03F8}, {0x03FA, 0x03FB}, {0x04F8, 0x04F9}, {0x1FEC, 0x1FE5},
};

constexpr unit case_limit = 0x2000;  // no unit from here on changes

// Starts from identity, then applies the rows, then the pairs; being constexpr, the whole table is
// built at compile time.
constexpr std::array<unit, case_limit> make_lower_table() {
    std::array<unit, case_limit> t{};
    for (unsigned u = 0; u < case_limit; ++u) t[u] = static_cast<unit>(u);
    for (const case_row& r : case_rows)
        for (unsigned u = r.first; u <= r.last; ++u) {
            bool odd = (u & 1) != 0;
            // For an odd row u must be odd; for an even row, (false == odd) requires u to be even.
            if (r.which == apply::all || (r.which == apply::odd) == odd)
                t[u] = static_cast<unit>(static_cast<int>(u) + r.delta);
        }
    for (const auto& p : case_pairs) t[p[0]] = p[1];
    return t;
}

constexpr std::array<unit, case_limit> lower_table = make_lower_table();

constexpr int count_changed() {
    int n = 0;
    for (unsigned u = 0; u < case_limit; ++u)
        if (lower_table[u] != u) ++n;
    return n;
}
// Adding, removing or changing a row or pair that alters how many units change breaks the build
// until this count is updated.
static_assert(count_changed() == 664, "the case table changes 664 units");

}  // namespace

// Units at or above case_limit come back unchanged.
unit lower_unit(unit u) { return u < case_limit ? lower_table[u] : u; }

// Copies s into to, lower-cased and terminated, and folds each lower-cased unit into the hash, so
// the result matches hashing the lowered copy; to must have room for the length of s plus one.
std::uint32_t ustrcpy_lower_hashed(unit* to, const unit* s) {
    std::uint32_t h = ustrhash_basis;
    for (; *s != 0; ++s, ++to) {
        *to = lower_unit(*s);
        h = ustrhash_step(h, *to);
    }
    *to = 0;
    return h;
}

// Lowers in place with the same table as lower_unit, leaving units at or above case_limit
// unchanged.
void ustrlower(unit* s) {
    for (; *s != 0; ++s)
        if (*s < case_limit) *s = lower_table[*s];
}
