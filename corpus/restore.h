// corpus/restore.h: putting the comment lines of a token file back.
//
// A program that rewrites a token file loses its comment lines (lines whose
// first unit is "/"). restore_comments rebuilds the output with the source's
// comment lines in their places among the tokens, pairing the tokens of the
// two files by order and checking that their word forms are identical.
#pragma once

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
restore_result restore_comments(const char* source, const char* tagged);
