// The keyword tables of the rule list, in the order the keywords are defined.
#include "rules/keywords.h"

#include "rules/actions.h"
#include "rules/conditions.h"

// The first flag is set exactly for the prev and next tests, the second exactly for the word
// tests; the test functions must be the ones declared in rules/conditions.h, since
// condition_keyword_of finds entries by pointer.
const condition_keyword condition_keywords[condition_keyword_count] = {
    {"ifthiswordis", cond_ifthiswordis, false, true},
    {"ifthistagis", cond_ifthistagis, false, false},
    {"ifthistaginc", cond_ifthistaginc, false, false},
    {"ifprevwordis", cond_ifprevwordis, true, true},
    {"ifprevtagis", cond_ifprevtagis, true, false},
    {"ifprevtaginc", cond_ifprevtaginc, true, false},
    {"ifnextwordis", cond_ifnextwordis, true, true},
    {"ifnexttagis", cond_ifnexttagis, true, false},
    {"ifnexttaginc", cond_ifnexttaginc, true, false},
    {"ifthiswordisnot", cond_ifthiswordisnot, false, true},
    {"ifthistagisnot", cond_ifthistagisnot, false, false},
    {"ifthistagincnot", cond_ifthistagincnot, false, false},
    {"ifprevwordisnot", cond_ifprevwordisnot, true, true},
    {"ifprevtagisnot", cond_ifprevtagisnot, true, false},
    {"ifprevtagincnot", cond_ifprevtagincnot, true, false},
    {"ifnextwordisnot", cond_ifnextwordisnot, true, true},
    {"ifnexttagisnot", cond_ifnexttagisnot, true, false},
    {"ifnexttagincnot", cond_ifnexttagincnot, true, false},
};

// Names are compared whole, so "delete" and "deletenot" never shadow each other whatever their
// order.
const action_keyword action_keywords[action_keyword_count] = {
    {"assign", act_assign},
    {"add", act_add},
    {"select", act_select},
    {"delete", act_delete},
    {"deletenot", act_deletenot},
};

namespace {

// Exact equality of a ustring with an 8-bit keyword (all keywords are ASCII).
bool same(const unit* word, const char* name) {
    // A word shorter than the name fails at its terminator, before any unit past it is read.
    int i = 0;
    for (; name[i]; ++i)
        if (word[i] != static_cast<unsigned char>(name[i])) return false;
    // Rejects a longer word that starts with the name: "deletenot" against "delete" reaches i = 6,
    // where the word holds 'n', so false.
    return word[i] == 0;
}

}  // namespace

// Linear search of the table; null for an unknown word.
const condition_keyword* find_condition_keyword(const unit* word) {
    for (const auto& k : condition_keywords)
        if (same(word, k.name)) return &k;
    return nullptr;
}

const action_keyword* find_action_keyword(const unit* word) {
    for (const auto& k : action_keywords)
        if (same(word, k.name)) return &k;
    return nullptr;
}

// The reverse lookup by function pointer; null for a test outside the table.
const condition_keyword* condition_keyword_of(condition_test test) {
    for (const auto& k : condition_keywords)
        if (k.test == test) return &k;
    return nullptr;
}

const action_keyword* action_keyword_of(rule_action action) {
    for (const auto& k : action_keywords)
        if (k.action == action) return &k;
    return nullptr;
}
