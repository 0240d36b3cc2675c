// kelsift's compact chain: interned token fields, and passes that judge each
// condition and action once per distinct value.
#include "rules/siftchain.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "platform/block.h"
#include "platform/process.h"
#include "platform/readat.h"
#include "rules/conditions.h"
#include "rules/tagslots.h"
#include "rules/tokenchain.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/ustring.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
// Room handed out from the shared block is marked for the address
// sanitizer as the heap's own is; without it, the marks are nothing.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace rules_detail {

namespace {

// Makes room in v for n more values, doubling its capacity when it grows.
template <class V>
void make_room(V& v, std::size_t n) {
    if (v.size() + n <= v.capacity()) return;
    v.reserve(std::max(v.size() + n, 2 * v.capacity()));
}

// True when the n units at a and at b are the same: word forms are short,
// so that a call of the library costs more than the comparison. The last
// four units (or the fewer there are) are compared at once.
[[gnu::always_inline]] inline bool same_units(const unit* a, const unit* b, std::size_t n) {
    std::uint64_t x, y;
    if (n >= 4) {
        for (std::size_t i = 0; i + 4 < n; i += 4) {
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y) return false;
        }
        std::memcpy(&x, a + n - 4, sizeof x);
        std::memcpy(&y, b + n - 4, sizeof y);
        return x == y;
    }
    if (n >= 2) {
        std::uint32_t p, q;
        std::memcpy(&p, a, sizeof p);
        std::memcpy(&q, b, sizeof q);
        return p == q && a[n - 1] == b[n - 1];
    }
    return n == 0 || a[0] == b[0];
}

}  // namespace

namespace {

// The shared block: its size, and the room taken from it. Room given back
// at its end is taken again; once no room is taken, the whole block is free.
constexpr std::size_t shared_bytes = std::size_t{64} << 20;
constexpr std::size_t shared_align = 64;
struct shared_block {
    char* base = nullptr;
    bool failed = false;
    std::size_t used = 0, live = 0;
};
shared_block shared;

}  // namespace

void* shared_room(std::size_t bytes) {
    if (!shared.base) {
        if (shared.failed) return nullptr;
        shared.base = static_cast<char*>(allocate_block(shared_bytes));
        if (!shared.base) {
            shared.failed = true;
            return nullptr;
        }
        ASAN_POISON_MEMORY_REGION(shared.base, shared_bytes);
    }
    std::size_t size = (bytes + shared_align - 1) / shared_align * shared_align;
    if (size == 0 || size > shared_bytes - shared.used) return nullptr;
    void* room = shared.base + shared.used;
    shared.used += size;
    ++shared.live;
    ASAN_UNPOISON_MEMORY_REGION(room, bytes);
    return room;
}

bool release_shared_room(void* p, std::size_t bytes) noexcept {
    char* at = static_cast<char*>(p);
    if (!shared.base || at < shared.base || at >= shared.base + shared_bytes) return false;
    std::size_t size = (bytes + shared_align - 1) / shared_align * shared_align;
    ASAN_POISON_MEMORY_REGION(at, size);
    if (at + size == shared.base + shared.used) shared.used -= size;
    if (--shared.live == 0) shared.used = 0;
    return true;
}

namespace {

// The high half of a table entry: the hash with its low 8 bits replaced by
// the string's length (255 for any longer one), so that most strings that
// differ are told apart without looking at them.
std::uint32_t entry_key(std::uint32_t hash, std::size_t n) {
    return (hash & ~0xFFu) | static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xFF));
}

// The place in a table of mask + 1 entries where the search for key starts.
std::size_t first_place(std::uint32_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

// A hash of n units taken four at a time, the last four (or the fewer there
// are) at once: a word form costs a few steps.
std::uint32_t unit_pool::hash_of(const unit* s, std::size_t n) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = n * k;
    std::uint64_t v = 0;
    if (n >= 4) {
        for (std::size_t i = 0; i + 4 < n; i += 4) {
            std::memcpy(&v, s + i, sizeof v);
            h = (h ^ v) * k;
            h ^= h >> 31;
        }
        std::memcpy(&v, s + n - 4, sizeof v);
    } else if (n >= 2) {
        std::uint32_t two;
        std::memcpy(&two, s, sizeof two);
        v = two | std::uint64_t{s[n - 1]} << 32;
    } else if (n == 1) {
        v = s[0];
    }
    h = (h ^ v) * k;
    return static_cast<std::uint32_t>(h >> 32);
}

// The places of the small table of recent strings.
constexpr unsigned recent_bits = 14;
// The size of the large table from which the small one is kept.
constexpr std::size_t recent_from = std::size_t{1} << 14;

bool unit_pool::holds(place p, std::uint32_t key, const unit* s, std::size_t n) const {
    if (p == 0 || static_cast<std::uint32_t>(p >> 32) != key) return false;
    const unit* held = units_.data() + static_cast<std::uint32_t>(p);
    if (n < 0xFF) return same_units(held, s, n);
    // The key leaves the length of a long string open: the walk stops at the
    // first unit that differs, which is at the latest the held terminator.
    for (std::size_t i = 0; i < n; ++i)
        if (held[i] != s[i]) return false;
    return held[n] == 0;
}

std::size_t unit_pool::long_length(std::uint32_t id) const {
    return (id + 1 < offsets_.size() ? offsets_[id + 1] - id_units : units_.size()) - offsets_[id] - 1;
}

std::uint32_t unit_pool::number_at(place p) const {
    const unit* held = units_.data() + static_cast<std::uint32_t>(p);
    return held[-2] | std::uint32_t{held[-1]} << 16;
}

std::size_t unit_pool::place_of(const unit* s, std::size_t n, std::uint32_t hash) const {
    std::size_t mask = table_.size() - 1;
    std::uint32_t key = entry_key(hash, n);
    for (std::size_t i = first_place(key, mask);; i = (i + 1) & mask)
        if (table_[i] == 0 || holds(table_[i], key, s, n)) return i;
}

std::uint32_t unit_pool::prepare(const unit* s, std::size_t n) const {
    std::uint32_t hash = hash_of(s, n);
    if (!table_.empty()) __builtin_prefetch(&table_[first_place(entry_key(hash, n), table_.size() - 1)]);
    if (!recent_.empty()) __builtin_prefetch(&recent_[hash >> (32 - recent_bits)]);
    return hash;
}

void unit_pool::prefetch_held(std::uint32_t hash, std::size_t n) const {
    if (!recent_.empty()) {
        place r = recent_[hash >> (32 - recent_bits)];
        if (r != 0) __builtin_prefetch(units_.data() + static_cast<std::uint32_t>(r) - id_units);
    }
    if (table_.empty()) return;
    place p = table_[first_place(entry_key(hash, n), table_.size() - 1)];
    if (p != 0) __builtin_prefetch(units_.data() + static_cast<std::uint32_t>(p) - id_units);
}

std::uint32_t unit_pool::intern(const unit* s, std::size_t n, std::uint32_t hash) {
    if (2 * (offsets_.size() + 1) > table_.size()) grow();
    std::uint32_t key = entry_key(hash, n);
    place* recent = recent_.empty() ? nullptr : &recent_[hash >> (32 - recent_bits)];
    if (recent && holds(*recent, key, s, n)) return number_at(*recent);
    place& p = table_[place_of(s, n, hash)];
    if (p == 0) {
        std::uint32_t id = append(s, n);
        p = std::uint64_t{key} << 32 | offsets_[id];
    }
    if (recent) *recent = p;
    return number_at(p);
}

std::uint32_t unit_pool::find(const unit* s, std::size_t n) const {
    if (table_.empty()) return none;
    place p = table_[place_of(s, n, hash_of(s, n))];
    return p == 0 ? none : number_at(p);
}

std::uint32_t unit_pool::append(const unit* s, std::size_t n) {
    auto id = static_cast<std::uint32_t>(offsets_.size());
    make_room(offsets_, 1);
    make_room(units_, id_units + n + 1);
    units_.push_back(static_cast<unit>(std::min<std::size_t>(n, long_string)));
    units_.push_back(static_cast<unit>(id));
    units_.push_back(static_cast<unit>(id >> 16));
    offsets_.push_back(static_cast<std::uint32_t>(units_.size()));
    units_.insert(units_.end(), s, s + n);
    units_.push_back(0);
    return id;
}

void unit_pool::grow() {
    std::size_t size = table_.empty() ? 64 : 2 * table_.size();
    large_vector<place> table;
    make_room(table, size);
    table.resize(size, 0);
    std::size_t mask = table.size() - 1;
    for (place p : table_) {
        if (p == 0) continue;
        std::size_t i = first_place(static_cast<std::uint32_t>(p >> 32), mask);
        while (table[i]) i = (i + 1) & mask;
        table[i] = p;
    }
    table_.swap(table);
    if (table_.size() >= recent_from && recent_.empty()) recent_.resize(std::size_t{1} << recent_bits, 0);
}

}  // namespace rules_detail

namespace {

// Runs f; exhausted memory is the fatal stop after err_memory, as for a token record.
template <class F>
void memory_or_stop(F f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        err_memory();
        fatal_stop();
    }
}

// The most tokens room is made for before reading a file.
constexpr std::uintmax_t max_reserved_tokens = std::uintmax_t{1} << 26;
// The most units of word forms room is made for.
constexpr std::uintmax_t max_reserved_units = std::uintmax_t{1} << 28;

// Units of a text field before its terminator, at most width - 1.
std::size_t field_length(const unit* s, int width) {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(width - 1) && s[n]) ++n;
    return n;
}

std::uint32_t intern_field(rules_detail::unit_pool& pool, const unit* s, int width) {
    return pool.intern(s, field_length(s, width));
}

// A tag list is encoded slot by slot up to its last slot that holds a tag or a
// probability: one unit 1 + length + 16 * probability, then the tag's units.
constexpr unsigned slot_code(std::size_t length, unsigned prob) { return 1 + length + 16 * prob; }

}  // namespace

std::size_t sift_chain::encode_tags(const token& t, unit* code) {
    int used = 0;
    for (int s = 0; s < tag_slots; ++s)
        if (t.tags[s][0] || t.probs[s]) used = s + 1;
    std::size_t n = 0;
    for (int s = 0; s < used; ++s) {
        std::size_t length = field_length(t.tags[s], tag_width);
        code[n++] = static_cast<unit>(slot_code(length, t.probs[s]));
        for (std::size_t i = 0; i < length; ++i) code[n++] = t.tags[s][i];
    }
    return n;
}

std::uint32_t sift_chain::intern_tags(const token& t) {
    unit code[tag_slots * tag_width];
    std::uint32_t id = tag_lists.intern(code, encode_tags(t, code));
    if (id == null_list.size()) null_list.push_back(token_is_null(&t) ? 1 : 0);
    return id;
}

void sift_chain::unpack_tags(std::uint32_t list, token& t) const {
    const unit* p = tag_lists.at(list);
    int s = 0;
    for (; *p; ++s) {
        unsigned code = *p++ - 1u;
        unsigned length = code % 16;
        for (unsigned i = 0; i < length; ++i) t.tags[s][i] = *p++;
        t.tags[s][length] = 0;
        t.probs[s] = static_cast<std::uint8_t>(code / 16);
    }
    for (; s < tag_slots; ++s) {
        t.tags[s][0] = 0;
        t.probs[s] = 0;
    }
}

namespace {

// Room for n values in v; nothing when memory does not allow it, for the
// room only spares the moves of a growing table.
template <class V>
void reserve_room(V& v, std::size_t n) {
    try {
        v.reserve(n);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

void rules_detail::id_column::push_wide(std::uint32_t v) {
    if (!wide_) widen();
    wides_.push_back(v);
}

void rules_detail::id_column::append(const std::uint32_t* v, std::size_t n) {
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < n; ++i) most = std::max(most, v[i]);
    if (most > 0xFFFF && !wide_) widen();
    if (wide_) {
        wides_.insert(wides_.end(), v, v + n);
        return;
    }
    std::size_t at = narrows_.size();
    narrows_.resize(at + n);
    for (std::size_t i = 0; i < n; ++i) narrows_[at + i] = static_cast<std::uint16_t>(v[i]);
}

void rules_detail::id_column::reserve(std::size_t n) {
    if (wide_)
        reserve_room(wides_, n);
    else
        reserve_room(narrows_, n);
}

bool rules_detail::id_column::same(const id_column& o) const {
    if (wide_ == o.wide_) return wide_ ? wides_ == o.wides_ : narrows_ == o.narrows_;
    if (size() != o.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != o[i]) return false;
    return true;
}

void rules_detail::id_column::widen() {
    large_vector<std::uint32_t> wides;
    reserve_room(wides, narrows_.capacity());
    wides.assign(narrows_.begin(), narrows_.end());
    wides_.swap(wides);
    narrows_ = {};
    wide_ = true;
}

void rules_detail::unit_pool::reserve(std::size_t n, std::size_t units) {
    reserve_room(offsets_, n);
    reserve_room(units_, units + id_units * n);
}

void sift_chain::reserve(std::size_t n, std::size_t units) {
    reserve_room(wordform, n);
    reserve_room(lines, n);
    for (auto* v : {&user_code, &tags}) v->reserve(n);
    words.reserve(n, units);
}

void rules_detail::read_at_file::close() noexcept {
    if (fd >= 0) close_read_at(fd);
    fd = -1;
}

namespace {

// True when the text field s (of `width` units) holds the string held.
bool same_field(const unit* held, const unit* s, int width) {
    for (int i = 0; i < width - 1; ++i) {
        if (s[i] != held[i]) return false;
        if (s[i] == 0) return true;
    }
    return true;
}

// The number of field s, taken from the last of `values` when s is the same
// string: neighbours mostly share a user code.
std::uint32_t intern_after(rules_detail::unit_pool& pool, const rules_detail::id_column& values, const unit* s,
                           int width) {
    if (!values.empty() && same_field(pool.at(values.back()), s, width)) return values.back();
    return intern_field(pool, s, width);
}

}  // namespace

void sift_chain::push(const token& t) {
    std::uint32_t code = intern_after(codes, user_code, t.user_code, user_code_width);
    std::uint32_t form = intern_field(words, t.wordform, wordform_width);
    std::uint32_t list = intern_tags(t);
    std::uint32_t sentence = intern_field(sentences, t.sentence_no, sentence_no_width);
    std::uint32_t number = intern_field(word_numbers, t.word_no, word_no_width);
    held_at.push_back(static_cast<std::uint32_t>(size()));
    held_sentence.push_back(sentence);
    held_word_no.push_back(number);
    lines.push_back(held);
    wordform.push_back(form);
    user_code.push_back(code);
    tags.push_back(list);
}

void sift_chain::push_lines(unsigned n, const std::uint16_t* l, const std::uint32_t* forms, const std::uint32_t* codes,
                            const std::uint32_t* lists) {
    lines.insert(lines.end(), l, l + n);
    wordform.insert(wordform.end(), forms, forms + n);
    user_code.append(codes, n);
    tags.append(lists, n);
}

bool sift_chain::fill(std::size_t i, token& t) const {
    std::uint16_t l = lines[i];
    if (l & held) {
        std::size_t k = static_cast<std::size_t>(std::lower_bound(held_at.begin(), held_at.end(), i) - held_at.begin());
        ustrcpy(t.sentence_no, sentences.at(held_sentence[k]));
        ustrcpy(t.word_no, word_numbers.at(held_word_no[k]));
        ustrcpy(t.wordform, words.at(wordform[i]));
    } else {
        auto k = std::upper_bound(jump_at.begin(), jump_at.end(), i) - jump_at.begin() - 1;
        if (k < 0) return false;
        std::uint64_t at = jump_to[static_cast<std::size_t>(k)];
        for (std::size_t j = jump_at[static_cast<std::size_t>(k)]; j < i; ++j)
            if (!(lines[j] & held)) at += 2 * std::uint64_t{line_units(lines[j])};
        // The line as read gives the fields before its TAB.
        unsigned char bytes[2 * token_line_max];
        std::size_t n = 2 * std::size_t{line_units(l)};
        if (n > sizeof bytes || read_at(source.fd, bytes, n, at) != 0) return false;
        token read{};
        token_line where;
        if (scan_token_line(bytes, n, &read, &where, line_scan::units) != n) return false;
        ustrcpy(t.sentence_no, read.sentence_no);
        ustrcpy(t.word_no, read.word_no);
        ustrcpy(t.wordform, read.wordform);
    }
    ustrcpy(t.user_code, codes.at(user_code[i]));
    unpack_tags(tags[i], t);
    return true;
}

namespace {

// Puts the plain lines read in place into the chain straight from their
// units. The user code and tags after a line's TAB are looked up as they
// stand among the ones met before: the record is made and its tag list
// encoded only for a new one. Up to tail_limit units of them are kept.
class line_loader {
public:
    // Lines read from stream in; with in_place, those read in place are
    // kept as where they lie in the file, else as records.
    line_loader(sift_chain& c, stream in, bool in_place) : c_(c), in_(in), in_place_(in_place) {}

    // Pushes the n lines of a run read in place. Their word forms are
    // looked up in steps over the whole run: where each would lie in the
    // pool's table, then the string held there, each fetched into the cache
    // before it is read.
    void push_run(const token_line* run, unsigned n) {
        std::uint32_t hashes[max_run];
        for (unsigned i = 0; i < n; ++i)
            if (const unit* form = form_in_place(run[i])) hashes[i] = c_.words.prepare(form, run[i].form_units);
        for (unsigned i = 0; i < n; ++i)
            if (form_in_place(run[i])) c_.words.prefetch_held(hashes[i], run[i].form_units);
        for (unsigned i = 0; i < n; ++i) {
            if (form_in_place(run[i]))
                push(run[i], &hashes[i]);
            else
                push(run[i]);
        }
        flush();
    }

    // Pushes one line read in place.
    void push_one(const token_line& line) {
        push(line);
        flush();
    }

    static constexpr unsigned max_run = 64;

    // The line's word form where it lies as units, else null.
    static const unit* form_in_place(const token_line& line) {
        if constexpr (std::endian::native == std::endian::little) {
            if (line.units <= max_line && reinterpret_cast<std::uintptr_t>(line.bytes) % alignof(unit) == 0)
                return reinterpret_cast<const unit*>(line.bytes) + line.form_at;
        }
        return nullptr;
    }

    // Pushes one line read in place; `hash`, when given, is the hash of its
    // word form from the pool's prepare.
    [[gnu::always_inline]] void push(const token_line& line, const std::uint32_t* hash = nullptr) {
        if (line.units > max_line || !in_place_) {
            flush();
            token_from_line(&scratch_, line);
            c_.push(scratch_);
            return;
        }
        // The line's units where they lie when they lie there as units,
        // else a copy of them.
        unit copy[max_line];
        const unit* u = copy;
        if constexpr (std::endian::native == std::endian::little) {
            if (reinterpret_cast<std::uintptr_t>(line.bytes) % alignof(unit) == 0)
                u = reinterpret_cast<const unit*>(line.bytes);
            else
                std::memcpy(copy, line.bytes, 2 * std::size_t{line.units});
        } else {
            for (unsigned i = 0; i < line.units; ++i) copy[i] = unit_at(line.bytes + 2 * i);
        }
        const unit* form = u + line.form_at;
        std::uint32_t form_hash = hash ? *hash : c_.words.prepare(form, line.form_units);
        std::uint32_t form_id = c_.words.intern(form, line.form_units, form_hash);
        std::size_t tail_at = line.form_at + line.form_units + 1;
        const unit* tail = u + tail_at;
        std::size_t tail_units = line.units - 2 - tail_at;  // without CR LF
        // A word form mostly comes with the tail it came with last time.
        constexpr std::uint32_t none = rules_detail::unit_pool::none;
        std::uint32_t id = form_id < tail_of_form_.size() ? tail_of_form_[form_id] : none;
        if (id != none &&
            !(tails_.length(id) == tail_units && rules_detail::same_units(tails_.at(id), tail, tail_units)))
            id = none;
        if (id == none) {
            id = tails_.find(tail, tail_units);
            if (id != none) remember_tail(form_id, id);
        }
        std::uint32_t code, list;
        if (id != none) {
            code = codes_[id];
            list = lists_[id];
        } else {
            token_from_line(&scratch_, line);
            code = c_.codes.intern(scratch_.user_code, ustrlen(scratch_.user_code));
            list = c_.intern_tags(scratch_);
            if (kept_ + tail_units <= tail_limit) {
                remember_tail(form_id, tails_.intern(tail, tail_units));
                codes_.push_back(code);
                lists_.push_back(list);
                kept_ += tail_units + 1;
            }
        }
        std::uint64_t at = offset_of(line.bytes);
        if (at != next_at_) {
            c_.jump_at.push_back(static_cast<std::uint32_t>(c_.size() + staged_.n));
            c_.jump_to.push_back(at);
        }
        next_at_ = at + 2 * std::uint64_t{line.units};
        unsigned k = staged_.n++;
        staged_.lines[k] = static_cast<std::uint16_t>(line.units);
        staged_.forms[k] = form_id;
        staged_.codes[k] = code;
        staged_.lists[k] = list;
    }

private:
    // A plain line has at most 473 units.
    static constexpr unsigned max_line = 512;
    static constexpr std::size_t tail_limit = std::size_t{1} << 20;
    sift_chain& c_;
    stream in_;
    bool in_place_;
    token scratch_{};
    rules_detail::unit_pool tails_;
    rules_detail::large_vector<std::uint32_t> codes_, lists_;  // by tail number
    // By word form number: the number of the tail last met after it, or none.
    rules_detail::large_vector<std::uint32_t> tail_of_form_;
    std::size_t kept_ = 0;
    // Lines pushed and not yet put into the chain, which takes them a run
    // at a time.
    struct {
        unsigned n = 0;
        std::uint16_t lines[max_run];
        std::uint32_t forms[max_run], codes[max_run], lists[max_run];
    } staged_;
    // Where the last plain line pushed ends in the file.
    std::uint64_t next_at_ = ~std::uint64_t{0};

    void flush() {
        if (staged_.n == 0) return;
        c_.push_lines(staged_.n, staged_.lines, staged_.forms, staged_.codes, staged_.lists);
        staged_.n = 0;
    }

    // The offset in the file of a byte of in's buffer.
    std::uint64_t offset_of(const unsigned char* p) const {
        return static_cast<std::uint64_t>(stream_offset_of(in_, p));
    }

    void remember_tail(std::uint32_t form_id, std::uint32_t tail_id) {
        if (form_id >= tail_of_form_.size())
            tail_of_form_.resize(std::max<std::size_t>(form_id + 1, 2 * tail_of_form_.size()),
                                 rules_detail::unit_pool::none);
        tail_of_form_[form_id] = tail_id;
    }
};

}  // namespace

bool load_sift_chain(const char* name, sift_chain& c) {
    stream in = open_unicode_input(name);
    if (!in) return false;
    // Room for as many tokens as the file can hold (a token/tag line has at
    // least 8 units), so that the tables never move while they fill: only
    // the part used is ever touched.
    std::error_code failed;
    std::uintmax_t bytes = std::filesystem::file_size(name, failed);
    if (!failed)
        c.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 16, max_reserved_tokens)),
                  static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 2, max_reserved_units)));
    // The lines read in place are read again from the file when the chain
    // is written: a file that cannot be read twice has its tokens held.
    if (c.source.fd < 0 && !failed && is_regular_file(name)) {
        c.source.fd = open_read_at(name);
        c.source_bytes = bytes;
    }
    std::unique_ptr<line_loader> loader;
    memory_or_stop([&] { loader = std::make_unique<line_loader>(c, in, c.source.fd >= 0); });
    // Lines are read as token_line_reader reads them: runs of plain lines
    // that lie whole in the buffer, and the others one by one.
    token t;
    token_line line;
    token_line run[line_loader::max_run];
    for (;;) {
        if (unsigned n = read_token_lines(run, line_loader::max_run, in)) {
            memory_or_stop([&] { loader->push_run(run, n); });
            continue;
        }
        if (!read_token_in_place(&t, &line, in)) break;
        memory_or_stop([&] {
            if (line.bytes)
                loader->push_one(line);
            else
                c.push(t);
        });
    }
    close_input(in, name);
    return c.size() > 0;
}

namespace {

// Token/tag lines written as write_token writes the tokens' records: a plain
// line that no rule touched as its very bytes, read again from the source
// file (neighbours in one write), a touched one as its bytes through the TAB
// and a tail put together from the pools, and a held token's line from the
// pools alone. A line put together lies in the output stream's buffer when
// there is room for the longest line there, else here and then written.
// What a line has after its TAB (user code, tags, CR LF) is put together once
// for each pair of user code and tag list and copied after that.
class line_writer {
public:
    line_writer(const sift_chain& c, stream out) : c_(c), out_(out) {
        if (c.source.fd >= 0) window_.resize(window_bytes);
    }

    // Every line of the chain; false when a write (or a read of the source) failed.
    bool put_all() {
        std::size_t held = 0, jump = 0;
        std::uint64_t at = 0;
        for (std::size_t i = 0; i < c_.size(); ++i) {
            std::uint16_t l = c_.lines[i];
            if (l & sift_chain::held) {
                if (!put_run() || !put_held(i, held++)) return false;
                continue;
            }
            if (jump < c_.jump_at.size() && c_.jump_at[jump] == i) at = c_.jump_to[jump++];
            std::uint64_t bytes = 2 * std::uint64_t{sift_chain::line_units(l)};
            if (l & sift_chain::touched) {
                if (!put_run() || !put_touched(i, at, static_cast<std::size_t>(bytes))) return false;
                at += bytes;
                continue;
            }
            if (at != run_end_ || run_end_ - run_at_ + bytes > window_bytes) {
                if (!put_run()) return false;
                run_at_ = run_end_ = at;
            }
            run_end_ += bytes;
            at += bytes;
            // The untouched plain lines that follow, up to the next jump,
            // join the run while it fits in the window.
            std::size_t stop = jump < c_.jump_at.size() ? c_.jump_at[jump] : c_.size();
            for (; i + 1 < stop; ++i) {
                std::uint16_t next = c_.lines[i + 1];
                std::uint64_t more = 2 * std::uint64_t{sift_chain::line_units(next)};
                if ((next & (sift_chain::held | sift_chain::touched)) || run_end_ - run_at_ + more > window_bytes) break;
                run_end_ += more;
                at += more;
            }
        }
        return put_run();
    }

private:
    // Every field within its width makes a line of at most 473 units.
    static constexpr std::size_t max_line = 500;
    // The most units of tails kept.
    static constexpr std::size_t tail_limit = std::size_t{1} << 20;
    static constexpr std::uint64_t free_place = ~std::uint64_t{0};
    // The bytes of the source read at once.
    static constexpr std::size_t window_bytes = std::size_t{1} << 19;
    const sift_chain& c_;
    stream out_;
    unit line_[max_line];
    // The bytes of the source from window_at_ on, window_n_ of them (in
    // room that huge pages back, which a few page faults fill).
    rules_detail::large_vector<unsigned char> window_;
    std::uint64_t window_at_ = 0;
    std::size_t window_n_ = 0;
    // Untouched lines that follow each other in the source, not yet written.
    std::uint64_t run_at_ = 0, run_end_ = 0;
    // Tails put together: by hash of user code and tag list, the pair and
    // where its units lie in tails_.
    struct kept_tail {
        std::uint64_t key = free_place;
        std::uint32_t at = 0, units = 0;
    };
    rules_detail::large_vector<kept_tail> table_;
    std::size_t kept_ = 0;
    rules_detail::large_vector<unit> tails_;
    bool full_ = false;  // no more tails are kept

    // The n bytes of the source at offset at (n at most window_bytes), or
    // null when they cannot be read. Lines are asked for in file order.
    const unsigned char* source_bytes(std::uint64_t at, std::size_t n) {
        if (at < window_at_ || at + n > window_at_ + window_n_) {
            if (at + n > c_.source_bytes) return nullptr;
            window_at_ = at;
            window_n_ = static_cast<std::size_t>(std::min<std::uint64_t>(window_bytes, c_.source_bytes - at));
            if (read_at(c_.source.fd, window_.data(), window_n_, at) != 0) {
                window_n_ = 0;
                return nullptr;
            }
        }
        return window_.data() + (at - window_at_);
    }

    bool put_run() {
        if (run_end_ == run_at_) return true;
        std::size_t n = static_cast<std::size_t>(run_end_ - run_at_);
        const unsigned char* bytes = source_bytes(run_at_, n);
        run_at_ = run_end_;
        return bytes && stream_write(bytes, 1, n, out_) == n;
    }

    // The line of token i put together by put (which gives the place after
    // its units) and written.
    template <class Put>
    bool put_with(Put put) {
        if (unit* start = unit_room(out_, max_line)) {
            unit* end = put(start);
            if (!end) return false;
            stream_commit(out_, 2 * static_cast<std::size_t>(end - start));
            return true;
        }
        unit* end = put(line_);
        return end && write_units(line_, static_cast<unsigned>(end - line_), out_) == 1;
    }

    // Held token i, the held one numbered k.
    bool put_held(std::size_t i, std::size_t k) {
        return put_with([&](unit* p) {
            *p++ = u's';
            p = put_string(p, c_.sentences, c_.held_sentence[k]);
            *p++ = u' ';
            *p++ = u'w';
            p = put_string(p, c_.word_numbers, c_.held_word_no[k]);
            *p++ = u' ';
            p = put_string(p, c_.words, c_.wordform[i]);
            *p++ = u'\t';
            return put_tail(p, c_.user_code[i], c_.tags[i]);
        });
    }

    // Touched token i, whose line of n bytes lies at byte `at` of the source.
    bool put_touched(std::size_t i, std::uint64_t at, std::size_t n) {
        const unsigned char* bytes = source_bytes(at, n);
        if (!bytes) return false;
        // The line's head runs through its first TAB, which ends its word form.
        std::size_t head = first_tab(bytes, n / 2) + 1;
        return put_with([&](unit* p) -> unit* {
            if constexpr (std::endian::native == std::endian::little)
                std::memcpy(p, bytes, 2 * head);
            else
                for (std::size_t u = 0; u < head; ++u) p[u] = unit_at(bytes + 2 * u);
            return put_tail(p + head, c_.user_code[i], c_.tags[i]);
        });
    }

    // The place of the first TAB in the n units at bytes (low byte first),
    // n when there is none: four units at a time.
    static std::size_t first_tab(const unsigned char* bytes, std::size_t n) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            if (const std::uint64_t tabs = lanes_of(load_lanes(bytes + 2 * i), u'\t'))
                return i + static_cast<std::size_t>(std::countr_zero(tabs)) / 16;
        for (; i < n; ++i)
            if (unit_at(bytes + 2 * i) == u'\t') return i;
        return n;
    }

    static unit* put_units(unit* p, const unit* s, std::size_t n) {
        copy_short_units(p, s, n);
        return p + n;
    }
    static unit* put_string(unit* p, const rules_detail::unit_pool& pool, std::uint32_t id) {
        return put_units(p, pool.at(id), pool.length(id));
    }

    static std::size_t place(std::uint64_t key, std::size_t mask) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    unit* put_tail(unit* p, std::uint32_t code, std::uint32_t list) {
        std::uint64_t key = (std::uint64_t{code} << 32) | list;
        if (!table_.empty()) {
            std::size_t mask = table_.size() - 1;
            for (std::size_t i = place(key, mask); table_[i].key != free_place; i = (i + 1) & mask) {
                if (table_[i].key == key) return put_units(p, tails_.data() + table_[i].at, table_[i].units);
            }
        }
        const unit* start = p;
        p = put_string(p, c_.codes, code);
        *p++ = u' ';
        p = put_tags(p, c_.tag_lists.at(list));
        *p++ = u'\r';
        *p++ = u'\n';
        if (!full_) keep(key, start, static_cast<std::size_t>(p - start));
        return p;
    }

    // Keeps a tail put together; a tail that finds no memory is put
    // together again each time.
    void keep(std::uint64_t key, const unit* s, std::size_t n) {
        try {
            if (tails_.size() + n > tail_limit) {
                full_ = true;
                return;
            }
            if (2 * (kept_ + 1) > table_.size()) {
                rules_detail::large_vector<kept_tail> table(table_.empty() ? 1024 : 2 * table_.size());
                std::size_t mask = table.size() - 1;
                for (const kept_tail& k : table_) {
                    if (k.key == free_place) continue;
                    std::size_t i = place(k.key, mask);
                    while (table[i].key != free_place) i = (i + 1) & mask;
                    table[i] = k;
                }
                table_.swap(table);
            }
            auto at = static_cast<std::uint32_t>(tails_.size());
            tails_.insert(tails_.end(), s, s + n);
            std::size_t mask = table_.size() - 1;
            std::size_t i = place(key, mask);
            while (table_[i].key != free_place) i = (i + 1) & mask;
            table_[i] = {key, at, static_cast<std::uint32_t>(n)};
            ++kept_;
        } catch (const std::bad_alloc&) {
            full_ = true;
        }
    }

    // The slots of an encoded tag list up to its first empty tag, each after
    // a blank but the first, with "/" and its probability when not 0.
    static unit* put_tags(unit* p, const unit* list) {
        for (bool first = true; *list; first = false) {
            unsigned code = *list++ - 1u;
            unsigned length = code % 16, prob = code / 16;
            if (length == 0) break;
            if (!first) *p++ = u' ';
            for (unsigned i = 0; i < length; ++i) *p++ = *list++;
            if (prob != 0) p = put_probability(p, prob);
        }
        return p;
    }
};

}  // namespace

int save_sift_chain(const sift_chain& c, const char* name) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    std::unique_ptr<line_writer> lines;
    memory_or_stop([&] { lines = std::make_unique<line_writer>(c, out); });
    bool ok = lines->put_all();
    if (!ok) {
        // The texts of a run that wrote line by line with write_token.
        token_line_failed();
        err_writing(name);
        close_all_streams();
        return 1;
    }
    return finish_output(out, name);
}

namespace {

// Values and tag lists numbered at or above this are judged anew each time
// instead of being remembered, which bounds the tables on files of very many
// distinct values.
constexpr std::uint32_t memo_limit = 1u << 18;
constexpr std::uint32_t unknown = 0xFFFFFFFFu;

// One comparison of a field with an argument, remembered by word form or tag
// list number (-1: not yet judged).
struct judged_comparison {
    condition_field field;
    const unit* arg;
    bool remembered;  // a "prev" or "next" test makes it: the masks remember the others
    rules_detail::large_vector<std::int8_t> answers;  // by tag list
    std::size_t word_bit;  // a comparison of the word form: its bit in a class's answers
};

struct sift_condition {
    condition_direction dir;
    int offset;
    bool negated;
    bool known;      // one of the 18 tests
    std::size_t comparison;
};

struct sift_rule {
    const rule* r;
    bool can_fire;                           // an action, and every test one of the 18
    std::vector<sift_condition> word_here;   // "this" tests of the word form
    std::vector<sift_condition> tags_here;   // "this" tests of the tags
    std::vector<sift_condition> around;      // "prev" and "next" tests
    std::uint32_t mark;
    rules_detail::large_vector<std::uint32_t> results;      // by tag list: result list * 2 + changed
};

// Rules are taken in blocks of 56, one bit each by their place in the block,
// so that a mask never has all 64 bits set; mode R keeps the bits of groups
// of 8 rules for each token.
constexpr std::size_t block_rules = 56;
constexpr std::size_t group_rules = 8;
constexpr std::uint64_t unknown_mask = ~std::uint64_t{0};

// One bit per rule of a block for every word form or tag list: the rule may
// fire and its "this" tests of that field hold. Remembered by number and
// block below memo_limit, worked out anew above it.
class rule_masks {
public:
    // For `ids` numbers at first.
    rule_masks(std::size_t blocks, std::size_t ids) : blocks_(blocks) {
        masks_.resize(std::min<std::size_t>(ids, memo_limit) * blocks_, unknown_mask);
    }

    template <class Compute>
    std::uint64_t get(std::uint32_t id, std::size_t block, Compute compute) {
        std::size_t at = std::size_t{id} * blocks_ + block;
        if (at < masks_.size() && masks_[at] != unknown_mask) return masks_[at];
        std::uint64_t m = compute(id, block);
        if (id < memo_limit) {
            if (at >= masks_.size()) {
                std::size_t ids = std::min<std::size_t>(memo_limit, std::max<std::size_t>(id + 1, 2 * masks_.size() / blocks_));
                masks_.resize(ids * blocks_, unknown_mask);
            }
            masks_[at] = m;
        }
        return m;
    }

    // Fetches the masks of number id into the cache, for a get some steps later.
    void prefetch(std::uint32_t id) const {
        std::size_t at = std::size_t{id} * blocks_;
        if (at < masks_.size()) __builtin_prefetch(masks_.data() + at);
    }

private:
    std::size_t blocks_;
    rules_detail::large_vector<std::uint64_t> masks_;
};

// How many tokens ahead a sweep fetches the masks of a word form.
constexpr std::size_t prefetch_ahead = 8;

// The shift of the byte at memory place k of eight bytes read as a number is
// 8 * k, or 8 * k ^ byte_order_flip when the high byte comes first.
constexpr unsigned byte_order_flip = std::endian::native == std::endian::little ? 0 : 56;
// The memory place (0-7) of the first byte of eight read as a number that is not 0.
inline std::size_t first_byte(std::uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(x)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(x)) / 8;
}

// The bits of a block above bit k.
inline std::uint64_t above(unsigned k) { return k + 1 >= block_rules ? 0 : ~std::uint64_t{0} << (k + 1); }

class sift_passes {
public:
    sift_passes(const rule* list, sift_chain& c, char mark)
        : c_(c), blocks_((count_rules(list) + block_rules - 1) / block_rules), word_masks_(blocks_, 0),
          tag_masks_(blocks_, c.tag_lists.size()) {
        int number = 1;
        for (const rule* r = list; r; r = r->next, ++number) {
            sift_rule sr{r, r->action != nullptr, {}, {}, {}, 0, {}};
            unit m[user_code_width];
            make_rule_mark(m, number, mark);
            sr.mark = c_.codes.intern(m, ustrlen(m));
            for (const condition* cond = r->conditions; cond; cond = cond->next) {
                sift_condition k = compile(cond);
                if (!k.known)
                    sr.can_fire = false;
                else if (k.dir != condition_direction::here)
                    sr.around.push_back(k);
                else if (comparisons_[k.comparison].field == condition_field::word)
                    sr.word_here.push_back(k);
                else
                    sr.tags_here.push_back(k);
            }
            rules_.push_back(std::move(sr));
        }
        word_free_.assign(blocks_, 0);
        word_tested_.resize(blocks_);
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            if (!rules_[i].can_fire) continue;
            if (rules_[i].word_here.empty())
                word_free_[i / block_rules] |= std::uint64_t{1} << (i % block_rules);
            else
                word_tested_[i / block_rules].push_back(i);
        }
        classify_forms();
    }

    void pass(apply_mode mode) {
        if (mode == apply_mode::by_token)
            by_token();
        else
            by_rule();
    }

private:
    sift_chain& c_;
    std::size_t blocks_;
    token scratch_{};
    // The slots of the tag list whose masks are being made, which each
    // rule's action is tried on a copy of.
    token unpacked_{};
    // Word forms that every comparison of the word form answers alike make
    // one class, which the passes judge as one: by word form number, its
    // class, and by class its answers, class_words_ numbers of 64 bits each.
    rules_detail::id_column class_of_form_;
    std::vector<std::uint64_t> class_answers_;
    std::size_t class_words_ = 0;
    // The tag list whose tags scratch_ holds, for the tag comparisons.
    std::uint32_t list_in_scratch_ = unknown;
    std::vector<judged_comparison> comparisons_;
    std::vector<sift_rule> rules_;
    rule_masks word_masks_, tag_masks_;
    // By block: the bits of the rules that may fire and have no "this" test
    // of the word form, and the places of those that may fire and have one.
    std::vector<std::uint64_t> word_free_;
    std::vector<std::vector<std::size_t>> word_tested_;
    // Mode R: the bits of each token for each group of 8 rules of the block
    // at hand, group by group, in a block of here_size_ bytes: each is set
    // before it is read, so that the block is never cleared.
    struct block_release {
        void operator()(std::uint8_t* p) const { free_block(p); }
    };
    std::unique_ptr<std::uint8_t[], block_release> here_;
    std::size_t here_size_ = 0;

    // Judges every comparison of the word form on each word form of the
    // chain, in the order the pool holds them, and puts each form in the
    // class of its answers.
    void classify_forms() {
        std::vector<const judged_comparison*> word;
        for (judged_comparison& cmp : comparisons_) {
            if (cmp.field != condition_field::word) continue;
            cmp.word_bit = word.size();
            word.push_back(&cmp);
        }
        class_words_ = (word.size() + 63) / 64;
        std::map<std::vector<std::uint64_t>, std::uint32_t> classes;
        std::vector<std::uint64_t> answers(class_words_);
        // Most word forms meet no comparison: their class is found at once.
        std::uint32_t none_holds = unknown;
        unit lowered[wordform_width];
        class_of_form_.reserve(c_.words.size());
        for (std::uint32_t f = 0; f < c_.words.size(); ++f) {
            bool any = false;
            if (!word.empty()) {
                std::size_t n = std::min<std::size_t>(c_.words.length(f), wordform_width - 1);
                std::memcpy(lowered, c_.words.at(f), n * sizeof(unit));
                lowered[n] = 0;
                ustrlower(lowered);
                std::fill(answers.begin(), answers.end(), 0);
                for (std::size_t k = 0; k < word.size(); ++k) {
                    if (!rules_detail::match(lowered, word[k]->arg)) continue;
                    answers[k / 64] |= std::uint64_t{1} << (k % 64);
                    any = true;
                }
            }
            if (!any && none_holds != unknown) {
                class_of_form_.push_back(none_holds);
                continue;
            }
            auto [at, fresh] = classes.try_emplace(answers, static_cast<std::uint32_t>(classes.size()));
            if (fresh) class_answers_.insert(class_answers_.end(), answers.begin(), answers.end());
            if (!any) none_holds = at->second;
            class_of_form_.push_back(at->second);
        }
    }

    // The class of token j's word form.
    std::uint32_t word_class(std::size_t j) const { return class_of_form_[c_.wordform[j]]; }

    sift_condition compile(const condition* cond) {
        condition_shape shape{condition_direction::here, condition_field::word, false};
        sift_condition k{};
        k.known = shape_of(cond->test, &shape);
        k.dir = shape.dir;
        k.offset = cond->offset;
        k.negated = shape.negated;
        std::size_t i = 0;
        while (i < comparisons_.size() &&
               !(comparisons_[i].field == shape.field && ustrsame(comparisons_[i].arg, cond->arg)))
            ++i;
        if (i == comparisons_.size()) comparisons_.push_back({shape.field, cond->arg, false, {}, 0});
        if (k.known && k.dir != condition_direction::here) comparisons_[i].remembered = true;
        k.comparison = i;
        return k;
    }

    // Mode W: every rule on one token before the next token; the NULL test is
    // made once, before the token's first rule. Only the rules whose "this"
    // tests hold are tried, and a change of the token's tags takes the rules
    // after the one that made it from its new tags.
    void by_token() {
        std::size_t n = c_.size();
        for (std::size_t j = 0; j < n; ++j) {
            // The classes of the rarer word forms lie out of the cache.
            if (j + prefetch_ahead < n) class_of_form_.prefetch(c_.wordform[j + prefetch_ahead]);
            if (null_at(j)) continue;
            for (std::size_t b = 0; b < blocks_; ++b) {
                for (std::uint64_t m = here_mask(j, b); m;) {
                    auto k = static_cast<unsigned>(std::countr_zero(m));
                    m &= m - 1;
                    if (try_rule(rules_[b * block_rules + k], j)) m = here_mask(j, b) & above(k);
                }
            }
        }
    }

    // Mode R: one rule over the whole chain before the next rule; the NULL
    // test is made anew for every rule. The tokens' masks are kept for 8
    // rules at a time, a byte each, in one plane per group of 8 rules of a
    // block, all made in one sweep over the tokens; a token's planes change
    // only where a rule changes its tags.
    void by_rule() {
        std::size_t n = c_.size();
        for (std::size_t b = 0; b < blocks_; ++b) {
            std::size_t first = b * block_rules, last = std::min(rules_.size(), first + block_rules);
            std::size_t groups = (last - first + group_rules - 1) / group_rules;
            if (groups * n > here_size_) {
                here_.reset(static_cast<std::uint8_t*>(allocate_block(groups * n)));
                if (!here_) throw std::bad_alloc();
                here_size_ = groups * n;
            }
            auto set_planes = [&](std::size_t j, std::size_t from) {
                std::uint64_t m = token_mask(j, b);
                for (std::size_t g = from; g < groups; ++g)
                    here_[g * n + j] = static_cast<std::uint8_t>(m >> (g * group_rules));
            };
            for (std::size_t j = 0; j < n; ++j) {
                if (j + prefetch_ahead < n) class_of_form_.prefetch(c_.wordform[j + prefetch_ahead]);
                set_planes(j, 0);
            }
            for (std::size_t i = first; i < last; ++i) {
                if (!rules_[i].can_fire) continue;
                std::size_t g = (i - first) / group_rules;
                std::uint8_t* plane = here_.get() + g * n;
                auto bit = static_cast<std::uint8_t>(1u << ((i - first) % group_rules));
                // Eight tokens at a time: the bit in each of their bytes, and
                // the tokens that have it taken in order. A rule that fires
                // rewrites only its own token's bytes, which are read by then.
                const std::uint64_t bits = bit * 0x0101010101010101ull;
                std::size_t j = 0;
                for (; j + 8 <= n; j += 8) {
                    std::uint64_t eight;
                    std::memcpy(&eight, plane + j, 8);
                    for (std::uint64_t has = eight & bits; has;) {
                        std::size_t at = j + first_byte(has);
                        has &= ~(std::uint64_t{0xFF} << ((8 * (at - j)) ^ byte_order_flip));
                        if (try_rule(rules_[i], at)) set_planes(at, g);
                    }
                }
                for (; j < n; ++j)
                    if ((plane[j] & bit) && try_rule(rules_[i], j)) set_planes(j, g);
            }
        }
    }

    bool null_at(std::size_t j) const { return c_.null_list[c_.tags[j]] != 0; }

    std::uint64_t here_mask(std::size_t j, std::size_t b) {
        return tag_masks_.get(c_.tags[j], b, [this](std::uint32_t id, std::size_t block) { return compute_tags(id, block); }) &
               word_masks_.get(word_class(j), b, [this](std::uint32_t id, std::size_t block) { return compute_word(id, block); });
    }
    // The mask of token j in mode R: none for a NULL-tagged token.
    std::uint64_t token_mask(std::size_t j, std::size_t b) { return null_at(j) ? 0 : here_mask(j, b); }

    // True when every test `tests` of rule r holds on word class or tag list `id`.
    bool all_hold(const sift_rule& r, std::vector<sift_condition> sift_rule::*tests, std::uint32_t id) {
        for (const sift_condition& k : r.*tests)
            if ((judge(comparisons_[k.comparison], id) != 0) == k.negated) return false;
        return true;
    }

    // The bits of the rules of block b that may fire and whose "this" tests
    // of the word form all hold on word class `id`.
    std::uint64_t compute_word(std::uint32_t id, std::size_t b) {
        std::uint64_t m = word_free_[b];
        for (std::size_t i : word_tested_[b])
            if (all_hold(rules_[i], &sift_rule::word_here, id)) m |= std::uint64_t{1} << (i % block_rules);
        return m;
    }

    // The bits of the rules of block b that may fire, whose "this" tests of
    // the tags all hold on tag list `id` and whose action would change it.
    std::uint64_t compute_tags(std::uint32_t id, std::size_t b) {
        std::uint64_t m = 0;
        bool unpacked = false;
        std::size_t last = std::min(rules_.size(), (b + 1) * block_rules);
        for (std::size_t i = b * block_rules; i < last; ++i) {
            const sift_rule& r = rules_[i];
            if (!r.can_fire || !all_hold(r, &sift_rule::tags_here, id)) continue;
            if (!unpacked) {
                c_.unpack_tags(id, unpacked_);
                unpacked = true;
            }
            if (acts_on(r)) m |= std::uint64_t{1} << (i - b * block_rules);
        }
        return m;
    }

    // False when the rule's action leaves the slots of unpacked_ exactly as
    // they are: firing there would change nothing and mark nothing. (A unit
    // after a tag's terminator that the action moves may make it true where
    // the list stays the same: the rule is then tried and changes nothing.)
    bool acts_on(const sift_rule& r) {
        std::memcpy(scratch_.tags, unpacked_.tags, sizeof scratch_.tags);
        std::memcpy(scratch_.probs, unpacked_.probs, sizeof scratch_.probs);
        list_in_scratch_ = unknown;  // the action changes them
        if (rules_detail::run_action(r.r, &scratch_)) return true;
        return std::memcmp(scratch_.tags, unpacked_.tags, sizeof scratch_.tags) != 0 ||
               std::memcmp(scratch_.probs, unpacked_.probs, sizeof scratch_.probs) != 0;
    }

    // The comparison's answer on word class or tag list `id`.
    int judge(judged_comparison& cmp, std::uint32_t id) {
        if (cmp.field == condition_field::word)
            return static_cast<int>(class_answers_[id * class_words_ + cmp.word_bit / 64] >> (cmp.word_bit % 64) & 1);
        if (id < cmp.answers.size() && cmp.answers[id] >= 0) return cmp.answers[id];
        if (list_in_scratch_ != id) {
            c_.unpack_tags(id, scratch_);
            list_in_scratch_ = id;
        }
        int answer = compare_field(cmp.field, scratch_, cmp.arg) ? 1 : 0;
        if (cmp.remembered && id < memo_limit) {
            if (id >= cmp.answers.size())
                cmp.answers.resize(std::min<std::size_t>(memo_limit, std::max<std::size_t>(id + 1, 2 * cmp.answers.size())), -1);
            cmp.answers[id] = static_cast<std::int8_t>(answer);
        }
        return answer;
    }

    // A "prev" or "next" test at token j.
    bool holds(const sift_condition& k, std::size_t j) {
        std::size_t at = j;
        bool back = k.dir == condition_direction::back;
        std::size_t n = c_.size();
        auto move = [back, n](std::size_t& i) {
            if (back ? i == 0 : i + 1 >= n) return false;
            i = back ? i - 1 : i + 1;
            return true;
        };
        auto is_null = [this](std::size_t i) { return null_at(i); };
        if (!rules_detail::step_over(at, k.offset, move, is_null)) return k.negated;
        judged_comparison& cmp = comparisons_[k.comparison];
        std::uint32_t id = cmp.field == condition_field::word ? word_class(at) : c_.tags[at];
        return (judge(cmp, id) != 0) != k.negated;
    }

    // The tag list and change of the rule's action on tag list `list`.
    std::uint32_t act(sift_rule& r, std::uint32_t list) {
        if (list < r.results.size() && r.results[list] != unknown) return r.results[list];
        c_.unpack_tags(list, scratch_);
        list_in_scratch_ = unknown;  // the action changes them
        bool changed = rules_detail::run_action(r.r, &scratch_);
        std::uint32_t result = c_.intern_tags(scratch_) * 2 + (changed ? 1 : 0);
        if (list < memo_limit) {
            if (list >= r.results.size())
                r.results.resize(std::min<std::size_t>(memo_limit, std::max<std::size_t>(list + 1, 2 * r.results.size())), unknown);
            r.results[list] = result;
        }
        return result;
    }

    // Tries rule r, whose "this" tests hold, at token j: true when its action
    // gave the token another tag list.
    bool try_rule(sift_rule& r, std::size_t j) {
        for (const sift_condition& k : r.around)
            if (!holds(k, j)) return false;
        std::uint32_t before = c_.tags[j];
        std::uint32_t result = act(r, before);
        c_.tags.set(j, result / 2);
        if (result & 1) c_.user_code.set(j, r.mark);
        if (result / 2 != before || (result & 1)) c_.lines[j] = static_cast<std::uint16_t>(c_.lines[j] | sift_chain::touched);
        return result / 2 != before;
    }
};

// What a pass starts from and changes. Taking a state again reuses the
// memory of the last one.
struct sift_state {
    rules_detail::id_column tags, user_code;
    void take(const sift_chain& c) {
        tags = c.tags;
        user_code = c.user_code;
    }
    bool is(const sift_chain& c) const { return tags.same(c.tags) && user_code.same(c.user_code); }
};

void passes_over(const rule* list, sift_chain& c, int passes, apply_mode mode, char mark) {
    sift_passes runner(list, c, mark);
    runner.pass(mode);
    if (passes == 1) return;
    // The state after `seen_at` passes, taken after 1, 2, 4, 8, ... passes:
    // a cycle of any length is met again within twice its start and length.
    sift_state seen, before;
    seen.take(c);
    int seen_at = 1;
    for (int done = 1; done < passes;) {
        before.take(c);
        runner.pass(mode);
        ++done;
        if (before.is(c)) return;
        if (seen.is(c)) {
            int rest = (passes - done) % (done - seen_at);
            for (int p = 0; p < rest; ++p) runner.pass(mode);
            return;
        }
        if ((done & (done - 1)) == 0) {
            seen.take(c);
            seen_at = done;
        }
    }
}

}  // namespace

void run_sift_passes(const rule* list, sift_chain& c, int passes, apply_mode mode, char mark) {
    if (passes <= 0) return;
    memory_or_stop([&] { passes_over(list, c, passes, mode, mark); });
}
