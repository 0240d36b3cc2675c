// corpus/lexicon.h: lexicon entries, tag transfer into tokens, lexicon files.
//
// A lexicon is a singly linked list of lexicon_entry records in file order,
// handled by its first entry; null is the empty lexicon. The same record is a
// suffixlist, affixlist or exceptions-file entry, and a tag set (corpus/tagset.h).
//
// Lexicon file: a Unicode file of lines "i" id " " wordform TAB tags CR LF, the
// tags separated by one blank, each optionally followed by "/" and its count.
// Lines not beginning with "i" are passed over; entries with an empty word form
// are dropped on reading.
//
// Ownership: entries are heap blocks (std::malloc). A single entry (a tag set,
// say) is released with std::free; a lexicon with free_lexicon (or through
// lexicon_ptr). An entry appended to a lexicon belongs to that lexicon.
// Constructors never return null: on exhausted memory they print err_memory
// and make the fatal stop.
//
// The operations that print a failure message (load_lexicon, save_lexicon,
// make_blank_lexicon) close all open streams of the process, the caller's
// included, before they return.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "corpus/token.h"
#include "platform/block.h"
#include "text/ustring.h"

inline constexpr int entry_id_width = 8;  // units, terminator included (7 + 1)

struct lexicon_entry {
    unit id[entry_id_width];            // "%06d" of the position once numbered
    unit wordform[wordform_width];      // empty in a tag set
    unit tags[tag_slots][tag_width];    // the list ends at the first empty slot
    std::uint32_t counts[tag_slots];    // per slot: value after "/", derived count, or 0
    lexicon_entry* next;                // next entry of the same lexicon; null at the end
};

// A new entry: empty id and word form, all slots empty, counts 0, next null.
lexicon_entry* new_entry();
// A new entry with the same id, word form, 25 tags, 25 counts and next link.
// No program of the suite calls this.
lexicon_entry* copy_entry(const lexicon_entry* e);

// The first entry from `lexicon` on whose word form equals `wordform` exactly
// (case and every mark count), or null. A null lexicon is a fatal stop after
// "find_entry was fed a null pointer, aborting program" on standard output.
lexicon_entry* find_entry(const unit* wordform, lexicon_entry* lexicon);

// Copies the entry's tags (to its first empty slot) into the token's slots
// from 0, each probability the low byte of the count; later token slots stay.
void copy_entry_tags_to_token(token* t, const lexicon_entry* e);
// For each tag of the entry: a tag the token already holds (before its first
// empty slot) gets the count added to its probability, modulo 256; another tag
// goes into the token's first empty slot with the low byte of its count; with
// no empty slot it is dropped.
void merge_entry_tags_into_token(token* t, const lexicon_entry* e);
// 1 when any of the 25 slots holds exactly tag (so "" matches an empty slot), else 0.
// No program of the suite calls this.
int entry_has_tag(const lexicon_entry* e, const unit* tag);
// Puts tag into the first empty slot unless the entry has it or is full, and
// empties the slot after it (unless it is the last); the count stays.
// No program of the suite calls this.
void add_tag_to_entry(lexicon_entry* e, const unit* tag);

// Reads a lexicon file into a new lexicon in file order; null when the file
// cannot be opened, lacks the byte-order mark (messages, all streams closed),
// or holds no entry with a non-empty word form (no message).
lexicon_entry* load_lexicon(const char* name);
// Writes the lexicon as a lexicon file, replacing any file of that name; with
// probabilities non-zero every tag gets "/" and its count. 0 on success; 1 on
// failure after err_opening/err_writing/err_closing and closing all streams.
int save_lexicon(const lexicon_entry* lexicon, const char* name, int probabilities);
// save_lexicon of the entries that next() gives one at a time, in order, until
// it gives null; each entry is written before next() is called again, so that
// one record may be refilled for every entry.
int save_entries(const std::function<const lexicon_entry*()>& next, const char* name, int probabilities);
// Entries held in large blocks instead of one heap block each, for a
// lexicon that is read once and released whole (kelparse's affixlist): its
// entries fill a huge page or two instead of faulting in page by page. An
// entry stays where it is until the arena is released; its lexicon is
// released with the arena, never with free_lexicon.
class entry_arena {
public:
    entry_arena() = default;
    entry_arena(const entry_arena&) = delete;
    entry_arena& operator=(const entry_arena&) = delete;
    ~entry_arena() { clear(); }
    // A new entry as new_entry gives it; exhausted memory is new_entry's fatal stop.
    lexicon_entry* fresh();
    // Gives back the entry that fresh() gave last, for the next fresh().
    void drop_last() { --used_; }
    // What the arena holds now, and giving back every entry given since.
    struct mark {
        std::size_t blocks, used;
    };
    mark position() const { return {blocks_.size(), used_}; }
    void release_to(mark m);
    // Releases every entry.
    void clear() { release_to({0, per_block}); }

private:
    static constexpr std::size_t per_block = (std::size_t{2} << 20) / sizeof(lexicon_entry);
    std::vector<lexicon_entry*> blocks_;
    std::size_t used_ = per_block;  // entries given from the last block
};
// load_lexicon with the entries in `arena` (which keeps those of earlier
// loads); after a failure the arena holds none of this file's entries.
lexicon_entry* load_lexicon(const char* name, entry_arena& arena);
// Sets each id, in list order from 1, to "%06d" of its position. Null is allowed.
void number_lexicon(lexicon_entry* lexicon);
// Sets the entry's id to "%06d" of position, as number_lexicon does.
void number_entry(lexicon_entry* e, unsigned long position);
// Releases every entry from the given one to the end of the list. Null is allowed.
void free_lexicon(lexicon_entry* lexicon);
// Writes a template of n lines "i%06d" " " TAB CR LF after the byte-order mark.
void make_blank_lexicon(const char* name, unsigned n);

namespace lexicon_detail {
// Memory of the packed lists: a block of a quarter megabyte or more comes
// from allocate_block and fills a few huge pages instead of faulting in page
// by page (each fault of a small page costs about what clearing a huge page
// does); a smaller one comes from the heap.
inline constexpr std::size_t block_bytes = std::size_t{1} << 18;
}  // namespace lexicon_detail

// A lexicon read only to be looked up (kelparse, kelfind): each entry's word
// form and its tags up to the first empty slot, each with the low byte of its
// count, packed in file order, and a hash of the word forms. It holds what
// copy_entry_tags_to_token takes from an entry in a few dozen bytes instead of
// a whole record, and in one stretch, so that a look-up that finds a form
// reads its tags from the same cache lines. Entries are numbered from 0 in
// file order.
class packed_lexicon {
public:
    // Reads a lexicon file as load_lexicon does (the same messages, closes and
    // entries); false where load_lexicon gives null, an empty file included.
    // Exhausted memory is a fatal stop.
    bool load(const char* name);

    // Adds a copy of e at the end, as load does with each entry it reads.
    // Exhausted memory throws std::bad_alloc.
    void add(const lexicon_entry* e);

    std::uint32_t size() const { return entries_held_; }
    const unit* wordform(std::uint32_t entry) const { return form_of(record_of(entry)); }
    // True when some word form stands in more than one entry.
    bool has_repeated_forms() const { return repeated_; }
    // The entry held for a word form equal to `wordform` exactly (the first in
    // file order unless set_answer chose another), or -1.
    long find(const unit* wordform) const;
    // Makes `entry` the one found for its own word form.
    void set_answer(std::uint32_t entry);
    // copy_entry_tags_to_token with the entry's tags.
    void copy_tags_to_token(std::uint32_t entry, token* t) const;
    // Asks ahead for the memory that a look-up of `wordform` reads first
    // (its place in the hash), or with `entry` for the entry that place
    // likely leads to: only hints to the processor, for a caller that looks
    // up many forms that are rarely in its cache.
    void prefetch(const unit* wordform, bool entry) const { prefetch_hashed(hash_of(wordform), entry); }
    // copy_tags_to_token with the entry that find gives for `wordform`; false,
    // the token untouched, when find gives -1.
    bool copy_found_tags(const unit* wordform, token* t) const { return copy_found_tags(wordform, hash_of(wordform), t); }
    // The hash of a word form that every packed lexicon files it under, for
    // a caller that looks one form up in several lexicons: the two calls
    // below are those above with the form's hash given.
    static std::uint32_t hash_of(const unit* wordform) { return ustrhash(wordform); }
    void prefetch_hashed(std::uint32_t hash, bool entry) const;
    bool copy_found_tags(const unit* wordform, std::uint32_t hash, token* t) const;
    // A new lexicon of full records with the same entries in file order: word
    // forms, tags and the counts' low bytes (no ids). Exhausted memory is a
    // fatal stop.
    lexicon_entry* unpack() const;

private:
    friend struct packed_entries;
    // Puts a record of `length` units of word form and `slots` tags after
    // the records held, all its units 0 but the number of slots; gives where
    // it starts.
    std::uint32_t append_record(std::uint32_t length, std::uint32_t slots);
    // Zeros in records_ up to `end` at least (the records moved to a larger
    // block past its room).
    [[gnu::noinline]] void grow_records(std::size_t end);
    // Numbers the record as the next entry and hashes its form (of ustrhash `hash`).
    void index_record(std::uint32_t record);
    void index_record(std::uint32_t record, std::uint32_t hash);
    // An entry in records_, in units: the number of its slots, its word form
    // and terminator, then each tag in tag_width units (zeros after its end),
    // then one unit per slot for the low byte of its count.
    const unit* form_of(std::uint32_t record) const { return &records_[record + 1]; }
    // Where the entry starts in records_. The records lie in entry order,
    // so a look-up needs no list of their starts: that list is made only
    // when an entry is asked for by its number (a lexicon with a repeated
    // word form, tests), and kept.
    std::uint32_t record_of(std::uint32_t entry) const;
    // The first of the record's tags, past its word form.
    const unit* tags_of(std::uint32_t record) const;
    void copy_record_tags(std::uint32_t record, token* t) const;
    // Room for the entries of a lexicon file of that many bytes.
    void reserve_for(std::uintmax_t bytes);
    // The place holding the word form, or the free place where it would go.
    std::size_t place_of(const unit* wordform, std::uint32_t hash) const;
    void grow_places();

    mutable std::vector<std::uint32_t> entries_;  // where each entry starts in records_, once asked for
    std::uint32_t entries_held_ = 0;
    // The records and the places lie in blocks of their own, or, for a file
    // of known size, both in one block (the places first, then room for
    // every record the file can hold): a small lexicon's places and records
    // then share a huge page, which is cleared whole when first touched.
    struct block_free {
        void operator()(void* data) const { free_block(data); }
    };
    using owned_block = std::unique_ptr<void, block_free>;
    // A block of `bytes` from allocate_block, or from the heap below the
    // size of lexicon_detail::block_bytes; throws std::bad_alloc.
    static owned_block take_block(std::size_t bytes);
    owned_block shared_block_, records_block_, places_block_;
    unit* records_ = nullptr;         // zeros past the records, up to records_zeroed_
    std::size_t records_zeroed_ = 0;  // units
    std::size_t records_room_ = 0;    // units
    std::uint32_t records_used_ = 0;
    // A place of the hash: the word form's ustrhash beside its entry's
    // record, so that a probe reads a record only for a likely match. (The
    // entry's number is told by where the record stands: only find needs it.)
    struct place {
        std::uint32_t hash;
        std::uint32_t record;  // the entry's start in records_, plus one; 0 marks a free place
    };
    place* places_ = nullptr;  // open addressing, at most half full
    std::size_t places_size_ = 0;
    std::uint32_t forms_held_ = 0;
    bool repeated_ = false;
};

// Owner of a whole lexicon for program-level code.
struct lexicon_free {
    void operator()(lexicon_entry* e) const { free_lexicon(e); }
};
using lexicon_ptr = std::unique_ptr<lexicon_entry, lexicon_free>;
