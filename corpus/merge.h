// corpus/merge.h: merging two lexicons and folding repeated word forms.
//
// Word forms and tags compare by exact equality, so forms that differ only in
// case stay apart. Folding an entry e into an entry f adds each tag of e that
// f lacks into f's first empty slot, in e's order; the slot's count stays as
// it was, and a tag that finds f full (25 tags) is dropped. Neither operation
// allocates memory.
#pragma once

#include "corpus/lexicon.h"

// Adds the entries of `second` to `first`: an entry whose word form `first`
// holds is folded into that entry and released; the others are appended after
// first's last entry in their order. The result is then tidied and numbered
// ("%06d" from 1) and its first entry is first's first entry. `second` is
// consumed (its entries are released or moved into the result); the caller
// owns the result. A null `second` merges nothing; a null `first` is the fatal
// stop of find_entry.
lexicon_entry* merge_lexicons(lexicon_entry* first, lexicon_entry* second);

// Folds every later entry of a repeated word form into the first entry of that
// word form and releases it; ids stay as they were. Gives the first entry,
// which is unchanged. A null lexicon is a fatal stop after "Error! tidy_lexicon
// fed a NULL lexicon. Program aborts." on standard output.
lexicon_entry* tidy_lexicon(lexicon_entry* lexicon);
