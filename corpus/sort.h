// corpus/sort.h: reordering a lexicon by a comparator.
//
// The sort is a quicksort of its own on an array of references to the entries
// (never moving entry records). Its exact partitioning decides where entries
// that compare equal end up, and callers see that order: it is not stable.
// Only the next links change; ids, word forms, tags and counts stay, so a
// sorted lexicon keeps the ids it had.
#pragma once

struct lexicon_entry;

// A three-way comparison of two entries: -1, 0 or 1. The sort acts only on 1
// (greater); -1 and 0 are treated alike. An entry compared with itself must
// not give 1.
using entry_comparator = int (*)(const lexicon_entry* a, const lexicon_entry* b);

// Relinks the entries of the lexicon in sorted order and gives the new first
// entry (the old one may now stand anywhere); the last entry's next link is
// null. A null comparator means compare_wordform; a null lexicon gives null.
// When the work array cannot be allocated: err_memory, all streams closed,
// null returned, and the lexicon is left as it was (still the caller's).
lexicon_entry* sort_lexicon(lexicon_entry* lexicon, entry_comparator cmp);

// Sorts the positions lo to hi of the array in place (pivot a[lo]; the
// comparator gets the element first and the pivot second). The call nesting
// stays bounded by the logarithm of the range, whatever its order.
void quicksort_entries(lexicon_entry** a, long lo, long hi, entry_comparator cmp);

// By word form, unit values unsigned, a proper prefix first (ustralpha).
int compare_wordform(const lexicon_entry* a, const lexicon_entry* b);
// By word form read from its last unit to its first, so equal endings come
// together. A failed allocation of the reversed copies is a fatal stop.
int compare_reverse_wordform(const lexicon_entry* a, const lexicon_entry* b);
// By the tag in slot 0; an entry without tags sorts before every tagged one.
int compare_first_tag(const lexicon_entry* a, const lexicon_entry* b);
// By word-form length: -1 when a is longer, 0 when as long, 1 when shorter.
int compare_length_longest_first(const lexicon_entry* a, const lexicon_entry* b);
// The negation of compare_length_longest_first: shorter first.
// No program of the suite calls this.
int compare_length_shortest_first(const lexicon_entry* a, const lexicon_entry* b);
