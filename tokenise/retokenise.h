// tokenise/retokenise.h: token rules, and retokenising a token file by them.
//
// Retokenising reads a token file, merges neighbouring tokens or splits a token
// into pieces by the rules of a token rules file, and writes a new token file.
// A word form listed in an exceptions file (a lexicon file) is left alone. Each
// piece split off a token follows a split marker line, "/>" CR LF, or "/>"
// U+0905 CR LF when the piece began with a dependent vowel sign (that sign is
// then written as its independent vowel). Tokens keep their numbers.
//
// Token rules file: a Unicode file of lines
//
//   type " " left "|" right CR LF
//
// where type is "merge", "mergespace", "mergescore" or "split" and each part
// holds at most 9 units. The type word is everything before the first blank,
// line ends included: a "/" in it makes the rest of its line a comment, an
// unknown type word makes the rest of its line be skipped, and so a blank line
// also swallows the line after it. A part that does not fit its 9 units makes
// the reader drop the rest of its line, and the line gives no rule. At most 100
// rules are read.
#pragma once

#include <cstdint>

#include "platform/stream.h"
#include "text/ustring.h"

inline constexpr int max_tokenrules = 100;
inline constexpr int tokenrule_part_width = 10;     // units, terminator included (9 + 1)
inline constexpr int tokenrule_pattern_width = 20;  // units, terminator included (18 + 1)
inline constexpr int tokenrule_merge = 1;           // merge, mergespace, mergescore
inline constexpr int tokenrule_split = 2;           // split
inline constexpr int max_pushed_back = 12;          // tokens a split can push back at one time
// Rule changes allowed to one token of the input together with the pieces
// split off it; once they are used up these are written as they stand. So
// merges and splits that undo each other cannot keep the pass going for ever.
inline constexpr int max_changes_per_input_token = 1000;

struct tokenrule {
    unit joiner;                               // put between merged forms: 0, " " or "_"
    std::int32_t type;                         // tokenrule_merge or tokenrule_split
    unit left[tokenrule_part_width];           // matched against the first token (or the word)
    unit right[tokenrule_part_width];          // matched against the second token (or the piece)
    unit pattern[tokenrule_pattern_width];     // left followed by right
};

// A new rule with an empty joiner, empty parts and type 0; the reader sets the
// type. Exhausted memory: err_memory and the fatal stop. Release with std::free.
tokenrule* new_tokenrule();

// Reads rules from a token rules file whose byte-order mark has been read,
// into rules[0..], until the file ends or max_tokenrules rules are read. Gives
// the number read; the slots after the last rule are set to null. The caller
// owns the rules and releases each with std::free.
int read_tokenrules(stream in, tokenrule* rules[max_tokenrules]);

// Retokenises the token file input_filename into output_filename (created or
// replaced) by the rules of tokenrules_filename, leaving alone every word form
// of the lexicon file exceptions_filename (one without entries lists none).
// Gives 0 on success; on failure prints the standard message naming the file,
// closes all open streams and gives 1 (an output already created keeps what
// was written).
int retokenise(const char* input_filename, const char* output_filename, const char* tokenrules_filename,
               const char* exceptions_filename);
