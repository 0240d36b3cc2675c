// analyse/index.h: a lexicon sorted by word form with a sparse index.
//
// The lexicon is sorted once (compare_wordform) and gets one index node for
// every hundredth entry: the nodes are, in order, the entries at positions
// 100, 200, 300, ... (counted from 0), so a lexicon of N entries has
// (N - 1) / 100 nodes. A look-up goes to the first node whose word form does
// not sort before the sought one and then scans at most one stretch of a
// hundred entries. The nodes are kept in an array, beside a hash of the word
// forms that holds each form's result of that look-up, settled when the index
// is built: the hash only makes the same look-up quicker and never changes
// its result.
#pragma once

#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "corpus/wordform_index.h"

inline constexpr int index_stride = 100;  // entries per node

struct lexicon_index {
    lexicon_entry* first;  // the sorted lexicon, owned by the index
    // The nodes: entries of the sorted lexicon (not copies), in order; none
    // for a lexicon of 100 entries or fewer.
    std::vector<const lexicon_entry*> node_entries;
    wordform_index words;  // each word form's look-up result (see find_entry_indexed)
};

// Takes the lexicon over, sorts it by word form and indexes it. Exhausted
// memory is a fatal stop (also when the sort cannot allocate its work array).
lexicon_index* build_lexicon_index(lexicon_entry* lexicon);
// Releases the lexicon and the record. Null is allowed.
void free_lexicon_index(lexicon_index* index);

// The entry whose word form equals `wordform` exactly (case-sensitive), or
// null: the node it stops at when equal, else the first equal entry of the
// stretch the walk leads to.
lexicon_entry* find_entry_indexed(const unit* wordform, const lexicon_index* index);
// The spelling-variant sequence with find_entry_indexed as its look-up; at the
// first hit the entry's tags move into the token (copy_entry_tags_to_token),
// even when it holds none. With no hit the token stays as it was.
// No program of the suite calls this.
void lookup_indexed_with_variants(const lexicon_index* index, token* t);

// Makes each word form of a packed lexicon find the entry that
// find_entry_indexed finds in the same lexicon sorted and indexed. Only a
// lexicon with a repeated word form can differ from the first entry of each
// form; only such a lexicon is sorted and indexed here, for that.
void settle_as_index(packed_lexicon& lexicon);
// lookup_indexed_with_variants on a settled packed lexicon.
void lookup_packed_with_variants(const packed_lexicon& lexicon, token* t);
