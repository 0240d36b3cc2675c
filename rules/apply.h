// rules/apply.h: running a rule list over a token chain, and rule marks.
//
// One pass tries every rule on every token that is not NULL-tagged, token by
// token (mode W, 1) or rule by rule (mode R, 2). A rule whose action changed a
// token's tags writes its rule mark into the token's user code: the mark unit
// and the rule number (its position in the list from 1) as two base-36 digits,
// "0"-"9" then "a"-"z", e.g. R01, R10, Rzz.
#pragma once

#include "rules/rule.h"
#include "rules/tokenchain.h"

enum class apply_mode { by_token = 1, by_rule = 2 };  // mode W, mode R

// The largest rule number two base-36 digits can name; larger numbers are
// marked as this one.
inline constexpr int max_marked_rule = 36 * 36 - 1;

// One pass; gives 0. A mode other than 1 or 2 prints "Error! invalid argument
// fed to appy_rules_text!!" on standard error and makes the fatal stop.
int appy_rules_text(const rule* list, tokenlink* chain, apply_mode mode, char mark);
// Runs the rule's action on the link's token when all its conditions hold.
// No program of the suite calls this.
void apply_rule(const rule* r, tokenlink* link);
// Writes the mark unit, two base-36 digits of `number` and a terminator into
// dest (at least 4 units). Numbers above 1295 are written as 1295, below 0 as 0.
void make_rule_mark(unit* dest, int number, char mark);
// The base-36 digit of a value 0..35.
char base36_digit(int value);

namespace rules_detail {
// Runs the rule's action on t and tells whether any of the 25 tag slots
// changed as a ustring.
bool run_action(const rule* r, token* t);
}  // namespace rules_detail
