// corpus/wordform_index.cpp: open-addressing hash of word forms to entries,
// at most half full.
#include "corpus/wordform_index.h"

#include <utility>

wordform_index::wordform_index(lexicon_entry* lexicon) {
    std::size_t n = 0;
    for (lexicon_entry* e = lexicon; e; e = e->next) ++n;
    reserve(n);
    // The first entry of a word form stays; later ones are never reached,
    // exactly as a scan from the front never reaches them.
    for (lexicon_entry* e = lexicon; e; e = e->next) add(e);
}

void wordform_index::reserve(std::size_t n) {
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity <= slots_.size()) return;
    std::vector<lexicon_entry*> old_slots = std::move(slots_);
    std::vector<std::uint32_t> old_hashes = std::move(hashes_);
    slots_.assign(capacity, nullptr);
    hashes_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < old_slots.size(); ++k) {
        if (!old_slots[k]) continue;
        std::size_t i = old_hashes[k] & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = old_slots[k];
        hashes_[i] = old_hashes[k];
    }
}

lexicon_entry* wordform_index::add(lexicon_entry* e) {
    if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1);
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t h = ustrhash(e->wordform);
    std::size_t i = h & mask;
    for (; slots_[i]; i = (i + 1) & mask)
        if (hashes_[i] == h && ustrsame(slots_[i]->wordform, e->wordform)) return slots_[i];
    slots_[i] = e;
    hashes_[i] = h;
    ++count_;
    return e;
}

lexicon_entry* wordform_index::find(const unit* wordform) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t h = ustrhash(wordform);
    for (std::size_t i = h & mask; slots_[i]; i = (i + 1) & mask)
        if (hashes_[i] == h && ustrsame(slots_[i]->wordform, wordform)) return slots_[i];
    return nullptr;
}
