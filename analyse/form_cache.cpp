// analyse/form_cache.cpp: the cache of tagging results by word form.
#include "analyse/form_cache.h"

#include <algorithm>
#include <cstring>

std::uint32_t form_cache::ustrnlen(const unit* wordform) {
    std::uint32_t n = 0;
    while (n < wordform_width && wordform[n] != 0) ++n;
    return n;
}

bool form_cache::all_slots_empty(const token* t) {
    unit any = 0;  // without a branch per slot: nearly every token has none
    for (int i = 0; i < tag_slots; ++i) any |= t->tags[i][0];
    return any == 0;
}

form_cache::key form_cache::key_of(const unsigned char* form, std::uint32_t length) {
    // Eight bytes at a time: a form is a few units, and a hash step per unit
    // would make a chain of multiplications as long as the form.
    std::uint64_t h = length * 0x9E3779B97F4A7C15u;
    const std::size_t bytes = 2 * std::size_t{length};
    for (std::size_t i = 0; i < bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, form + i, 8);
        if (bytes - i < 8) w &= ~std::uint64_t{0} >> (8 * (8 - (bytes - i)));
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53u;
    return key{static_cast<std::uint32_t>(h >> 32), length};
}

const unit* form_cache::find(const unsigned char* form, key k) const {
    if (table_ == nullptr) return nullptr;
    const std::size_t mask = table_size_ - 1;
    for (std::size_t i = k.hash & mask; table_[i].record != 0; i = (i + 1) & mask) {
        if (table_[i].hash != k.hash) continue;
        const unit* r = &pool_[table_[i].record - 1];
        if (r[0] == k.length && std::memcmp(r + header_units, form, 2 * k.length) == 0) return r;
    }
    return nullptr;
}

void form_cache::apply(const unit* r, token* t) {
    const unit length = r[0], slots = r[1];
    const unit* tags = r + header_units + length + r[3];
    std::memcpy(t->tags, tags, slots * sizeof t->tags[0]);
    const unit* probs = tags + slots * tag_width;
    for (unit i = 0; i < slots; ++i) t->probs[i] = static_cast<std::uint8_t>(probs[i]);
    if (r[2] != 0) std::memcpy(t->user_code, r + 4, sizeof t->user_code);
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
    // A record holds at most the header, 99 units of form, a line's end and 25 slots.
    constexpr std::size_t record_room = header_units + wordform_width + token_line_max + tag_slots * (tag_width + 1);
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

    // The line's end, from the line of the token with empty numbers, which
    // begins with "s w ", the form and the TAB.
    token bare;
    std::memcpy(&bare, t, sizeof bare);
    bare.sentence_no[0] = 0;
    bare.word_no[0] = 0;
    unit line[token_line_max];
    const unsigned n = format_token_line(&bare, line);
    unsigned end_at = 4 + k.length;
    if (!code_set) {
        // Past the TAB, the user code (as many units as the line holds) and its blank.
        unsigned code = 0;
        while (code < user_code_width - 1 && t->user_code[code] != 0) ++code;
        end_at += 1 + code + 1;
    }

    const std::size_t record = pool_used_;
    unit* r = pool_ + record;
    r[0] = static_cast<unit>(k.length);
    r[1] = slots;
    r[2] = code_set ? 1 : 0;
    r[3] = static_cast<unit>(n - end_at);
    std::memcpy(r + 4, t->user_code, sizeof t->user_code);
    r += header_units;
    std::memcpy(r, t->wordform, k.length * sizeof(unit));
    r += k.length;
    std::memcpy(r, line + end_at, (n - end_at) * sizeof(unit));
    r += n - end_at;
    std::memcpy(r, t->tags, slots * sizeof t->tags[0]);
    r += slots * tag_width;
    for (unit i = 0; i < slots; ++i) r[i] = t->probs[i];
    pool_used_ = record + header_units + k.length + (n - end_at) + slots * (tag_width + 1);

    const std::size_t mask = table_size_ - 1;
    std::size_t i = k.hash & mask;
    while (table_[i].record != 0) i = (i + 1) & mask;
    table_[i] = place{k.hash, static_cast<std::uint32_t>(record + 1)};
    ++forms_;
}
