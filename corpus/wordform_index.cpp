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
    std::vector<slot> old_slots = std::move(slots_);
    slots_.assign(capacity, slot{nullptr, 0, 0});
    const std::size_t mask = capacity - 1;
    for (const slot& s : old_slots) {
        if (!s.entry) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].entry) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

lexicon_entry* wordform_index::add(lexicon_entry* e) {
    if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1);
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t h = ustrhash(e->wordform);
    std::size_t i = h & mask;
    for (; slots_[i].entry; i = (i + 1) & mask)
        if (slots_[i].hash == h && ustrsame(&keys_[slots_[i].key], e->wordform)) return slots_[i].entry;
    slots_[i] = slot{e, h, static_cast<std::uint32_t>(keys_.size())};
    const unit* w = e->wordform;
    do keys_.push_back(*w); while (*w++ != 0);
    ++count_;
    return e;
}

lexicon_entry* wordform_index::find(const unit* wordform) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t h = ustrhash(wordform);
    for (std::size_t i = h & mask; slots_[i].entry; i = (i + 1) & mask)
        if (slots_[i].hash == h && ustrsame(&keys_[slots_[i].key], wordform)) return slots_[i].entry;
    return nullptr;
}
