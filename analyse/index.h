// analyse/index.h: a lexicon sorted by word form with a sparse index.
//
// The lexicon is sorted once (compare_wordform) and gets one index node for
// every hundredth entry: the nodes point, in order, at the entries at
// positions 100, 200, 300, ... (counted from 0), so a lexicon of N entries has
// (N - 1) / 100 nodes. A look-up walks the nodes to the first one whose word
// form does not sort before the sought one and then scans at most one stretch
// of a hundred entries. Beside the node list the index keeps the node entries
// in an array and a hash of the word forms; they only make the same look-up
// quicker and never change its result.
#pragma once

#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "corpus/wordform_index.h"

inline constexpr int index_stride = 100;  // entries per node

struct index_node {
    lexicon_entry* entry;  // an entry of the sorted lexicon (not a copy)
    index_node* next;      // the next node, or null
};

struct lexicon_index {
    lexicon_entry* first;  // the sorted lexicon, owned by the index
    index_node* nodes;     // the first node; null for 100 entries or fewer
    std::vector<const lexicon_entry*> node_entries;  // the nodes' entries, in node order
    wordform_index words;  // first entry in list order of each word form
};

// Takes the lexicon over, sorts it by word form and indexes it. Exhausted
// memory is a fatal stop (also when the sort cannot allocate its work array).
lexicon_index* build_lexicon_index(lexicon_entry* lexicon);
// A new node with no entry and no next node; exhausted memory is a fatal stop.
index_node* new_index_node();
// Releases the lexicon, every node and the record. Null is allowed.
void free_lexicon_index(lexicon_index* index);

// The entry whose word form equals `wordform` exactly (case-sensitive), or
// null: the node it stops at when equal, else the first equal entry of the
// stretch the walk leads to.
lexicon_entry* find_entry_indexed(const unit* wordform, const lexicon_index* index);
// The spelling-variant sequence with find_entry_indexed as its look-up; at the
// first hit the entry's tags move into the token (copy_entry_tags_to_token),
// even when it holds none. With no hit the token stays as it was.
void lookup_indexed_with_variants(const lexicon_index* index, token* t);
