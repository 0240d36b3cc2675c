// corpus/derive.cpp: gathering word types from listed token files, and their entries.
//
// The word types gathered are reached through a hash table, so a derivation
// takes time in proportion to the number of tokens; the result is that of
// looking every word form up from the head of a list of entries.
#include "corpus/derive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/block.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/charclass.h"
#include "text/messages.h"
#include "text/textline.h"

namespace {

// A block from allocate_block; exhausted memory is the fatal stop after err_memory.
void* checked_block(std::size_t bytes) {
    void* b = allocate_block(bytes);
    if (b == nullptr) {
        err_memory();
        fatal_stop();
    }
    return b;
}

// A tag as a derivation keeps it: its units up to the terminator, zeros after,
// so that two tags compare whole.
struct tag_key {
    unit u[tag_width];
    bool operator==(const tag_key& o) const { return std::memcmp(u, o.u, sizeof u) == 0; }
};

tag_key key_of(const unit* tag) {
    tag_key k{};
    for (int i = 0; i < tag_width && tag[i] != 0; ++i) k.u[i] = tag[i];
    return k;
}

// One tag slot of a word type; an empty tag (u[0] == 0) marks an empty slot.
struct tag_slot {
    tag_key tag;
    std::uint32_t count;
};

// Word forms of fewer units than this are kept in their type's own record.
constexpr int inline_form = 16;

// A word type gathered, in one cache line: its first tag slot (most types
// have no other) and its word form, or where a long one lies.
struct alignas(64) word_type {
    std::uint8_t used;    // slots that have held a tag; later ones are empty
    std::uint8_t room;    // 1: the slot is `first`; more: slots from `extra` on
    std::uint8_t len;     // units of its word form
    std::uint32_t extra;  // in gathered_types::extra
    tag_slot first;
    union {
        unit units[inline_form];  // a short form and its terminator
        std::size_t at;           // a long one's first unit in gathered_types::long_forms
    } form;
};
static_assert(sizeof(word_type) == 64);
static_assert(wordform_width <= 256, "a word form's length fits word_type::len");

// Records appended one at a time into blocks of 2 MB that never move, so that
// appending copies nothing held; each block is marked for huge pages.
template <class T>
class record_blocks {
public:
    record_blocks() = default;
    record_blocks(const record_blocks&) = delete;
    record_blocks& operator=(const record_blocks&) = delete;
    ~record_blocks() {
        for (T* b : blocks_) free_block(b);
    }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return blocks_[i / per_block][i % per_block]; }
    const T& operator[](std::size_t i) const { return blocks_[i / per_block][i % per_block]; }
    // A new record, all zeros.
    T& append() { return (*this)[append_run(1)]; }
    // n new records (n at most a block's worth), all zeros, side by side in
    // one block, so that they may be reached from the first; its index. A run
    // that does not fit in the rest of the last block starts a new block.
    std::size_t append_run(std::size_t n) {
        if (size_ % per_block + n > per_block) size_ = blocks_.size() * per_block;
        if (size_ == blocks_.size() * per_block)
            blocks_.push_back(static_cast<T*>(checked_block(per_block * sizeof(T))));
        T* run = &blocks_.back()[size_ % per_block];
        for (std::size_t k = 0; k < n; ++k) ::new (&run[k]) T{};
        size_ += n;
        return size_ - n;
    }

private:
    static constexpr std::size_t per_block = (std::size_t{2} << 20) / sizeof(T);
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace

// The word types in order of first occurrence, each held compactly until the
// end: a token touches a small record or two instead of a lexicon entry, and
// entries are made only for the types that reach the threshold.
struct gathered_types {
    const char* kind;  // "lexicon" or "suffixlist", for the progress lines
    int progress;
    int additions = 0;
    record_blocks<word_type> types;
    record_blocks<tag_slot> extra;  // the slots of the types with room for more than one
    std::vector<unit> long_forms;  // forms of inline_form units or more, terminators kept
    // Open addressing over the types, at most half full: the hash of a word
    // form beside its type number plus 1, 0 marking a free place.
    struct place {
        std::uint32_t hash;
        std::uint32_t type;
    };
    place* table = nullptr;
    std::size_t table_size = 0;

    gathered_types(const char* k, int p) : kind(k), progress(p) { grow_table(); }
    gathered_types(const gathered_types&) = delete;
    gathered_types& operator=(const gathered_types&) = delete;
    ~gathered_types() { free_block(table); }

    void note(const char* what) {
        if (progress) std::printf("Addition to %s no.: %d - %s\n", kind, ++additions, what);
    }

    void grow_table() {
        // The first table fills the 2 MB that its block takes in any case.
        const std::size_t size = table_size == 0 ? (std::size_t{2} << 20) / sizeof(place) : 2 * table_size;
        auto* grown = static_cast<place*>(checked_block(size * sizeof(place)));
        std::memset(grown, 0, size * sizeof(place));
        for (std::size_t k = 0; k < table_size; ++k) {
            if (table[k].type == 0) continue;
            std::size_t i = table[k].hash & (size - 1);
            while (grown[i].type != 0) i = (i + 1) & (size - 1);
            grown[i] = table[k];
        }
        free_block(table);
        table = grown;
        table_size = size;
    }

    tag_slot* slots_of(word_type& w) { return w.room == 1 ? &w.first : &extra[w.extra]; }
    const tag_slot* slots_of(const word_type& w) const { return w.room == 1 ? &w.first : &extra[w.extra]; }
    const unit* form_of(const word_type& w) const {
        return w.len < inline_form ? w.form.units : &long_forms[w.form.at];
    }

    // Moves the type's slots to the end of `extra` with room for at least
    // `need` (at most 25), twice what it had where that is more.
    void make_room(word_type& w, int need) {
        const int room = std::max(need, std::min(2 * w.room, tag_slots));
        const std::size_t at = extra.append_run(static_cast<std::size_t>(room));
        std::copy_n(slots_of(w), w.used, &extra[at]);
        w.extra = static_cast<std::uint32_t>(at);
        w.room = static_cast<std::uint8_t>(room);
    }

    // Where the search for a word form of hash h starts, to be fetched ahead.
    // (The caller prefetches: the compiler drops a call whose only effect is
    // a prefetch.)
    const place* place_of(std::uint32_t h) const { return &table[h & (table_size - 1)]; }
    // The type of hash h when it lies in one of the first two places searched
    // for it (as nearly all do in a table at most half full), else null.
    const word_type* type_of(std::uint32_t h) const {
        const std::size_t mask = table_size - 1;
        const place& p = table[h & mask];
        const place& q = table[(h + 1) & mask];
        const std::uint32_t type = p.hash == h ? p.type : q.hash == h ? q.type : 0;
        return type != 0 ? &types[type - 1] : nullptr;
    }
    // The slots outside the type of hash h, when type_of finds it and it has such slots, else null.
    const tag_slot* extra_of(std::uint32_t h) const {
        const word_type* w = type_of(h);
        return w != nullptr && w->room > 1 ? &extra[w->extra] : nullptr;
    }

    // One token, its word form (hash h, len units) already in the form to be gathered.
    void take(const token* t, std::uint32_t h, std::size_t len) {
        const unit* form = t->wordform;
        const std::size_t mask = table_size - 1;
        std::size_t i = h & mask;
        for (; table[i].type != 0; i = (i + 1) & mask) {
            if (table[i].hash != h) continue;
            word_type& w = types[table[i].type - 1];
            if (w.len == len && std::memcmp(form_of(w), form, len * sizeof(unit)) == 0) {
                add_tags(w, t);
                return;
            }
        }
        // A new type keeps the token's 25 slots as they are, gaps included.
        word_type& w = types.append();
        w.len = static_cast<std::uint8_t>(len);
        if (len < inline_form) {
            std::copy_n(form, len, w.form.units);
        } else {
            w.form.at = long_forms.size();
            long_forms.insert(long_forms.end(), form, form + len + 1);
        }
        for (int s = 0; s < tag_slots; ++s)
            if (t->tags[s][0] != 0) w.used = static_cast<std::uint8_t>(s + 1);
        w.room = 1;
        if (w.used > 1) make_room(w, w.used);
        tag_slot* slots = slots_of(w);
        for (int s = 0; s < w.used; ++s) slots[s] = tag_slot{key_of(t->tags[s]), t->tags[s][0] != 0 ? 1u : 0u};
        if (types.size() > 1) note("new word type");
        table[i] = place{h, static_cast<std::uint32_t>(types.size())};
        if (2 * types.size() > table_size) grow_table();
    }

    // The token's tags, up to its first empty slot, join those of the type:
    // each one raises the count of the first slot that holds it, or fills the
    // first empty slot before any that does; with neither it is dropped.
    void add_tags(word_type& w, const token* t) {
        for (int i = 0; i < tag_slots && t->tags[i][0] != 0; ++i) {
            const tag_key k = key_of(t->tags[i]);
            tag_slot* slots = slots_of(w);
            int j = 0;
            for (; j < w.used; ++j) {
                tag_slot& s = slots[j];
                if (s.tag.u[0] == 0) {
                    s = tag_slot{k, 1};
                    note("new tag on old word");
                    break;
                }
                if (s.tag == k) {
                    ++s.count;
                    break;
                }
            }
            if (j < w.used || j == tag_slots) continue;
            if (w.used == w.room) make_room(w, w.used + 1);
            slots_of(w)[w.used++] = tag_slot{k, 1};
            note("new tag on old word");
        }
    }

    // The first type from k on whose counts, up to its first empty slot,
    // total at least the threshold; types.size() when there is none.
    std::size_t next_kept(std::size_t k, std::uint32_t threshold) const {
        for (; k < types.size(); ++k) {
            int ntags = 0;
            if (total_of(types[k], ntags) >= threshold) break;
        }
        return k;
    }

    // The type's tags up to its first empty slot, and the total of their counts.
    std::uint64_t total_of(const word_type& w, int& ntags) const {
        const tag_slot* s = slots_of(w);
        std::uint64_t sum = 0;
        for (ntags = 0; ntags < w.used && s[ntags].tag.u[0] != 0;) sum += s[ntags++].count;
        return sum;
    }

    // Puts the type's word form and slots into e, each count of the tags
    // before the first empty slot turned into count * 100 / total (truncated,
    // 100 becoming 99), and empties the slot after them, so that a record
    // filled before for another type holds this one's entry.
    void fill(const word_type& w, lexicon_entry* e) const {
        const tag_slot* s = slots_of(w);
        int ntags = 0;
        const std::uint64_t sum = total_of(w, ntags);
        std::copy_n(form_of(w), w.len, e->wordform);
        e->wordform[w.len] = 0;
        for (int j = 0; j < w.used; ++j) {
            std::memcpy(e->tags[j], s[j].tag.u, sizeof s[j].tag.u);
            std::uint64_t count = s[j].count;
            if (j < ntags) {
                count = count * 100 / sum;
                if (count >= 100) count = 99;
            }
            e->counts[j] = static_cast<std::uint32_t>(count);
        }
        if (w.used < tag_slots) e->tags[w.used][0] = 0;
    }
};

derivation::derivation(std::unique_ptr<gathered_types> types, std::uint32_t threshold)
    : types_(std::move(types)), threshold_(threshold) {}
derivation::derivation(derivation&&) noexcept = default;
derivation& derivation::operator=(derivation&&) noexcept = default;
derivation::~derivation() = default;

bool derivation::empty() const { return !types_ || types_->next_kept(0, threshold_) == types_->types.size(); }

lexicon_entry* derivation::entries() const {
    if (!types_) return nullptr;
    // The entries are many and each one is new memory: huge pages spare
    // most of the faults and TLB misses of reaching them.
    heap_growth_advice heap{std::size_t{64} << 20};
    lexicon_entry* head = nullptr;
    lexicon_entry** link = &head;
    for (std::size_t k = 0; (k = types_->next_kept(k, threshold_)) < types_->types.size(); ++k) {
        lexicon_entry* e = new_entry();
        heap.note();
        types_->fill(types_->types[k], e);
        *link = e;
        link = &e->next;
    }
    number_lexicon(head);
    return head;
}

int derivation::save(const char* name, int probabilities) const {
    struct {
        lexicon_entry e{};
        std::size_t k = 0;
        unsigned long position = 0;
    } at;  // the record refilled for every entry, and the next type to look at
    return save_entries(
        [this, &at]() -> const lexicon_entry* {
            if (!types_ || (at.k = types_->next_kept(at.k, threshold_)) == types_->types.size()) return nullptr;
            types_->fill(types_->types[at.k++], &at.e);
            number_entry(&at.e, ++at.position);
            return &at.e;
        },
        name, probabilities);
}

namespace {

// Both derivations; suffix_len < 0 derives a lexicon.
// Exhausted memory is the fatal stop after err_memory.
derivation derive(const char* listfile, std::uint32_t threshold, long suffix_len, int progress,
                  std::vector<std::string>* listed) try {
    stream list = open_stream(listfile, "r");
    if (!list) {
        err_opening(listfile);
        close_all_streams();
        return derivation{nullptr, threshold};
    }
    auto types = std::make_unique<gathered_types>(suffix_len < 0 ? "lexicon" : "suffixlist", progress);
    gathered_types& g = *types;
    bool list_open = true;
    char name[listfile_piece];
    // Tokens pass through a ring: a token's place in the table is fetched as
    // it is read, its type `lag` tokens later, the type's other slots `lag`
    // tokens after that, and it is taken `lag` tokens later again, so that the
    // cache misses of reaching them overlap with the reading of the tokens
    // between; the tokens are taken in order, as they would be one by one.
    // With progress lines each token is taken as soon as it is read, so that a
    // fatal stop in the reader finds the lines of all the tokens before it
    // printed.
    constexpr std::size_t ring_size = 32;  // a power of two above 3 * lag
    const std::size_t lag = progress ? 0 : 6;
    token ring[ring_size];
    std::uint32_t hash[ring_size];
    std::size_t len[ring_size];
    auto at = [](std::size_t i) { return i & (ring_size - 1); };
    auto take = [&](std::size_t i) { g.take(&ring[at(i)], hash[at(i)], len[at(i)]); };
    while (read_text_line(name, listfile_piece, list)) {
        std::printf("Processing file %s\n", name);
        if (listed != nullptr) listed->emplace_back(name);
        stream in = open_stream(name, "rb");
        if (!in) {
            err_opening(name);
            std::puts("This file has been skipped");
            continue;
        }
        if (!is_unicode_file(in)) {
            err_not_unicode(name);
            std::puts("This file has been skipped");
            close_stream(in);
            continue;
        }
        std::size_t n = 0;  // tokens of the file in the ring so far
        while (read_token(&ring[at(n)], in)) {
            token* t = &ring[at(n)];
            if (token_is_null(t)) continue;
            unit* form = t->wordform;
            ustrlower(form);
            std::uint32_t h = ustrhash_basis;
            std::size_t units = 0;
            if (suffix_len < 0) {
                for (; form[units] != 0; ++units) h = ustrhash_step(h, form[units]);
            } else {
                // "#" and the last suffix_len units, in place; shorter forms are passed over.
                units = ustrlen(form);
                if (units <= static_cast<unsigned long>(suffix_len)) continue;
                const std::size_t k = static_cast<std::size_t>(suffix_len);
                std::memmove(form + 1, form + (units - k), k * sizeof(unit));
                form[0] = '#';
                form[k + 1] = 0;
                units = k + 1;
                h = ustrhash(form);
            }
            hash[at(n)] = h;
            len[at(n)] = units;
            __builtin_prefetch(g.place_of(hash[at(n)]));
            ++n;
            if (n > lag)
                if (const word_type* w = g.type_of(hash[at(n - 1 - lag)])) __builtin_prefetch(w);
            if (n > 2 * lag)
                if (const tag_slot* e = g.extra_of(hash[at(n - 1 - 2 * lag)])) __builtin_prefetch(e);
            if (n > 3 * lag) take(n - 1 - 3 * lag);
        }
        for (std::size_t i = n > 3 * lag ? n - 3 * lag : 0; i < n; ++i) take(i);
        if (close_stream(in) != 0) {
            err_closing(name);
            close_all_streams();
            list_open = false;
            break;
        }
    }
    // A failed read of the listfile ends the list early: reported, and the
    // work goes on with what has been gathered, as after a failed close.
    if (list_open && stream_read_failed(list)) err_reading(listfile);
    if (list_open && close_stream(list) != 0) {
        err_closing(listfile);
        close_all_streams();
    }
    return derivation{std::move(types), threshold};
} catch (const std::bad_alloc&) {
    err_memory();
    fatal_stop();
}

}  // namespace

derivation gather_lexicon(const char* listfile, std::uint32_t threshold, int progress,
                          std::vector<std::string>* listed) {
    return derive(listfile, threshold, -1, progress, listed);
}

derivation gather_suffixlist(const char* listfile, std::uint32_t threshold, unsigned n, int progress,
                             std::vector<std::string>* listed) {
    return derive(listfile, threshold, static_cast<long>(n), progress, listed);
}

lexicon_entry* derive_lexicon(const char* listfile, std::uint32_t threshold, int progress,
                              std::vector<std::string>* listed) {
    return gather_lexicon(listfile, threshold, progress, listed).entries();
}

lexicon_entry* derive_suffixlist(const char* listfile, std::uint32_t threshold, unsigned n, int progress,
                                 std::vector<std::string>* listed) {
    return gather_suffixlist(listfile, threshold, n, progress, listed).entries();
}
