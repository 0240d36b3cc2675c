// rules/keywords.h: the keywords of the rule list and what they are bound to.
//
// One table serves the reader (keyword to test or action) and the writer (test
// or action back to its keyword), so the two can never disagree.
#pragma once

#include "rules/rule.h"

struct condition_keyword {
    const char* name;        // lower case, as compared after lower-casing
    condition_test test;
    bool has_offset;         // the prev/next keywords read an offset field
    bool word;               // word arguments are lower-cased
};
inline constexpr int condition_keyword_count = 18;
extern const condition_keyword condition_keywords[condition_keyword_count];

struct action_keyword {
    const char* name;
    rule_action action;
};
inline constexpr int action_keyword_count = 5;
extern const action_keyword action_keywords[action_keyword_count];

// The entry whose name equals the ustring `word` exactly, or null.
const condition_keyword* find_condition_keyword(const unit* word);
const action_keyword* find_action_keyword(const unit* word);
// The entry bound to a test or an action, or null.
// No program of the suite calls this.
const condition_keyword* condition_keyword_of(condition_test test);
// No program of the suite calls this.
const action_keyword* action_keyword_of(rule_action action);
