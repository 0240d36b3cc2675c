// rules/siftchain.h: kelsift's compact token chain and its passes.
//
// kelsift holds a whole token file while it runs its passes. A token chain
// (rules/tokenchain.h) spends a heap record of some 800 bytes on every token;
// this chain keeps three numbers per token instead: the word form, user code
// and tag list, each interned in a pool of distinct values, and where the
// token's line lies in the source file, which is read again when the chain
// is written. A tag list is all 25 slots with their probabilities, so two
// tokens share one exactly when nothing a rule or the writer can see tells
// them apart. The passes then judge a condition once per distinct word form
// or tag list and an action once per rule and tag list, and give the same
// tags, probabilities and rule marks as appy_rules_text on a token chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "corpus/token.h"
#include "platform/block.h"
#include "rules/apply.h"
#include "rules/rule.h"

namespace rules_detail {

// Smaller room, below a megabyte, from one block of huge pages that all
// such room shares, or null when that block has none left: the tables and
// memos that grow while a file is read and its passes run then fill with a
// few page faults instead of one for every page.
void* shared_room(std::size_t bytes);
// Gives back room from shared_room; false for room that did not come from it.
bool release_shared_room(void* p, std::size_t bytes) noexcept;

// Takes the room of a vector of a megabyte or more as a block of whole huge
// pages (platform/block.h), and smaller room from shared_room (the heap when
// that has none): a column of a million tokens then fills with a handful of
// page faults instead of thousands, and a table that doubles gets room that
// is already aligned.
template <class T>
struct block_allocator {
    using value_type = T;
    static constexpr std::size_t from_bytes = std::size_t{1} << 20;
    block_allocator() = default;
    template <class U>
    block_allocator(const block_allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < from_bytes) {
            if (void* room = shared_room(n * sizeof(T))) return static_cast<T*>(room);
            return std::allocator<T>{}.allocate(n);
        }
        void* block = allocate_block(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < from_bytes) {
            if (!release_shared_room(p, n * sizeof(T))) std::allocator<T>{}.deallocate(p, n);
        } else {
            free_block(p);
        }
    }
    friend bool operator==(const block_allocator&, const block_allocator&) noexcept { return true; }
};

// A vector whose large room comes in huge pages.
template <class T>
using large_vector = std::vector<T, block_allocator<T>>;

// Distinct unit strings, each given a number in the order first seen.
class unit_pool {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    // The hash of the first n units of s, which intern and find take; the
    // place where they will look is fetched into the cache meanwhile, so
    // that the caller's work until then hides the wait.
    std::uint32_t prepare(const unit* s, std::size_t n) const;
    // After prepare gave `hash` for a string of n units: fetches the string
    // held where intern will look first into the cache.
    void prefetch_held(std::uint32_t hash, std::size_t n) const;
    // The number of the first n units of s (which hold no terminator).
    std::uint32_t intern(const unit* s, std::size_t n) { return intern(s, n, hash_of(s, n)); }
    // The same, of hash `hash` from prepare.
    std::uint32_t intern(const unit* s, std::size_t n, std::uint32_t hash);
    // The number of the first n units of s when the pool holds them, else none.
    std::uint32_t find(const unit* s, std::size_t n) const;
    // The number of a new copy of the first n units of s, which intern does
    // not find: for a field whose values repeat only in runs.
    std::uint32_t append(const unit* s, std::size_t n);
    // The string of number id, with its terminator; valid until the next intern.
    const unit* at(std::uint32_t id) const { return units_.data() + offsets_[id]; }
    // The units of string number id before its terminator.
    [[gnu::always_inline]] std::size_t length(std::uint32_t id) const {
        unit n = units_[offsets_[id] - id_units];
        return n != long_string ? n : long_length(id);
    }
    std::size_t size() const { return offsets_.size(); }
    // Fetches where string number id starts into the cache, for an at(id)
    // some steps later.
    void prefetch_start(std::uint32_t id) const { __builtin_prefetch(offsets_.data() + id); }
    // Fetches the units of string number id into the cache.
    void prefetch_units(std::uint32_t id) const { __builtin_prefetch(at(id)); }
    // Makes room for n strings of `units` units in all, where memory allows:
    // the pool then fills without moving.
    void reserve(std::size_t n, std::size_t units);

private:
    // Each string's units are preceded by its length (long_string for a
    // longer one) and its number, in this many units, so that a look at a
    // table entry and at the units it names decides.
    static constexpr std::size_t id_units = 3;
    static constexpr unit long_string = 0xFFFF;
    std::size_t long_length(std::uint32_t id) const;
    // By hash: the string's key (entry_key) in the high half and where its
    // units start in the low half; 0 for a free place.
    using place = std::uint64_t;
    large_vector<unit> units_;
    large_vector<std::uint32_t> offsets_;
    large_vector<place> table_;
    // Once the table is large: a copy of the place of the string last met
    // at each place of a small table found by the hash, so that the strings
    // met often are found without a look at the large table, which stays
    // out of the cache.
    large_vector<place> recent_;
    static std::uint32_t hash_of(const unit* s, std::size_t n);
    void grow();
    // True when table place p holds the n units at s, whose key (entry_key) is key.
    bool holds(place p, std::uint32_t key, const unit* s, std::size_t n) const;
    // The number of the string at table place p.
    std::uint32_t number_at(place p) const;
    // The index in table_ of s, or of the free place where it would go.
    std::size_t place_of(const unit* s, std::size_t n, std::uint32_t hash) const;
};

// The numbers of one field of every token: two bytes each while all of them
// fit, four from the first that does not on.
class id_column {
public:
    std::size_t size() const { return wide_ ? wides_.size() : narrows_.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t i) const { return wide_ ? wides_[i] : narrows_[i]; }
    std::uint32_t back() const { return (*this)[size() - 1]; }
    void set(std::size_t i, std::uint32_t v) {
        if (v > 0xFFFF && !wide_) widen();
        if (wide_)
            wides_[i] = v;
        else
            narrows_[i] = static_cast<std::uint16_t>(v);
    }
    void push_back(std::uint32_t v) {
        if (!wide_ && v <= 0xFFFF)
            narrows_.push_back(static_cast<std::uint16_t>(v));
        else
            push_wide(v);
    }
    // Appends the n numbers at v.
    void append(const std::uint32_t* v, std::size_t n);
    // Makes room for n numbers, where memory allows.
    void reserve(std::size_t n);
    bool same(const id_column& o) const;
    // Fetches number i into the cache.
    void prefetch(std::size_t i) const {
        if (wide_)
            __builtin_prefetch(wides_.data() + i);
        else
            __builtin_prefetch(narrows_.data() + i);
    }

private:
    bool wide_ = false;
    large_vector<std::uint16_t> narrows_;
    large_vector<std::uint32_t> wides_;
    void widen();
    void push_wide(std::uint32_t v);
};

// A file open for reading at offsets (platform/readat.h), closed with its
// owner; fd -1: none.
struct read_at_file {
    int fd = -1;
    read_at_file() = default;
    read_at_file(read_at_file&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    read_at_file& operator=(read_at_file&& o) noexcept {
        if (this != &o) {
            close();
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~read_at_file() { close(); }
    void close() noexcept;
};

}  // namespace rules_detail

struct sift_chain {
    // One entry per token, in file order.
    rules_detail::large_vector<std::uint32_t> wordform;  // never changed by a pass
    rules_detail::id_column user_code, tags;       // what the passes change
    // Per token: the units of its line in the source file (a plain line
    // read in place), or `held` for a token whose record the chain holds;
    // with `touched` set once a rule has set the token's tags or user code.
    // A plain line that no rule touched is written again as its very bytes,
    // and a touched one as its bytes through the TAB and a new tail.
    static constexpr std::uint16_t units_mask = 0x3FF, held = 0x4000, touched = 0x8000;
    rules_detail::large_vector<std::uint16_t> lines;
    static unsigned line_units(std::uint16_t l) { return l & units_mask; }
    // A plain line begins where the plain line before it ended, but for the
    // tokens jump_at (ascending: the first plain line, and those after
    // comment lines or held tokens), whose lines begin at byte jump_to.
    rules_detail::large_vector<std::uint32_t> jump_at;
    rules_detail::large_vector<std::uint64_t> jump_to;
    // The held tokens: their places in the chain (ascending) and the numbers
    // of their sentence and word numbers in the pools.
    rules_detail::large_vector<std::uint32_t> held_at, held_sentence, held_word_no;
    // One pool per field, so that the few distinct word numbers and user
    // codes are found in small tables.
    rules_detail::unit_pool sentences;     // sentence numbers of held tokens
    rules_detail::unit_pool word_numbers;  // word numbers of held tokens
    rules_detail::unit_pool codes;         // user codes and rule marks
    rules_detail::unit_pool words;     // word forms
    rules_detail::unit_pool tag_lists; // tag lists, encoded
    rules_detail::large_vector<std::uint8_t> null_list;  // per tag list: first slot exactly "NULL"
    // The source file of the lines read in place, open for reading at
    // offsets, and its size when it was read.
    rules_detail::read_at_file source;
    std::uint64_t source_bytes = 0;

    std::size_t size() const { return tags.size(); }
    // Makes room for n tokens in a file of `units` units, where memory allows.
    void reserve(std::size_t n, std::size_t units);
    // Appends a token whose record the chain holds.
    void push(const token& t);
    // Appends n plain lines of the source file, of l units each, with word
    // form, user code and tag list numbers forms, codes and lists (the caller
    // notes their jumps).
    void push_lines(unsigned n, const std::uint16_t* l, const std::uint32_t* forms, const std::uint32_t* codes,
                    const std::uint32_t* lists);
    // Fills the fields of t that the writer writes from token i (the slots
    // after its tag list are left as they were, except the first); a line
    // in the source file is read again for it, found from the jump before
    // it (a look for tests, which walks the lines since). False when that
    // read fails.
    bool fill(std::size_t i, token& t) const;
    // The number of the tag list of t's 25 slots; its tags into t.
    std::uint32_t intern_tags(const token& t);
    // The encoding of t's tag list, as tag_lists holds it, into code (room
    // for tag_slots * tag_width units); gives its length.
    static std::size_t encode_tags(const token& t, unit* code);
    void unpack_tags(std::uint32_t list, token& t) const;
};

// Reads every token/tag line of the named token file into c, with the same
// failures, messages and stream handling as load_tokenlinks; false when no
// token line was read.
bool load_sift_chain(const char* name, sift_chain& c);
// Writes the chain as save_tokenlinks writes a token chain: 0, or 1 after a
// failure (its message printed, all streams closed).
int save_sift_chain(const sift_chain& c, const char* name);
// Runs `passes` passes of the list over the chain with the mark unit `mark`:
// the same result as calling appy_rules_text that many times on a token chain
// of the same tokens. A pass depends only on the tags, probabilities and user
// codes it starts from, so the passes stop once they come back to a state met
// before (one pass that changes nothing, or a cycle of passes), and any count
// ends at once. Takes rules whose conditions are among the 18 tests (as
// load_rulelist makes them); a condition outside them never holds.
void run_sift_passes(const rule* list, sift_chain& c, int passes, apply_mode mode, char mark);
