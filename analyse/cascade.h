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

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analyse/parameters.h"
#include "corpus/lexicon.h"
#include "corpus/token.h"

// Reads the input token file and writes every token line to the output,
// analysing the untagged tokens. Gives 0, or 1 after a failure (reported on
// the console, all streams then closed); an output that was opened keeps the
// byte-order mark and the lines written before the failure.
int analyse_file(const char* input, const char* output, const parameters* p);
// Runs the cascade on one untagged token.
// No program of the suite calls this.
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

// The patterns of an affixlist grouped so that a word form is compared only
// with the patterns that could match it: the "#" patterns by the last unit of
// their suffix, the others by their first unit. A word form without "#" and
// "*" and not empty cannot match a pattern outside its groups (and those
// that hold wildcards there), so the first match in list order of each kind
// is the one that the walk of the whole list finds.
class affix_index {
public:
    // The affixlist (null for none) must outlive the index. Exhausted memory
    // is a fatal stop.
    explicit affix_index(const lexicon_entry* affixlist);
    // apply_affixes(affixlist, t, form), with the same result.
    void apply(token* t, const unit* form) const;

private:
    using positions = std::vector<std::uint32_t>;  // places in list order, rising
    static constexpr std::uint32_t none = UINT32_MAX;
    void group(const lexicon_entry* affixlist);
    // The first pattern of grouped and wild in list order that matches the
    // form (of `length` units); with `suffixes`, grouped holds "#" patterns
    // of by_last_.
    std::uint32_t first_match(const positions* grouped, const positions& wild, const unit* form, unsigned length,
                              bool suffixes) const;

    const lexicon_entry* list_;
    std::vector<const lexicon_entry*> entries_;        // in list order
    std::vector<std::uint32_t> suffix_units_;          // per entry: units after the "#" of a pattern in by_last_
    std::unordered_map<unit, positions> by_last_;      // "#" patterns by the last unit of the suffix
    positions suffix_wild_;                            // "#" patterns whose suffix is empty or ends in "*"
    std::unordered_map<unit, positions> by_first_;     // other patterns by their first unit
    positions other_wild_;                             // other patterns beginning with "*"
};
