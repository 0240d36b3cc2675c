// rules/conditions.h: the 18 condition tests of a rule.
//
// Each test looks at one token (this one, or the one `offset` steps back or
// ahead) and compares its word form or its tags with the argument by
// wildcard_match, the token's text first. Stepping passes over NULL-tagged
// markup tokens without counting them; an offset of 0 or less looks at the
// current token. A missing neighbour makes the positive tests false and the
// "not" tests true. Word forms are lower-cased (a copy) before the comparison;
// tags are compared as they stand. The tests change nothing.
//
//   word is:   the word form matches
//   tag is:    every tag matches (true for a token without tags)
//   tag inc:   some tag matches (false for a token without tags)
//   ...not:    the exact negation of the twin test
#pragma once

#include <cstdint>

#include "rules/rule.h"
#include "text/ustring.h"

int cond_ifthiswordis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifthistagis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifthistaginc(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevwordis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevtagis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevtaginc(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnextwordis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnexttagis(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnexttaginc(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifthiswordisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifthistagisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifthistagincnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevwordisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevtagisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifprevtagincnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnextwordisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnexttagisnot(const tokenlink* link, std::int16_t offset, const unit* arg);
int cond_ifnexttagincnot(const tokenlink* link, std::int16_t offset, const unit* arg);

// What a condition test looks at: the token it steps to, the field it compares
// and whether it answers the negation. The passes use it to judge a test
// without calling it.
enum class condition_direction { here, back, ahead };
enum class condition_field { word, every_tag, some_tag };
struct condition_shape {
    condition_direction dir;
    condition_field field;
    bool negated;
};

// The shape of one of the 18 tests; false for any other function.
bool shape_of(condition_test test, condition_shape* shape);
// The comparison of a field of t with the argument, before any negation.
int compare_field(condition_field field, const token& t, const unit* arg);
