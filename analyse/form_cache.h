// analyse/form_cache.h: the tagging results of word forms met before.
//
// kelparse and kelfind tag an untagged token from its word form alone: what
// a tagger does to a token whose 25 tag slots are all empty depends on
// nothing else. The cache keeps, for each word form tagged so far, what the
// tagger left in the token (the filled slots with their probabilities, and
// the user code when the tagger set one), so that the next token of the same
// form gets the same slots without the look-ups. A token with any slot
// filled is tagged afresh and never cached. The cache stops taking new forms
// after max_forms forms or max_units units held, so its memory stays bounded
// on any corpus.
#pragma once

#include <cstdint>

#include "corpus/token.h"
#include "platform/block.h"

class form_cache {
public:
    static constexpr std::uint32_t max_forms = 1u << 20;
    static constexpr std::uint32_t max_units = 1u << 24;  // word forms and tags held (32 MB)
    form_cache() = default;
    form_cache(const form_cache&) = delete;
    form_cache& operator=(const form_cache&) = delete;

    // Tags t with the result held for its word form, or else with
    // tagger(t) and keeps the result. tagger gives true when it set the user
    // code. A token with any tag slot filled goes to the tagger uncached.
    template <class Tagger>
    void tag(token* t, Tagger&& tagger) {
        if (!all_slots_empty(t)) {
            tagger(t);
            return;
        }
        key k = key_of(t->wordform);
        if (const unit* r = find(t->wordform, k)) return apply(r, t);
        bool code_set = tagger(t);
        add(t, k, code_set);
    }

private:
    struct key {
        std::uint32_t hash;
        std::uint32_t length;
    };
    // A place of the table: the hash of a form and where its record starts
    // in pool_ (plus one; 0 marks a free place), so that a probe reads the
    // pool only for a likely match.
    struct place {
        std::uint32_t hash;
        std::uint32_t record;
    };
    // A record in pool_, all in units and in one stretch, so that a hit reads
    // one place of memory: the form's length, the number of filled slots,
    // 1 when the user code was set, the user code, the form, the slots
    // (tag_width units each), then one unit per slot for its probability.
    static constexpr std::uint32_t header_units = 3 + user_code_width;

    static bool all_slots_empty(const token* t);
    static key key_of(const unit* wordform);
    const unit* find(const unit* wordform, key k) const;
    static void apply(const unit* record, token* t);
    void add(const token* t, key k, bool code_set);

    // A block from allocate_block, marked for huge pages: a probe of a big
    // table on small pages would often miss the TLB as well as the cache.
    struct block {
        void* data = nullptr;
        block() = default;
        block(const block&) = delete;
        block& operator=(const block&) = delete;
        ~block() { free_block(data); }
    };

    // Gives false when memory ran out.
    bool grow_table();

    block table_block_;
    place* table_ = nullptr;          // open addressing, at most half full
    std::size_t table_size_ = 0;      // places, a power of two
    block pool_block_;
    unit* pool_ = nullptr;            // room for max_units and one more record
    std::size_t pool_used_ = 0;
    std::uint32_t forms_ = 0;
};
