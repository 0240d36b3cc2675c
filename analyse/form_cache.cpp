// analyse/form_cache.cpp: the cache of tagging results by word form.
#include "analyse/form_cache.h"

#include <algorithm>
#include <cstring>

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
    if (table_ == nullptr) return nullptr;
    const std::size_t mask = table_size_ - 1;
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

bool form_cache::grow_table() {
    const std::size_t size = table_ == nullptr ? 1024 : 2 * table_size_;
    void* data = allocate_block(size * sizeof(place));
    if (data == nullptr) return false;
    place* grown = static_cast<place*>(data);
    std::fill(grown, grown + size, place{0, 0});
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < table_size_; ++k) {
        if (table_[k].record == 0) continue;
        std::size_t i = table_[k].hash & mask;
        while (grown[i].record != 0) i = (i + 1) & mask;
        grown[i] = table_[k];
    }
    free_block(table_block_.data);
    table_block_.data = data;
    table_ = grown;
    table_size_ = size;
    return true;
}

void form_cache::add(const token* t, key k, bool code_set) {
    // A record holds at most the header, 99 units of form and 25 slots.
    constexpr std::size_t record_room = header_units + wordform_width + tag_slots * (tag_width + 1);
    if (forms_ >= max_forms || pool_used_ >= max_units) return;
    // A word form in the token field ends within it; a longer one is not kept.
    if (k.length >= static_cast<std::uint32_t>(wordform_width)) return;
    unit slots = 0;
    while (slots < tag_slots && t->tags[slots][0] != 0) ++slots;
    // The tagger fills slots from the first one on; anything else is not kept.
    for (int i = slots; i < tag_slots; ++i)
        if (t->tags[i][0] != 0) return;
    if (pool_ == nullptr) {
        // Only touched pages take memory: the pool fills from its start.
        pool_block_.data = allocate_block((max_units + record_room) * sizeof(unit));
        pool_ = static_cast<unit*>(pool_block_.data);
        if (pool_ == nullptr) return;  // the form stays uncached: later tokens get the same result from the tagger
    }
    if (2 * (forms_ + 1) > table_size_ && !grow_table()) return;
    const std::size_t record = pool_used_;
    unit* r = pool_ + record;
    r[0] = static_cast<unit>(k.length);
    r[1] = slots;
    r[2] = code_set ? 1 : 0;
    std::memcpy(r + 3, t->user_code, sizeof t->user_code);
    r += header_units;
    std::memcpy(r, t->wordform, k.length * sizeof(unit));
    r += k.length;
    std::memcpy(r, t->tags, slots * sizeof t->tags[0]);
    r += slots * tag_width;
    for (unit i = 0; i < slots; ++i) r[i] = t->probs[i];
    pool_used_ = record + header_units + k.length + slots * (tag_width + 1);

    const std::size_t mask = table_size_ - 1;
    std::size_t i = k.hash & mask;
    while (table_[i].record != 0) i = (i + 1) & mask;
    table_[i] = place{k.hash, static_cast<std::uint32_t>(record + 1)};
    ++forms_;
}
