// corpus/wordform_index.cpp: open-addressing hash of word forms to entries.
#include "corpus/wordform_index.h"

namespace {

std::uint32_t hash_wordform(const unit* s) {
    std::uint32_t h = 2166136261u;  // FNV-1a over the units
    for (; *s; ++s) {
        h ^= *s;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

wordform_index::wordform_index(lexicon_entry* lexicon) {
    std::size_t n = 0;
    for (lexicon_entry* e = lexicon; e; e = e->next) ++n;
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    slots_.assign(capacity, nullptr);
    hashes_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (lexicon_entry* e = lexicon; e; e = e->next) {
        std::uint32_t h = hash_wordform(e->wordform);
        std::size_t i = h & mask;
        // The first entry of a word form stays; later ones are never reached,
        // exactly as a scan from the front never reaches them.
        while (slots_[i] && !(hashes_[i] == h && ustrsame(slots_[i]->wordform, e->wordform))) i = (i + 1) & mask;
        if (!slots_[i]) {
            slots_[i] = e;
            hashes_[i] = h;
            ++count_;
        }
    }
}

lexicon_entry* wordform_index::find(const unit* wordform) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t h = hash_wordform(wordform);
    for (std::size_t i = h & mask; slots_[i]; i = (i + 1) & mask)
        if (hashes_[i] == h && ustrsame(slots_[i]->wordform, wordform)) return slots_[i];
    return nullptr;
}
