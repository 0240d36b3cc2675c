// corpus/wordform_table.h: a growing hash table from word forms to entries.
//
// Serves the operations that build or fold a lexicon while they walk it
// (derivation, tidying): each word form maps to the entry first added for it,
// which is what find_entry would find from the head of the list, since an
// entry is added when its word form first occurs. The keys point into the
// entries' own word forms, so an entry must outlive its place in the table.
#pragma once

#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "corpus/lexicon.h"

class wordform_table {
public:
    // The entry held for the word form, or null.
    lexicon_entry* find(const unit* wordform) const {
        auto it = map_.find(key{wordform, ustrlen(wordform)});
        return it == map_.end() ? nullptr : it->second;
    }
    // Adds e under its word form unless that word form is held already; gives
    // the entry held afterwards (e, or the earlier one).
    lexicon_entry* add(lexicon_entry* e) {
        return map_.try_emplace(key{e->wordform, ustrlen(e->wordform)}, e).first->second;
    }
    void reserve(std::size_t n) { map_.reserve(n); }

private:
    struct key {
        const unit* s;
        std::size_t n;
        bool operator==(const key& o) const { return n == o.n && std::memcmp(s, o.s, n * sizeof(unit)) == 0; }
    };
    struct key_hash {
        std::size_t operator()(const key& k) const {
            std::size_t h = 14695981039346656037ull;  // FNV-1a over the units
            for (std::size_t i = 0; i < k.n; ++i) h = (h ^ k.s[i]) * 1099511628211ull;
            return h;
        }
    };
    std::unordered_map<key, lexicon_entry*, key_hash> map_;
};
