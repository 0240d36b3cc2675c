// The symmetric pattern comparison: every pair in both orders.
#include <gtest/gtest.h>

#include "tests/support/records.h"
#include "tests/support/utf16.h"
#include "text/wildcard.h"

namespace {

// An operand as readable text for a failure message.
std::string show(const std::u16string& s) { return "\"" + kt::u8(s) + "\""; }

// Each pair is checked in both orders, so wildcard_match must give the same result whichever side
// holds the pattern.
TEST(Wildcard, TableInBothOrders) {
    struct pair_case {
        std::u16string a, b;
        int result;
    };
    // By these rows "*" stands for exactly one unit ("*" against "" or "xy" gives 0) and case
    // counts; a leading "#" needs at least one unit ("#ing" against "ing" gives 0) while "walk#"
    // still matches "walk"; in the last row "#" takes the single unit U+0915.
    const pair_case cases[] = {
        {u"#", u"", 1},          {u"", u"", 1},           {u"", u"#ing", 0},        {u"", u"*", 0},
        {u"#ing", u"walking", 1}, {u"#ing", u"king", 1},  {u"#ing", u"ing", 0},     {u"#ing", u"#ing", 1},
        {u"#ing", u"#in", 0},    {u"#in#", u"#ing", 1},   {u"#in#", u"walkin#", 1}, {u"#in#", u"walkinx", 0},
        {u"#*g", u"walking", 1}, {u"##", u"x", 0},        {u"##", u"x#", 1},        {u"N*", u"N", 0},
        {u"N*", u"NN", 1},       {u"N*", u"NN1", 0},      {u"walk#", u"walk", 1},   {u"wal#", u"walking", 1},
        {u"walk#", u"wal", 0},   {u"Walk", u"walk", 0},   {u"*", u"#", 1},
        // Beyond the table: exact comparison, stars on the word side, suffixes.
        {u"walk", u"walk", 1},   {u"walk", u"walks", 0},  {u"#", u"#", 1},          {u"#", u"anything", 1},
        {u"*", u"x", 1},         {u"*", u"", 0},          {u"*", u"xy", 0},         {u"w*lk", u"walk", 1},
        {u"wa*", u"w*k", 1},     {u"#g", u"g", 0},        {u"#g", u"*g", 1},        {u"#ing", u"*i*g", 1},
        {u"#ing", u"walkINg", 0}, {u"#", u"#ing", 1},     {u"#*", u"ab", 1},        {u"#*", u"a", 0},
        {u"#a#", u"xa#", 1},     {u"#a#", u"xab", 0},     {u"ab#", u"a", 0},        {u"a#", u"a", 1},
        {u"\u0915\u094D", u"\u0915\u094D", 1},            {u"#\u094D", u"\u0915\u094D", 1},
    };
    for (const auto& c : cases) {
        auto a = kt::ustr(c.a), b = kt::ustr(c.b);
        EXPECT_EQ(wildcard_match(a.data(), b.data()), c.result) << show(c.a) << " / " << show(c.b);
        EXPECT_EQ(wildcard_match(b.data(), a.data()), c.result) << show(c.b) << " / " << show(c.a);
    }
}

TEST(Wildcard, LeavesItsOperandsAlone) {
    auto a = kt::ustr(u"#ing"), b = kt::ustr(u"walking");
    // The call must not write into either string; both read the same afterwards.
    wildcard_match(a.data(), b.data());
    EXPECT_EQ(kt::u16(a.data()), u"#ing");
    EXPECT_EQ(kt::u16(b.data()), u"walking");
}

}  // namespace
