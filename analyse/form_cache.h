// analyse/form_cache.h: the tagging results of word forms met before.
//
// kelparse and kelfind tag an untagged token from its word form alone: what
// a tagger does to a token whose 25 tag slots are all empty depends on
// nothing else. The cache keeps, for each word form tagged so far, what the
// tagger left in the token (the filled slots with their probabilities, and
// the user code when the tagger set one), so that the next token of the same
// form gets the same slots without the look-ups. It keeps too the end of the
// token's line as write_token writes it, so that a plain untagged line read
// in place is answered with its own start and that end, without a record. A
// token with any slot filled is tagged afresh and never cached. The cache
// stops taking new forms after max_forms forms or max_units units held, so
// its memory stays bounded on any corpus (an input of known size bounds it
// more tightly).
//
// Many forms share one result (a corpus of a million tokens has a few
// thousand), so each result is held once: a look-up reads the table's place
// of the form, which holds a short form itself, and then a result that is
// most likely in the processor's cache already.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "corpus/token.h"
#include "platform/block.h"

class form_cache {
public:
    static constexpr std::uint32_t max_forms = 1u << 19;  // (a table of 32 MB at most)
    static constexpr std::uint32_t max_units = 1u << 24;  // results and long forms held (32 MB)
    // A cache for an input of about `input_bytes` bytes (0 when its size is
    // unknown): the forms' table starts at the size such an input usually
    // needs, and the pool holds at most as many units as the input, so that
    // a short input takes small tables on small pages and a long one skips
    // the table's early regrowths.
    explicit form_cache(std::uintmax_t input_bytes = 0);
    // The size of the named file for the constructor: 0 when it has none
    // (a pipe, say) or cannot be told.
    static std::uintmax_t bytes_of(const char* name);
    form_cache(const form_cache&) = delete;
    form_cache& operator=(const form_cache&) = delete;

    // Tags t with the result held for its word form, or else with
    // tagger(t) and keeps the result. tagger gives true when it set the user
    // code. A token with any tag slot filled goes to the tagger uncached.
    template <class Tagger>
    void tag(token* t, Tagger&& tagger) {
        if (!all_slots_empty(t)) {
            call_tagger(tagger, t, no_slot);
            return;
        }
        key k = key_of(reinterpret_cast<const unsigned char*>(t->wordform), ustrnlen(t->wordform));
        if (const unit* r = find(reinterpret_cast<const unsigned char*>(t->wordform), k)) return apply(r, t);
        bool code_set = call_tagger(tagger, t, no_slot);
        add(t, k, code_set);
    }

    // Reads every token line of in and writes it to out as write_token
    // writes its record, each untagged token tagged through tag(). Gives 0
    // when every line was written; 1 after a failed write, reported as
    // write_token reports it (all streams then closed). t is the record to
    // read into.
    struct no_ahead {
        void operator()(unsigned, const unit*) const {}
    };
    // With `ahead`, the tagger's own look-ups of the forms of a run that the
    // cache does not hold are asked for ahead too: ahead(slot, form) for the
    // first memory each look-up reads (form a word form ending in 0), then
    // ahead(slot, nullptr) for what that memory leads to, a few forms before
    // the form is tagged (each slot's second step after every first step of
    // the run). slot numbers the
    // forms asked for in the run from 0, so that ahead may keep what it
    // worked out for a form (its hash, say) in the slot. A tagger that takes
    // (token*, unsigned) is told the slot of the form it tags, or no_slot
    // when the form was not asked for ahead in this run.
    static constexpr unsigned no_slot = ~0u;
    // Lines read in a run at once: slots are below this.
    static constexpr unsigned run_size = 64;
    // How many forms ahead of the one tagged its second step is asked for.
    static constexpr unsigned second_lead = 2;
    template <class Tagger, class Ahead = no_ahead>
    int tag_stream(stream in, stream out, token* t, Tagger&& tagger, Ahead&& ahead = no_ahead{}) {
        // Lines are answered in place where the file's low-byte-first units
        // are the units in memory.
        if constexpr (std::endian::native == std::endian::little) {
            token_line run[run_size];
            key keys[run_size];
            const unit* found[run_size];
            unsigned slot_of[run_size];
            for (;;) {
                const unsigned n = read_token_lines(run, run_size, in);
                if (n == 0) {
                    // A line that is not read in a run: the reader takes it alone.
                    token_line line;
                    if (!read_token_in_place(t, &line, in)) return 0;
                    int failed;
                    if (line.bytes == nullptr)
                        failed = tag_record(t, out, tagger);
                    else if (untagged(line))
                        failed = tag_line(line, key_of_line(line), nullptr, out, t, tagger, no_slot);
                    else
                        failed = write_token_line(line, out);
                    if (failed != 0) return 1;
                    continue;
                }
                // The keys of the run first, each place asked for ahead of
                // its look-up: a form met rarely lies in memory, not in the
                // processor's cache, and the run's waits then overlap.
                static_assert(run_size <= 64, "a bit per line");
                std::uint64_t bare = 0;  // the untagged lines
                for (unsigned i = 0; i < n; ++i) {
                    if (!untagged(run[i])) continue;
                    bare |= std::uint64_t{1} << i;
                    keys[i] = key_of_line(run[i]);
                    prefetch(keys[i]);
                }
                // The tagger's look-ups of the forms missed, asked for in
                // two steps with the rest of the run's look-ups between.
                constexpr bool asks_ahead = !std::is_same_v<std::remove_cvref_t<Ahead>, no_ahead>;
                unsigned asked = 0;
                for (std::uint64_t lines = bare; lines != 0; lines &= lines - 1) {
                    const unsigned i = static_cast<unsigned>(std::countr_zero(lines));
                    found[i] = find(form_of_line(run[i]), keys[i]);
                    slot_of[i] = no_slot;
                    if constexpr (asks_ahead) {
                        const token_line& line = run[i];
                        if (found[i] != nullptr || line.form_units >= static_cast<unsigned>(wordform_width)) continue;
                        unit form[wordform_width];
                        std::memcpy(form, form_of_line(line), 2 * line.form_units);
                        form[line.form_units] = 0;
                        slot_of[i] = asked;
                        ahead(asked++, static_cast<const unit*>(form));
                    }
                }
                // The second steps go a few forms ahead of the tagging:
                // asked all at once, the last of them would come too late
                // after their first steps and too early for their look-ups.
                if constexpr (asks_ahead)
                    for (unsigned j = 0; j < asked && j < second_lead; ++j) ahead(j, static_cast<const unit*>(nullptr));
                // Lines answered from the cache go into the output's buffer,
                // its room taken once for as many lines as it holds; any
                // other line is written as it comes, and the room taken again.
                output_room room(out);
                for (unsigned i = 0; i < n; ++i) {
                    // keys, found and slot_of are set for the untagged lines alone.
                    const bool untagged_line = (bare >> i & 1) != 0;
                    if (untagged_line && found[i] != nullptr && room.put(found[i], run[i])) continue;
                    room.commit();
                    if constexpr (asks_ahead)
                        if (untagged_line && slot_of[i] != no_slot && slot_of[i] + second_lead < asked)
                            ahead(slot_of[i] + second_lead, static_cast<const unit*>(nullptr));
                    const int failed = untagged_line ? tag_line(run[i], keys[i], found[i], out, t, tagger, slot_of[i])
                                            : write_token_line(run[i], out);
                    if (failed != 0) return 1;
                    room.take();
                }
                room.commit();
            }
        } else {
            token_line line;
            while (read_token_in_place(t, &line, in)) {
                if (line.bytes != nullptr) token_from_line(t, line);
                if (tag_record(t, out, tagger) != 0) return 1;
            }
            return 0;
        }
    }
private:
    struct key {
        std::uint32_t hash;
        std::uint32_t length;
    };
    // A place of the table: a form and its result. A form of up to
    // inline_units units is held in the place itself, a longer one in pool_
    // (the place then holds where it starts, in its first two units).
    static constexpr std::uint32_t inline_units = 11;
    struct place {
        std::uint32_t hash;
        std::uint32_t result;  // where the result starts in pool_, plus one; 0 marks a free place
        std::uint16_t length;  // units of the form
        unit form[inline_units];
    };
    static_assert(sizeof(place) == 32, "two places to a cache line");
    // A place of the table of results, which finds a result already held.
    struct held {
        std::uint32_t hash;
        std::uint32_t result;  // as in place
    };
    // A result in pool_, in units and in one stretch: the number of filled
    // slots, 1 when the user code was set, the units of the line's end, 0,
    // the user code, the line's end, the slots (tag_width units each), then
    // one unit per slot for its probability. The line's end follows the TAB
    // when the user code was set and the blank after the user code otherwise.
    static constexpr std::uint32_t header_units = 4 + user_code_width;
    static std::uint32_t result_units(const unit* r) { return header_units + r[2] + r[0] * (tag_width + 1); }

    // A plain line holds no tag when it ends in blank, CR, LF: a tag list
    // ends in a unit of a tag or a probability.
    static bool untagged(const token_line& line) { return unit_at(line.bytes + 2 * (line.units - 3)) == u' '; }
    static std::uint32_t ustrnlen(const unit* wordform);
    static bool all_slots_empty(const token* t);
    // The hash of `length` units held in memory order at `units`; reads up
    // to 8 bytes past their end, which must lie in the same object.
    static key key_of(const unsigned char* units, std::uint32_t length);
    // Whether the first `bytes` bytes (at most 24) of a and b are equal.
    static bool same_short(const unsigned char* a, const unsigned char* b, std::size_t bytes);
    // The result held for the form, or null.
    const unit* find(const unsigned char* form, key k) const;
    static void apply(const unit* result, token* t);
    // Units a result takes at most, with room for key_of to read past its end.
    static constexpr std::size_t result_room = header_units + token_line_max + tag_slots * (tag_width + 1) + 4;
    // Puts into result (result_room units) what the tagger left in t for
    // its form of `length` units; false when no result can hold it (a form
    // too long for the field, or a slot filled past an empty one). t is as
    // it was on return.
    static bool make_result(token* t, std::uint32_t length, bool code_set, unit* result);
    // Keeps a result made for t's form (of key k); gives the result held,
    // or null when the form is not kept.
    const unit* keep(const unit* result, const token* t, key k);
    // Keeps what the tagger left in t for its form; gives the result held,
    // or null when the form is not kept. t is as it was on return.
    const unit* add(token* t, key k, bool code_set) {
        unit result[result_room];
        return make_result(t, k.length, code_set, result) ? keep(result, t, k) : nullptr;
    }
    // The record of an untagged plain line as token_from_line gives it, but
    // with empty numbers: all the tagger reads, and cheaper to make.
    static void bare_token(token* t, const token_line& line);
    // The place of an equal result in pool_ (plus one) or, when none is
    // held, of a copy of `result` put there; 0 when memory ran out.
    std::uint32_t keep_result(const unit* result, std::uint32_t units);

    static const unsigned char* form_of_line(const token_line& line) { return line.bytes + 2 * line.form_at; }
    static key key_of_line(const token_line& line) { return key_of(form_of_line(line), line.form_units); }
    // Asks for the table's place of a key ahead of its look-up.
    void prefetch(key k) const {
        if (forms_.places != nullptr) __builtin_prefetch(&forms_.places[k.hash & (forms_.size - 1)]);
    }
    // The tagger on t, told the slot when it takes one; true when it set the user code.
    template <class Tagger>
    static bool call_tagger(Tagger& tagger, token* t, unsigned slot) {
        if constexpr (std::is_invocable_v<Tagger&, token*, unsigned>)
            return tagger(t, slot);
        else
            return tagger(t);
    }
    // Writes an untagged plain line read in place (its form of key k)
    // tagged; 0, or 1 after a failed write. r is the result held for the
    // form when known, else null; slot is the form's slot of the run.
    template <class Tagger>
    int tag_line(const token_line& line, key k, const unit* r, stream out, token* t, Tagger&& tagger, unsigned slot) {
        unit built[token_line_max];
        unsigned n;
        if (r == nullptr) r = find(form_of_line(line), k);
        if (r != nullptr) {
            // Put together in the output's buffer where it has room.
            if (unit* room = unit_room(out, answer_units(r, line))) {
                stream_commit(out, 2 * answer(r, line, room));
                return 0;
            }
            n = answer(r, line, built);
        } else {
            n = tag_missed_line(line, k, t, built, tagger, slot);
        }
        return write_units(built, n, out) == 1 ? 0 : token_line_failed();
    }
    // Writes the record t, tagged when it is untagged; 0, or 1 after a
    // failed write.
    template <class Tagger>
    int tag_record(token* t, stream out, Tagger&& tagger) {
        if (t->tags[0][0] == 0) tag(t, tagger);
        return write_token(t, out);
    }

    // The tagged line of an untagged plain line read in place whose form
    // (of key k) the cache does not hold, into built (token_line_max units);
    // gives its units. t then holds the record.
    template <class Tagger>
    unsigned tag_missed_line(const token_line& line, key k, token* t, unit* built, Tagger&& tagger, unsigned slot) {
        bare_token(t, line);
        const bool code_set = call_tagger(tagger, t, slot);
        unit result[result_room];
        if (make_result(t, k.length, code_set, result)) {
            // The line comes from the result whether or not the cache keeps it.
            const unit* r = keep(result, t, k);
            return answer(r != nullptr ? r : result, line, built);
        }
        // What no result holds is written from the record, with the line's numbers.
        token whole;
        token_from_line(&whole, line);
        std::memcpy(t->sentence_no, whole.sentence_no, sizeof t->sentence_no);
        std::memcpy(t->word_no, whole.word_no, sizeof t->word_no);
        return format_token_line(t, built);
    }
    // The units of a line's start taken from the line read in place.
    static unsigned answer_start(const unit* r, const token_line& line) {
        return r[1] != 0 ? line.form_at + line.form_units : line.units - 2;
    }
    static unsigned answer_units(const unit* r, const token_line& line) { return answer_start(r, line) + r[2]; }
    // The line's start from the line read in place, then the result's end;
    // gives its units.
    static unsigned answer(const unit* r, const token_line& line, unit* built) {
        const unsigned start = answer_start(r, line);
        std::memcpy(built, line.bytes, 2 * start);
        std::memcpy(built + start, r + header_units, 2 * r[2]);
        return start + r[2];
    }
    // Copies `bytes` bytes (at least one) in pieces of `piece` bytes: up to
    // piece - 1 bytes past their end are read and written too. Short copies
    // of any length without a call.
    static constexpr std::size_t piece = 32;
    static void copy_pieces(unit* to, const unsigned char* from, std::size_t bytes) {
        auto* out = reinterpret_cast<unsigned char*>(to);
        std::size_t k = 0;
        do {
            std::memcpy(out + k, from + k, piece);
            k += piece;
        } while (k < bytes);
    }
    // The room at the end of an output's buffer, taken for many answers
    // at once: put() adds an answer when it fits, commit() takes those put
    // as written.
    struct output_room {
        stream out;
        unit* at = nullptr;
        std::size_t left = 0;  // units
        std::size_t put_units = 0;
        explicit output_room(stream s) : out(s) { take(); }
        void take() {
            left = stream_room_left(out) / 2;
            at = left != 0 ? unit_room(out, left) : nullptr;
            if (at == nullptr) left = 0;
        }
        // The answer is copied in pieces that may run past its end: the
        // room holds them, and so do the input's buffer (where it does not,
        // the line's start is copied exactly) and the pool.
        bool put(const unit* r, const token_line& line) {
            const unsigned start = answer_start(r, line);
            const unsigned units = start + r[2];
            if (units + piece / 2 > left - put_units) return false;
            unit* to = at + put_units;
            if (2 * start + piece <= 2 * std::size_t{line.units} + line.after)
                copy_pieces(to, line.bytes, 2 * start);
            else
                std::memcpy(to, line.bytes, 2 * start);
            copy_pieces(to + start, reinterpret_cast<const unsigned char*>(r + header_units), 2 * std::size_t{r[2]});
            put_units += units;
            return true;
        }
        void commit() {
            if (put_units != 0) stream_commit(out, 2 * put_units);
            at += put_units;
            left -= put_units;
            put_units = 0;
        }
    };

    static constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
    // A block from allocate_block, marked for huge pages (a probe of a big
    // table on small pages would often miss the TLB as well as the cache),
    // or a small one from the heap.
    struct block {
        void* data = nullptr;
        block() = default;
        block(const block&) = delete;
        block& operator=(const block&) = delete;
        ~block() { free_block(data); }
    };
    // An open-addressing table of places P (each with a hash and a result, 0
    // marking a free place), at most three quarters full, first of
    // first_size places.
    template <class P>
    struct table {
        block memory;
        P* places = nullptr;
        std::size_t size = 0;  // places, a power of two
        std::size_t first_size;
        explicit table(std::size_t first) : first_size(first) {}
        std::uint32_t used = 0;
        // Makes room for one more place; false when memory ran out.
        bool room();
        // The free place where a place of this hash goes.
        P& free_place(std::uint32_t hash);
    };

    // The forms' table of an input of unknown size starts at one huge page,
    // the least that a block takes anyway: smaller steps would each take a
    // fresh page and move every place again. The results are few (a few
    // thousand in a corpus of a million tokens): a smaller table, on small
    // pages, keeps them close together, so that the places a new form's
    // result is sought in are likely in the processor's cache.
    table<place> forms_{huge_page_bytes / sizeof(place)};
    table<held> results_{4096};
    block pool_block_;
    unit* pool_ = nullptr;            // room for pool_units_, one more result and form, and a piece
    std::size_t pool_used_ = 0;
    std::size_t pool_units_ = max_units;
};

// Inline: each is met at every token.

inline form_cache::key form_cache::key_of(const unsigned char* form, std::uint32_t length) {
    // Eight bytes at a time: a form is a few units, and a hash step per unit
    // would make a chain of multiplications as long as the form. Up to 16
    // bytes (nearly every form) take two words, the second the last eight
    // bytes, without a loop; up to 8 take one word that keeps only the form's
    // bytes, shifted to its top.
    std::uint64_t h = length * 0x9E3779B97F4A7C15u;
    std::size_t bytes = 2 * std::size_t{length};
    std::uint64_t w;
    for (; bytes > 16; bytes -= 8, form += 8) {
        std::memcpy(&w, form, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    if (bytes > 8) {
        std::uint64_t last;
        std::memcpy(&w, form, 8);
        std::memcpy(&last, form + bytes - 8, 8);
        h ^= (w * 0xFF51AFD7ED558CCDu) ^ std::rotl(last * 0xC2B2AE3D27D4EB4Fu, 31);
    } else if (bytes != 0) {
        std::memcpy(&w, form, 8);
        h ^= (w << (64 - 8 * bytes)) * 0xFF51AFD7ED558CCDu;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53u;
    return key{static_cast<std::uint32_t>(h >> 32), length};
}

inline bool form_cache::same_short(const unsigned char* a, const unsigned char* b, std::size_t bytes) {
    // Loads that overlap instead of a call or a loop.
    auto differ = [&](std::size_t at, auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x != y;
    };
    if (bytes >= 8) {
        if (differ(0, std::uint64_t{}) || differ(bytes - 8, std::uint64_t{})) return false;
        return bytes <= 16 || !differ(8, std::uint64_t{});
    }
    if (bytes >= 4) return !differ(0, std::uint32_t{}) && !differ(bytes - 4, std::uint32_t{});
    return bytes == 0 || !differ(0, std::uint16_t{});
}

inline const unit* form_cache::find(const unsigned char* form, key k) const {
    if (forms_.places == nullptr) return nullptr;
    const std::size_t mask = forms_.size - 1;
    static_assert(2 * inline_units <= 24, "same_short compares a short form");
    const std::size_t bytes = 2 * std::size_t{k.length};
    for (std::size_t i = k.hash & mask; forms_.places[i].result != 0; i = (i + 1) & mask) {
        const place& p = forms_.places[i];
        if (p.hash != k.hash || p.length != k.length) continue;
        bool same;
        if (k.length <= inline_units) {
            same = same_short(reinterpret_cast<const unsigned char*>(p.form), form, bytes);
        } else {
            std::uint32_t at;
            std::memcpy(&at, p.form, sizeof at);
            same = std::memcmp(pool_ + at, form, bytes) == 0;
        }
        if (same) return pool_ + (p.result - 1);
    }
    return nullptr;
}
