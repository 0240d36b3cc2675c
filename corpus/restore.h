// corpus/restore.h: putting the comment lines of a token file back.
//
// A program that rewrites a token file loses its comment lines (lines whose
// first unit is "/"). restore_comments rebuilds the output with the source's
// comment lines in their places among the tokens, pairing the tokens of the
// two files by order and checking that their word forms are identical.
#pragma once

#include "text/ustring.h"

struct lexicon_entry;

// The restored file is built in a new file beside the tagged file, named after
// this stem with a unique ending (stem.XXXXXX), and then renamed to the tagged
// file's name.
inline constexpr const char restore_temp_name[] = "____tagfile_restore_001-temp.txt";

// What became of a restoration.
enum class restore_result {
    done,               // the restored file has taken the tagged file's name
    final_step_failed,  // built, but deleting the tagged file or the final rename
                        // failed (reported); the restored file stays under the
                        // temporary file's unique name
    abandoned,          // all open streams closed, the tagged file left as it was;
                        // the temporary file, once made, stays with what it holds
};

// source: the program's input; tagged: its output. A word-form mismatch
// reports "ERROR! tokenisation match broke down at s%d w%d!" and abandons the work.
//
// unchanged: the caller vouches that the restored file would be the tagged
// file's bytes (see nothing_to_restore). The tagged file then takes the
// temporary file's place, where that leaves the same file as a restoration
// would: a regular file of one link with the owner, group, mode and extended
// attributes of the new temporary file. Otherwise, and when that swap cannot
// start, the restoration runs in full. Every message and result is the same.
restore_result restore_comments(const char* source, const char* tagged, bool unchanged = false);

// For a program that wrote one token/tag line for each token its reader read
// from the source, with the token's very word form: whether its restoration
// would give the tagged file's bytes. pass_done: the whole pass and the close
// of the output succeeded; plain_lines: every line written is plain (its
// record written again gives the same units), as lines of records that the
// token reader filled are when the program's own tags are plain_tag. Also
// the token reader must have passed over no line (no comment line lay where
// the reader stood, so none would be put back).
bool nothing_to_restore(bool pass_done, bool plain_lines);

// Whether a tag (its units before the terminator) reads back from a token/tag
// line as that very tag: none of its units ends a tag or the file for the
// token reader.
bool plain_tag(const unit* tag);
// Whether every tag of a tag set or entry (to its first empty slot) is
// plain_tag; true for null.
bool plain_tags(const lexicon_entry* set);
