// rules/learner.h: rules learned from example lines of word_TAG items.
//
// An example file is a Unicode file of lines such as "the_DT big_JJ dog_NN";
// lines beginning with "/" and empty lines are passed over. A line of n items
// gives n rules, one per position, each holding one word condition for every
// position of the line (ifprevwordis / ifthiswordis / ifnextwordis with the
// distance as offset, the word lower-cased) and the action assign with the tag
// of its own item, so a saved list of learned rules reads back.
//
// Limits: a line holds at most 499 units and 25 items, a word at most 99 units;
// a line beyond them gives no rule, like a line with an item that holds no "_",
// and so ends the learning (the rules of earlier lines stay).
#pragma once

#include "platform/stream.h"
#include "rules/rule.h"

inline constexpr int example_line_max = 499;
inline constexpr int example_items_max = 25;
inline constexpr int example_word_max = 99;

// The rules learned from the named example file, or null when it cannot be
// opened (err_opening), lacks the mark ("Unicode file not recognised. Rulelist
// could not load."), or gives no rule. The caller frees the list.
// No program of the suite calls this.
rule* load_example_rules(const char* name);
// The rules of the next example line in position order, or null at the end of
// the file or when the line gives no rule.
// No program of the suite calls this.
rule* rules_from_example_line(stream in);
