// corpus/wordform_index.h: a hash index of a lexicon's word forms.
//
// Built beside a lexicon list, it maps each word form to the first entry in
// list order that holds it, so find() gives exactly what find_entry gives for
// the same word form, in about constant time instead of a scan. The index
// does not own the entries; it stays valid while the list is neither changed
// nor released. Build it again after changing the lexicon.
#pragma once

#include <cstddef>
#include <vector>

#include "corpus/lexicon.h"

class wordform_index {
public:
    wordform_index() = default;
    // Indexes every entry from `lexicon` on; a null lexicon gives an empty index.
    explicit wordform_index(lexicon_entry* lexicon);

    // The first entry in list order whose word form equals `wordform` exactly,
    // or null. Unlike find_entry it never stops the program: an empty index
    // simply finds nothing.
    lexicon_entry* find(const unit* wordform) const;
    std::size_t size() const { return count_; }

private:
    std::vector<lexicon_entry*> slots_;  // open addressing; null marks a free slot
    std::vector<std::uint32_t> hashes_;  // hash of the entry in the same slot
    std::size_t count_ = 0;              // distinct word forms held
};
