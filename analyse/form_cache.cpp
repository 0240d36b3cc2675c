// analyse/form_cache.cpp: the cache of tagging results by word form.
#include "analyse/form_cache.h"

#include <cstring>
#include <new>

bool form_cache::all_slots_empty(const token* t) {
    unit any = 0;  // without a branch per slot: nearly every token has none
    for (int i = 0; i < tag_slots; ++i) any |= t->tags[i][0];
    return any == 0;
}

form_cache::key form_cache::key_of(const unit* wordform) {
    std::uint32_t h = ustrhash_basis;
    std::uint32_t n = 0;
    for (; wordform[n] != 0; ++n) h = ustrhash_step(h, wordform[n]);
    return key{h, n};
}

const unit* form_cache::find(const unit* wordform, key k) const {
    if (table_.empty()) return nullptr;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = k.hash & mask; table_[i].record != 0; i = (i + 1) & mask) {
        if (table_[i].hash != k.hash) continue;
        const unit* r = &pool_[table_[i].record - 1];
        if (r[0] == k.length && std::memcmp(r + header_units, wordform, k.length * sizeof(unit)) == 0) return r;
    }
    return nullptr;
}

void form_cache::apply(const unit* r, token* t) {
    const unit length = r[0], slots = r[1];
    const unit* tags = r + header_units + length;
    std::memcpy(t->tags, tags, slots * sizeof t->tags[0]);
    const unit* probs = tags + slots * tag_width;
    for (unit i = 0; i < slots; ++i) t->probs[i] = static_cast<std::uint8_t>(probs[i]);
    if (r[2] != 0) std::memcpy(t->user_code, r + 3, sizeof t->user_code);
}

void form_cache::add(const token* t, key k, bool code_set) {
    if (forms_ >= max_forms || pool_.size() >= max_units) return;
    // A word form in the token field ends within it; a longer one is not kept.
    if (k.length >= static_cast<std::uint32_t>(wordform_width)) return;
    unit slots = 0;
    while (slots < tag_slots && t->tags[slots][0] != 0) ++slots;
    // The tagger fills slots from the first one on; anything else is not kept.
    for (int i = slots; i < tag_slots; ++i)
        if (t->tags[i][0] != 0) return;
    const std::uint32_t record = static_cast<std::uint32_t>(pool_.size());
    try {
        if (2 * (forms_ + 1) > table_.size()) {
            std::size_t capacity = table_.empty() ? 1024 : 2 * table_.size();
            std::vector<place> grown(capacity, place{0, 0});
            const std::size_t mask = capacity - 1;
            for (const place& p : table_) {
                if (p.record == 0) continue;
                std::size_t i = p.hash & mask;
                while (grown[i].record != 0) i = (i + 1) & mask;
                grown[i] = p;
            }
            table_.swap(grown);
        }
        unit header[header_units] = {static_cast<unit>(k.length), slots, static_cast<unit>(code_set ? 1 : 0)};
        std::memcpy(header + 3, t->user_code, sizeof t->user_code);
        pool_.insert(pool_.end(), header, header + header_units);
        pool_.insert(pool_.end(), t->wordform, t->wordform + k.length);
        pool_.insert(pool_.end(), &t->tags[0][0], &t->tags[0][0] + slots * tag_width);
        pool_.insert(pool_.end(), t->probs, t->probs + slots);
    } catch (const std::bad_alloc&) {
        pool_.resize(record);  // the form stays uncached: later tokens get the same result from the tagger
        return;
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t i = k.hash & mask;
    while (table_[i].record != 0) i = (i + 1) & mask;
    table_[i] = place{k.hash, record + 1};
    ++forms_;
}
