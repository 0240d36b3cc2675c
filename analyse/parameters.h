// analyse/parameters.h: the parameters file of kelparse and its record.
//
// The parameters file is a Unicode file searched for nine key texts, each
// sought from the start of the file (only its first occurrence counts, and it
// may stand anywhere, even inside another value):
//
//   "lexicon-1:" "lexicon-2:" "affixlist:"   a file name, or "NULL" (stage off)
//   "defaultset:" "numberset:" "formulaset:" "outrangeset:"   a tag-set text
//   "bottom-of-range:" "top-of-range:"       four hexadecimal digits
//
// A value is every unit after the key up to the next CR LF (or the end of the
// file), untrimmed. The value buffer keeps the first 275 units of a longer
// value. A range value whose first four units are not all hexadecimal digits
// (a shorter value included) leaves the default bound, 0000 or FFFF.
#pragma once

#include <cstdint>

#include "analyse/index.h"
#include "corpus/lexicon.h"
#include "platform/stream.h"
#include "text/ustring.h"

inline constexpr int parameter_value_width = 276;  // units, terminator included (275 + 1)

// Everything kelparse analyses with; the record owns all it refers to, and a
// null field means that stage is off.
struct parameters {
    std::uint16_t bottom_of_range;  // lowest unit of the out-of-range test; 0 by default
    std::uint16_t top_of_range;     // highest unit; FFFF by default
    char* lexicon1_path;
    packed_lexicon* lexicon1;       // answers settled as the sparse index gives them
    char* lexicon2_path;
    packed_lexicon* lexicon2;
    char* affixlist_path;
    lexicon_entry* affixlist;       // sorted longest word form first
    lexicon_entry* defaultset;      // tag sets
    lexicon_entry* numberset;
    lexicon_entry* formulaset;
    lexicon_entry* outrangeset;
    // Where the affixlist's entries are held when it was read from its file
    // (it is then released with them); null for entries on the heap.
    entry_arena* affixlist_entries;
};

// Reads the named parameters file and loads every resource it names. Gives a
// new record owned by the caller, or null after a failure: the file cannot be
// opened, is not a Unicode file or cannot be closed (standard message, all
// streams closed); a lexicon or the affixlist cannot be loaded (the loader's
// message, if any); memory runs out. Whatever was loaded before a failure is
// released.
parameters* load_parameters(const char* name);
// Releases the record and everything it owns. Null is allowed.
void free_parameters(parameters* p);

// Results of the key searches.
enum class key_result {
    not_found,     // the data ended (or a unit FFFF came) before the key
    found,         // the stream stands right after the key
    write_failed,  // copying: a write failed (err_writing "[unknown output file]", all streams closed)
    no_memory,     // memory ran out (err_memory, all streams closed)
};

// Reads on from where the stream stands until the units just read equal the
// key: found, not_found or no_memory.
key_result seek_key(stream in, const unit* key);
// The same with an 8-bit key, widened for the search.
key_result seek_key_ascii(stream in, const char* key);
// Copies the input to the output up to and including the key: found,
// not_found (all the input held written), write_failed or no_memory.
// No program of the suite calls this.
key_result copy_until_key(stream in, stream out, const unit* key);
// No program of the suite calls this.
key_result copy_until_key_ascii(stream in, stream out, const char* key);
