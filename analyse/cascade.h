// analyse/cascade.h: the analysis cascade of kelparse.
//
// Every untagged token gets the candidate tags of the first source that knows
// it, and that source's user code:
//
//   lexicon 1      the word form or a spelling variant in the index    "KA1"
//   lexicon 2      the same                                            "KA2"
//   number set     only numerals, "." and ","; at least one numeral    "KA4"
//   formula set    at least one numeral and at least one other unit    "KA5"
//   out-of-range   no unit but the blank within the configured range   "KA6"
//   affixlist      the longest matching "#" pattern and the longest
//                  matching other pattern, tags merged                 "KA7"
//   default set    every token that reaches it                         "KA9"
//
// A stage whose resource is absent is skipped; a stage has tagged the token
// when its first tag slot is no longer empty.
#pragma once

#include "analyse/parameters.h"
#include "corpus/lexicon.h"
#include "corpus/token.h"

// Reads the input token file and writes every token line to the output,
// analysing the untagged tokens. Gives 0, or 1 after a failure (reported on
// the console, all streams then closed); an output that was opened keeps the
// byte-order mark and the lines written before the failure.
int analyse_file(const char* input, const char* output, const parameters* p);
// Runs the cascade on one untagged token.
void analyse_token(const parameters* p, token* t);

// Each tests the token's word form and, when the test holds, copies the set's tags.
void apply_numberset(const lexicon_entry* numberset, token* t);
void apply_formulaset(const lexicon_entry* formulaset, token* t);
void apply_outrangeset(const parameters* p, token* t);

// The spelling-variant sequence with apply_affixes as its try; a hit is a
// token whose first tag slot is no longer empty.
void apply_affixes_with_variants(const lexicon_entry* affixlist, token* t);
// Walks the affixlist once with form and merges into the token the tags of
// the first matching "#" pattern and of the first matching other pattern.
void apply_affixes(const lexicon_entry* affixlist, token* t, const unit* form);
