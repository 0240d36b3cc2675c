// corpus/derive.cpp: gathering word types from listed token files, and their entries.
//
// The word types gathered are reached through a hash table, so a derivation
// takes time in proportion to the number of tokens; the result is that of
// looking every word form up from the head of a list of entries.
#include "corpus/derive.h"

#include <algorithm>
#include <bit>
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
#include "text/vector_mask.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    static_assert(tag_width == 10);
    // Compared in three words with one test: which tag a token holds is
    // hard to foretell, and a test per word would be guessed wrong more often.
    bool operator==(const tag_key& o) const {
        std::uint64_t a[2], b[2];
        std::uint32_t c, d;
        std::memcpy(a, u, 16);
        std::memcpy(b, o.u, 16);
        std::memcpy(&c, u + 8, 4);
        std::memcpy(&d, o.u + 8, 4);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (c ^ d)) == 0;
    }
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
// have no other) and its word form, or where a long one lies. The types lie
// in the places of a hash table (see gathered_types); a place whose room is
// 0 holds none.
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

// A token as a derivation takes it: the word form to gather (lower-cased; for
// a suffixlist "#" and its suffix) and the token's tag slots up to the last
// one that holds a tag, gaps included.
struct gathered_token {
    std::uint32_t hash;  // the form's hash, see hash_form
    std::uint8_t len;    // units of the form
    std::uint8_t used;   // slots up to the last tagged one
    // The form, zeros after it up to a whole number of blocks of 8 units and
    // at least up to inline_form units, so that it compares and hashes whole.
    alignas(16) unit form[wordform_width + 8];
    tag_key tags[tag_slots];
};

// The blocks of 8 units that hold a form of len units and the zeros after
// it: at least two, so that nearly every form takes the same steps.
std::size_t form_blocks(std::size_t len) { return std::max<std::size_t>(2, (len + 7) / 8); }

// The hash of a form is built from one product per block of 8 units: the
// products do not wait on each other, so that the place to fetch ahead is
// known a few steps after the form.
std::uint64_t block_product(std::uint64_t w0, std::uint64_t w1) {
    return (w0 ^ 0x9E3779B97F4A7C15u) * (w1 ^ 0xC2B2AE3D27D4EB4Fu);
}
std::uint64_t add_block(std::uint64_t h, std::uint64_t product) { return std::rotl(h, 23) + product; }
std::uint32_t finish_hash(std::uint64_t h) {
    h ^= h >> 29;
    h *= 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>(h >> 32);
}

// The hash of a form of len units, from its length and its blocks (the
// units after it up to the end of its blocks are zeros).
std::uint32_t form_hash(const unit* form, std::size_t len) {
    std::uint64_t h = len;
    for (std::size_t i = 0, n = form_blocks(len); i < n; ++i) {
        std::uint64_t w[2];
        std::memcpy(w, form + 8 * i, sizeof w);
        h = add_block(h, block_product(w[0], w[1]));
    }
    return finish_hash(h);
}

// Sets the hash of g's form.
void hash_form(gathered_token& g) { g.hash = form_hash(g.form, g.len); }

// Sets g's form to `mark` (when not 0) and then the n units that get(i)
// gives, lower-cased by the case table, zeros after; and its hash.
template <class Get>
void set_form(gathered_token& g, unit mark, std::size_t n, Get get) {
    const std::size_t len = n + (mark != 0);
    std::memset(g.form, 0, 8 * form_blocks(len) * sizeof(unit));
    unit* f = g.form;
    if (mark != 0) *f++ = mark;
    for (std::size_t i = 0; i < n; ++i) f[i] = lower_unit(get(i));
    g.len = static_cast<std::uint8_t>(len);
    hash_form(g);
}

constexpr tag_key null_tag{{u'N', u'U', u'L', u'L'}};

// The tag slots of a record, up to its last tagged slot.
void set_tags(gathered_token& g, const token* t) {
    g.used = 0;
    for (int s = 0; s < tag_slots; ++s) {
        g.tags[s] = key_of(t->tags[s]);
        if (t->tags[s][0] != 0) g.used = static_cast<std::uint8_t>(s + 1);
    }
}

// Sets g's tag slots to the tags of a plain line from p, its first tag, on:
// one after another (such a line has no gap), each up to a blank, "/" or the
// CR. False, g's slots then unset, when the first tag is "NULL".
bool set_tags(gathered_token& g, const unsigned char* p, const unsigned char* limit) {
    int used = 0;
    unit c = unit_at(p);
#if defined(__SSE2__)
    // A tag and what follows it lie within 16 units (9 units, "/" and 3
    // digits, then a blank or the CR): where so many may be read, a tag is
    // found with two loads and its key made from them.
    const __m128i blank = _mm_set1_epi16(u' '), slash = _mm_set1_epi16(u'/'), cr = _mm_set1_epi16(u'\r');
    for (; c != u'\r' && limit - p >= 32; ++used) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i ea = _mm_or_si128(_mm_cmpeq_epi16(a, blank), _mm_cmpeq_epi16(a, cr));
        const __m128i eb = _mm_or_si128(_mm_cmpeq_epi16(b, blank), _mm_cmpeq_epi16(b, cr));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(ea) | _mm_movemask_epi8(eb) << 16);
        const unsigned stops = ends | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, slash)) |
                                                            _mm_movemask_epi8(_mm_cmpeq_epi16(b, slash)) << 16);
        const unsigned bytes = static_cast<unsigned>(__builtin_ctz(stops));  // 2 to 18: the tag's bytes
        // The key's first 8 units from the first load, its last two (the
        // ninth unit or 0, and 0) as one word: the key is then read back
        // whole from the stores that wrote it.
        const __m128i head = _mm_and_si128(
            a, first_bytes(std::min(bytes, 16u)));
        const unit tail[2] = {bytes == 18 ? unit_at(p + 16) : unit{0}, 0};
        if (used == 0 && tail[0] == 0 &&
            _mm_movemask_epi8(_mm_cmpeq_epi16(head, _mm_loadu_si128(reinterpret_cast<const __m128i*>(null_tag.u)))) ==
                0xFFFF)
            return false;
        tag_key& k = g.tags[used];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(k.u), head);
        std::memcpy(k.u + 8, tail, sizeof tail);
        p += __builtin_ctz(ends);  // the blank or CR after the tag and its probability
        c = unit_at(p);
        if (c == u' ') c = unit_at(p += 2);
    }
#endif
    for (; c != u'\r'; ++used) {
        tag_key& k = g.tags[used];
        k = tag_key{};
        for (int i = 0; c != u' ' && c != u'/' && c != u'\r'; c = unit_at(p += 2)) k.u[i++] = c;
        if (used == 0 && k == null_tag) return false;
        while (c != u' ' && c != u'\r') c = unit_at(p += 2);  // its probability
        if (c == u' ') c = unit_at(p += 2);
    }
    g.used = static_cast<std::uint8_t>(used);
    return true;
}

// set_tags of a line read in place, whose first tag and number of tags the
// reader found: a line of one tag (as most are) takes one load where the
// bytes after the tag may be read.
[[gnu::always_inline]] inline bool set_tags(gathered_token& g, const token_line& line, const unsigned char* limit) {
    const unsigned char* p = line.bytes + 2 * line.tags_at;
#if defined(__SSE2__)
    if (line.n_tags == 1 && limit - p >= 32) {
        const unsigned units = line.first_tag_units;  // 1 to 9
        const __m128i head =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first_bytes(std::min(2 * units, 16u)));
        const unit tail[2] = {units == 9 ? unit_at(p + 16) : unit{0}, 0};
        if (units == 4 &&
            _mm_movemask_epi8(_mm_cmpeq_epi16(head, _mm_loadu_si128(reinterpret_cast<const __m128i*>(null_tag.u)))) ==
                0xFFFF)
            return false;
        tag_key& k = g.tags[0];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(k.u), head);
        std::memcpy(k.u + 8, tail, sizeof tail);
        g.used = 1;
        return true;
    }
#endif
    return set_tags(g, p, limit);
}

#if defined(__SSE2__)
// The first four units of a vector as one word, as memcpy would give them.
std::uint64_t low_word(__m128i v) {
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
#else
    std::uint64_t w;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&w), v);
    return w;
#endif
}
#endif

// Sets g's form to `mark` (when not 0) and the n units of a line from src on,
// as set_form does. Where the vector unit allows and the bytes may be read,
// a block of 8 units is taken with one load and, when all of them are ASCII,
// lower-cased at once.
[[gnu::always_inline]] inline void set_form(gathered_token& g, unit mark, const unsigned char* src, std::size_t n,
                                              const unsigned char* limit) {
#if defined(__SSE2__)
    const std::size_t len = n + (mark != 0);
    const unsigned char* from = mark != 0 ? src - 2 : src;  // the mark takes the place of the unit before
    const std::size_t blocks = form_blocks(len);
    // Most forms fill at most the two blocks that every form takes: both
    // loaded, tested and lower-cased together.
    if (blocks == 2 && limit - from >= 32) {
        const unsigned bytes = static_cast<unsigned>(2 * len);
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        if (mark != 0) a = _mm_insert_epi16(a, mark, 0);
        a = _mm_and_si128(a, first_bytes(std::min(bytes, 16u)));
        b = _mm_and_si128(b, first_bytes(bytes > 16 ? bytes - 16 : 0));
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) ==
            0xFFFF) {
            const __m128i below_a = _mm_set1_epi16(u'A' - 1), above_z = _mm_set1_epi16(u'Z' + 1),
                          to_lower = _mm_set1_epi16(0x20);
            a = _mm_add_epi16(
                a, _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(a, below_a), _mm_cmplt_epi16(a, above_z)), to_lower));
            b = _mm_add_epi16(
                b, _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(b, below_a), _mm_cmplt_epi16(b, above_z)), to_lower));
            _mm_store_si128(reinterpret_cast<__m128i*>(g.form), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(g.form + 8), b);
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(g.form), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(g.form + 8), b);
            for (std::size_t k = 0; k < len; ++k) g.form[k] = lower_unit(g.form[k]);
            a = _mm_load_si128(reinterpret_cast<const __m128i*>(g.form));
            b = _mm_load_si128(reinterpret_cast<const __m128i*>(g.form + 8));
        }
        // hash_form of the two blocks, from the registers that hold them.
        const std::uint64_t h =
            add_block(add_block(len, block_product(low_word(a), low_word(_mm_unpackhi_epi64(a, a)))),
                      block_product(low_word(b), low_word(_mm_unpackhi_epi64(b, b))));
        g.len = static_cast<std::uint8_t>(len);
        g.hash = finish_hash(h);
        return;
    }
    if (limit - from >= static_cast<std::ptrdiff_t>(16 * blocks)) {
        const __m128i zero = _mm_setzero_si128();
        for (std::size_t j = 0; j < blocks; ++j) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * j));
            if (j == 0 && mark != 0) v = _mm_insert_epi16(v, mark, 0);
            // The bytes of the form in this block, 0 to 16.
            const long bytes = std::clamp(2 * (static_cast<long>(len) - 8 * static_cast<long>(j)), 0L, 16L);
            v = _mm_and_si128(v, first_bytes(bytes));
            unit* b = g.form + 8 * j;
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                  zero)) == 0xFFFF) {
                const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(u'A' - 1)),
                                                    _mm_cmplt_epi16(v, _mm_set1_epi16(u'Z' + 1)));
                _mm_store_si128(reinterpret_cast<__m128i*>(b),
                                _mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(0x20))));
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
                for (int k = 0; k < 8; ++k) b[k] = lower_unit(b[k]);
            }
        }
        g.len = static_cast<std::uint8_t>(len);
        hash_form(g);
        return;
    }
#else
    (void)limit;
#endif
    set_form(g, mark, n, [src](std::size_t i) { return unit_at(src + 2 * i); });
}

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
    // A power of two, so that finding a record takes a shift and a mask.
    static constexpr std::size_t per_block = std::bit_floor((std::size_t{2} << 20) / sizeof(T));
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace

// The word types, each held compactly until the end: a token touches a
// small record or two instead of a lexicon entry, and entries are made only
// for the types that reach the threshold.
struct gathered_types {
    const char* kind;  // "lexicon" or "suffixlist", for the progress lines
    int progress;
    int additions = 0;
    // Open addressing over the types themselves, at most half full: a token
    // finds its type in the place its form's hash points to or in one of the
    // next, so that reaching a type that is not in the cache costs one miss.
    word_type* table = nullptr;
    std::size_t table_size = 0;
    record_blocks<std::uint32_t> order;  // the places of the types, in order of first occurrence
    record_blocks<tag_slot> extra;  // the slots of the types with room for more than one
    std::vector<unit> long_forms;  // forms of inline_form units or more, terminators kept

    gathered_types(const char* k, int p) : kind(k), progress(p) { grow_table(); }
    gathered_types(const gathered_types&) = delete;
    gathered_types& operator=(const gathered_types&) = delete;
    ~gathered_types() { free_block(table); }

    void note(const char* what) {
        if (progress) std::printf("Addition to %s no.: %d - %s\n", kind, ++additions, what);
    }

    std::size_t size() const { return order.size(); }
    // The k-th type in order of first occurrence.
    const word_type& type(std::size_t k) const { return table[order[k]]; }

    // The hash of the type's word form, as set_form gives it for a token.
    std::uint32_t hash_of(const word_type& w) const {
        if (w.len < inline_form) return form_hash(w.form.units, w.len);
        alignas(16) unit form[wordform_width + 8]{};
        std::copy_n(form_of(w), w.len, form);
        return form_hash(form, w.len);
    }

    void grow_table() {
        // The first table holds some 64,000 types; its pages are mapped only
        // as they are reached, so a small derivation costs little of it.
        const std::size_t size = table_size == 0 ? (std::size_t{8} << 20) / sizeof(word_type) : 2 * table_size;
        auto* grown = static_cast<word_type*>(checked_block(size * sizeof(word_type)));
        clear_block(grown, size * sizeof(word_type));
        for (std::size_t k = 0; k < order.size(); ++k) {
            const word_type& w = table[order[k]];
            std::size_t i = hash_of(w) & (size - 1);
            while (grown[i].room != 0) i = (i + 1) & (size - 1);
            grown[i] = w;
            order[k] = static_cast<std::uint32_t>(i);
        }
        free_block(table);
        table = grown;
        table_size = size;
    }

    // (Both places are found first, so that the choice needs no guess.)
    tag_slot* slots_of(word_type& w) {
        tag_slot* far = extra.size() != 0 ? &extra[w.extra] : &w.first;
        return w.room == 1 ? &w.first : far;
    }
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

    // The place where the search for a word form of hash h starts, to be
    // fetched ahead. (The caller prefetches: the compiler drops a call whose
    // only effect is a prefetch.)
    const word_type* place_of(std::uint32_t h) const { return &table[h & (table_size - 1)]; }
    // The slots outside the type in the place where the search for a word
    // form of hash h starts (its type, as nearly always), or the first slots
    // outside any type when it has none; null while there are none. It is
    // chosen without a test on the place's own data, which would often be
    // guessed wrong.
    const tag_slot* extra_of(std::uint32_t h) const {
        return extra.size() != 0 ? &extra[place_of(h)->extra] : nullptr;
    }

    // One token: a new type, or its tags join those of the type of its form.
    // (Inline, with the rarer steps out of line: it is called for every token.)
    [[gnu::always_inline]] void take(const gathered_token& g) {
        const std::size_t mask = table_size - 1;
        std::size_t i = g.hash & mask;
        for (; table[i].room != 0; i = (i + 1) & mask) {
            word_type& w = table[i];
            if (w.len == g.len && (g.len < inline_form ? std::memcmp(w.form.units, g.form, sizeof w.form.units) == 0
                                                       : std::memcmp(form_of(w), g.form, g.len * sizeof(unit)) == 0)) {
                // Most tokens bring one tag, that their type holds alone or
                // in a slot before any empty one: its count goes up.
                if (g.used == 1) {
                    if (w.room == 1) {
                        if (w.used == 1 && w.first.tag == g.tags[0]) {
                            ++w.first.count;
                            return;
                        }
                    } else {
                        tag_slot* slots = &extra[w.extra];
                        for (int j = 0; j < w.used && slots[j].tag.u[0] != 0; ++j)
                            if (slots[j].tag == g.tags[0]) {
                                ++slots[j].count;
                                return;
                            }
                    }
                }
                add_tags(w, g);
                return;
            }
        }
        add_type(g, i);
    }

    // A new type in the free place i, of the token g: it keeps the token's
    // slots as they are, gaps included.
    [[gnu::noinline]] void add_type(const gathered_token& g, std::size_t i) {
        word_type& w = table[i];  // all zeros
        order.append() = static_cast<std::uint32_t>(i);
        w.len = g.len;
        if (g.len < inline_form) {
            std::copy_n(g.form, g.len, w.form.units);
        } else {
            w.form.at = long_forms.size();
            long_forms.insert(long_forms.end(), g.form, g.form + g.len + 1);
        }
        w.used = g.used;
        w.room = 1;
        if (w.used > 1) make_room(w, w.used);
        tag_slot* slots = slots_of(w);
        for (int s = 0; s < w.used; ++s) slots[s] = tag_slot{g.tags[s], g.tags[s].u[0] != 0 ? 1u : 0u};
        if (order.size() > 1) note("new word type");
        if (2 * order.size() > table_size) grow_table();
    }

    // The token's tags, up to its first empty slot, join those of the type:
    // each one raises the count of the first slot that holds it, or fills the
    // first empty slot before any that does; with neither it is dropped.
    [[gnu::noinline]] void add_tags(word_type& w, const gathered_token& g) {
        tag_slot* slots = slots_of(w);  // where they lie until make_room moves them
        for (int i = 0; i < g.used && g.tags[i].u[0] != 0; ++i) {
            const tag_key& k = g.tags[i];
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
            if (w.used == w.room) {
                make_room(w, w.used + 1);
                slots = slots_of(w);
            }
            slots[w.used++] = tag_slot{k, 1};
            note("new tag on old word");
        }
    }

    // The first type from k on whose counts, up to its first empty slot,
    // total at least the threshold; size() when there is none.
    std::size_t next_kept(std::size_t k, std::uint32_t threshold) const {
        for (; k < size(); ++k) {
            int ntags = 0;
            if (total_of(type(k), ntags) >= threshold) break;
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

bool derivation::empty() const { return !types_ || types_->next_kept(0, threshold_) == types_->size(); }

lexicon_entry* derivation::entries() const {
    if (!types_) return nullptr;
    // The entries are many and each one is new memory: huge pages spare
    // most of the faults and TLB misses of reaching them.
    heap_growth_advice heap{std::size_t{64} << 20};
    lexicon_entry* head = nullptr;
    lexicon_entry** link = &head;
    for (std::size_t k = 0; (k = types_->next_kept(k, threshold_)) < types_->size(); ++k) {
        lexicon_entry* e = new_entry();
        heap.note();
        types_->fill(types_->type(k), e);
        *link = e;
        link = &e->next;
    }
    number_lexicon(head);
    return head;
}

namespace {

// Sets the id of e, which holds that of position - 1, to that of position,
// as number_entry does: below a million by counting its six digits up in
// place, which spares a formatted print per entry.
void count_up_id(lexicon_entry* e, unsigned long position) {
    if (position == 1 || position > 999999) {
        number_entry(e, position);
        return;
    }
    for (int i = 5; i >= 0 && ++e->id[i] > u'9'; --i) e->id[i] = u'0';
}

}  // namespace

int derivation::save(const char* name, int probabilities) const {
    constexpr std::size_t save_ahead = 8;  // how many types ahead of the one written are fetched
    struct {
        lexicon_entry e{};
        std::size_t k = 0;
        unsigned long position = 0;
    } at;  // the record refilled for every entry, and the next type to look at
    return save_entries(
        [this, &at]() -> const lexicon_entry* {
            if (!types_ || (at.k = types_->next_kept(at.k, threshold_)) == types_->size()) return nullptr;
            // The types lie scattered over the table: the ones a little further
            // on are fetched while this one is written.
            if (at.k + save_ahead < types_->size()) __builtin_prefetch(&types_->type(at.k + save_ahead));
            types_->fill(types_->type(at.k++), &at.e);
            count_up_id(&at.e, ++at.position);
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
    // Tokens pass through a ring: the place of a token's type in the table
    // is fetched as it is read, the type's other slots `lag` tokens later,
    // and it is taken `lag` tokens later again, so that the cache misses of
    // reaching them overlap with the reading of the tokens between; the
    // tokens are taken in order, as they would be one by one.
    // With progress lines each token is taken as soon as it is read, so that a
    // fatal stop in the reader finds the lines of all the tokens before it
    // printed.
    constexpr std::size_t ring_size = 32;  // a power of two above 2 * lag
    const std::size_t lag = progress ? 0 : 8;
    gathered_token ring[ring_size];
    token record;  // a line that is not read in place
    auto at = [](std::size_t i) { return i & (ring_size - 1); };
    auto take = [&](std::size_t i) { g.take(ring[at(i)]); };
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
        token_line_reader lines(in);
        while (const token_line* read = lines.next(&record)) {
            const token_line& line = *read;
            gathered_token& t = ring[at(n)];
            // The form, or "#" and the last suffix_len units; shorter forms are passed over.
            const unit mark = suffix_len < 0 ? 0 : u'#';
            const std::size_t units = line.bytes != nullptr ? line.form_units : ustrlen(record.wordform);
            const std::size_t keep = suffix_len < 0 ? units : static_cast<std::size_t>(suffix_len);
            if (suffix_len >= 0 && units <= keep) continue;
            if (line.bytes != nullptr) {
                // The bytes after the line that the buffer holds may be read too.
                const unsigned char* limit = line.readable_end();
                if (!set_tags(t, line, limit)) continue;
                set_form(t, mark, line.bytes + 2 * (line.form_at + units - keep), keep, limit);
            } else {
                if (token_is_null(&record)) continue;
                set_tags(t, &record);
                const unit* from = record.wordform + (units - keep);
                set_form(t, mark, keep, [from](std::size_t i) { return from[i]; });
            }
            __builtin_prefetch(g.place_of(t.hash));
            ++n;
            if (n > lag)
                if (const tag_slot* e = g.extra_of(ring[at(n - 1 - lag)].hash)) __builtin_prefetch(e);
            if (n > 2 * lag) take(n - 1 - 2 * lag);
        }
        for (std::size_t i = n > 2 * lag ? n - 2 * lag : 0; i < n; ++i) take(i);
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
