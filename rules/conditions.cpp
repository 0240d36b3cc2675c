// The 18 condition tests: one stepping rule, one word comparison and one tag
// comparison, combined by direction and polarity.
#include "rules/conditions.h"

#include "corpus/token.h"
#include "rules/tagslots.h"
#include "rules/tokenchain.h"
#include "text/charclass.h"
#include "text/wildcard.h"

namespace {

using rules_detail::match;

using direction = condition_direction;

// A link that holds no token is looked at as a token with no text and no tags.
const token& token_of(const tokenlink* l) {
    static const token empty{};
    return l->token ? *l->token : empty;
}

// The link `offset` tokens back or ahead, NULL-tagged tokens not counted; null
// when the chain ends first.
const tokenlink* step(const tokenlink* link, direction dir, std::int16_t offset) {
    if (dir == direction::here) return link;
    auto move = [dir](const tokenlink*& l) {
        l = dir == direction::back ? l->prev : l->next;
        return l != nullptr;
    };
    auto is_null = [](const tokenlink* l) { return l->token && token_is_null(l->token); };
    return rules_detail::step_over(link, offset, move, is_null) ? link : nullptr;
}

// The word form, lower-cased, against the argument. Without wildcard units the
// lower-cased units are compared as they come; otherwise a lower-cased copy of
// up to 99 units goes to wildcard_match.
int word_matches(const token& t, const unit* arg) {
    const unit* w = t.wordform;
    for (int i = 0; i < wordform_width - 1; ++i) {
        unit x = w[i] ? lower_unit(w[i]) : 0, y = arg[i];
        if (rules_detail::is_wildcard(x) || rules_detail::is_wildcard(y)) break;
        if (x != y) return 0;
        if (x == 0) return 1;
    }
    unit copy[wordform_width];
    int i = 0;
    for (; i < wordform_width - 1 && w[i]; ++i) copy[i] = lower_unit(w[i]);
    copy[i] = 0;
    return wildcard_match(copy, arg);
}

// "is": every tag matches (a token without tags answers 1).
int every_tag_matches(const token& t, const unit* arg) {
    for (int s = 0; s < tag_slots && t.tags[s][0]; ++s)
        if (!match(t.tags[s], arg)) return 0;
    return 1;
}

// "inc": some tag matches (a token without tags answers 0).
int some_tag_matches(const token& t, const unit* arg) {
    for (int s = 0; s < tag_slots && t.tags[s][0]; ++s)
        if (match(t.tags[s], arg)) return 1;
    return 0;
}

using comparison = int (*)(const token&, const unit*);

// A positive test answers 0 for a missing neighbour; its negation answers 1.
template <direction Dir, comparison Compare, bool Negated>
int test(const tokenlink* link, std::int16_t offset, const unit* arg) {
    const tokenlink* seen = step(link, Dir, offset);
    if (!seen) return Negated ? 1 : 0;
    int holds = Compare(token_of(seen), arg);
    return Negated ? !holds : holds;
}

}  // namespace

int compare_field(condition_field field, const token& t, const unit* arg) {
    switch (field) {
    case condition_field::word: return word_matches(t, arg);
    case condition_field::every_tag: return every_tag_matches(t, arg);
    case condition_field::some_tag: return some_tag_matches(t, arg);
    }
    return 0;
}

#define KEL_CONDITION(name, dir, compare, negated)                              \
    int name(const tokenlink* link, std::int16_t offset, const unit* arg) {     \
        return test<direction::dir, compare, negated>(link, offset, arg);       \
    }

KEL_CONDITION(cond_ifthiswordis, here, word_matches, false)
KEL_CONDITION(cond_ifthistagis, here, every_tag_matches, false)
KEL_CONDITION(cond_ifthistaginc, here, some_tag_matches, false)
KEL_CONDITION(cond_ifprevwordis, back, word_matches, false)
KEL_CONDITION(cond_ifprevtagis, back, every_tag_matches, false)
KEL_CONDITION(cond_ifprevtaginc, back, some_tag_matches, false)
KEL_CONDITION(cond_ifnextwordis, ahead, word_matches, false)
KEL_CONDITION(cond_ifnexttagis, ahead, every_tag_matches, false)
KEL_CONDITION(cond_ifnexttaginc, ahead, some_tag_matches, false)
KEL_CONDITION(cond_ifthiswordisnot, here, word_matches, true)
KEL_CONDITION(cond_ifthistagisnot, here, every_tag_matches, true)
KEL_CONDITION(cond_ifthistagincnot, here, some_tag_matches, true)
KEL_CONDITION(cond_ifprevwordisnot, back, word_matches, true)
KEL_CONDITION(cond_ifprevtagisnot, back, every_tag_matches, true)
KEL_CONDITION(cond_ifprevtagincnot, back, some_tag_matches, true)
KEL_CONDITION(cond_ifnextwordisnot, ahead, word_matches, true)
KEL_CONDITION(cond_ifnexttagisnot, ahead, every_tag_matches, true)
KEL_CONDITION(cond_ifnexttagincnot, ahead, some_tag_matches, true)

bool shape_of(condition_test test, condition_shape* shape) {
    struct entry {
        condition_test test;
        condition_shape shape;
    };
    static const entry shapes[] = {
        {cond_ifthiswordis, {direction::here, condition_field::word, false}},
        {cond_ifthistagis, {direction::here, condition_field::every_tag, false}},
        {cond_ifthistaginc, {direction::here, condition_field::some_tag, false}},
        {cond_ifprevwordis, {direction::back, condition_field::word, false}},
        {cond_ifprevtagis, {direction::back, condition_field::every_tag, false}},
        {cond_ifprevtaginc, {direction::back, condition_field::some_tag, false}},
        {cond_ifnextwordis, {direction::ahead, condition_field::word, false}},
        {cond_ifnexttagis, {direction::ahead, condition_field::every_tag, false}},
        {cond_ifnexttaginc, {direction::ahead, condition_field::some_tag, false}},
        {cond_ifthiswordisnot, {direction::here, condition_field::word, true}},
        {cond_ifthistagisnot, {direction::here, condition_field::every_tag, true}},
        {cond_ifthistagincnot, {direction::here, condition_field::some_tag, true}},
        {cond_ifprevwordisnot, {direction::back, condition_field::word, true}},
        {cond_ifprevtagisnot, {direction::back, condition_field::every_tag, true}},
        {cond_ifprevtagincnot, {direction::back, condition_field::some_tag, true}},
        {cond_ifnextwordisnot, {direction::ahead, condition_field::word, true}},
        {cond_ifnexttagisnot, {direction::ahead, condition_field::every_tag, true}},
        {cond_ifnexttagincnot, {direction::ahead, condition_field::some_tag, true}},
    };
    for (const entry& e : shapes)
        if (e.test == test) {
            *shape = e.shape;
            return true;
        }
    return false;
}
