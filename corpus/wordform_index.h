// corpus/wordform_index.h: a hash index of a lexicon's word forms.
//
// Built beside a lexicon list, it maps each word form to the first entry
// added for it (unless replace_each has put another of that word form in its
// place). Built from a list, that is the first entry in list order, so
// find() gives exactly what find_entry gives for the same word form, in about
// constant time instead of a scan. Operations that build or fold a lexicon
// while they walk it (derivation, tidying) add each entry as they meet it. The
// index does not own the entries; it keeps its own copy of each word form, so
// that a probe compares within the index, and it stays valid while the
// entries it holds are neither changed nor released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corpus/lexicon.h"

class wordform_index {
public:
    wordform_index() = default;
    // Indexes every entry from `lexicon` on; a null lexicon gives an empty index.
    explicit wordform_index(lexicon_entry* lexicon);

    // The entry held for a word form equal to `wordform` exactly, or null.
    // Unlike find_entry it never stops the program: an empty index simply
    // finds nothing.
    lexicon_entry* find(const unit* wordform) const;
    // Adds e under its word form unless that word form is held already; gives
    // the entry held afterwards (e, or the earlier one).
    lexicon_entry* add(lexicon_entry* e);
    // Puts fn(e) in place of each entry e held; fn must give an entry with
    // the same word form.
    template <class Fn>
    void replace_each(Fn&& fn) {
        for (slot& s : slots_)
            if (s.entry) s.entry = fn(s.entry);
    }
    // Makes room for n word forms, so that adding them moves nothing.
    void reserve(std::size_t n);
    std::size_t size() const { return count_; }

private:
    // An entry beside the hash of its word form and the place of the form's
    // copy in keys_, so that a probe reads one place; open addressing, a null
    // entry marks a free slot.
    struct slot {
        lexicon_entry* entry;
        std::uint32_t hash;
        std::uint32_t key;
    };
    std::vector<slot> slots_;
    std::vector<unit> keys_;  // the word forms held, each with its terminator
    std::size_t count_ = 0;              // distinct word forms held
};
