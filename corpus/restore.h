// corpus/restore.h: putting the comment lines of a token file back.
//
// A program that rewrites a token file loses its comment lines (lines whose
// first unit is "/"). restore_comments rebuilds the output with the source's
// comment lines in their places among the tokens, pairing the tokens of the
// two files by order and checking that their word forms are identical.
#pragma once

// The restored file is built here, in the current directory, and then renamed
// to the tagged file's name.
inline constexpr const char restore_temp_name[] = "____tagfile_restore_001-temp.txt";

// source: the program's input; tagged: its output. 0 when the restored file
// has replaced the tagged file; 1 when the work was abandoned, all open
// streams then closed and the tagged file left as it was (a failed final
// rename is reported and leaves the restored text in the temporary file). A
// word-form mismatch reports "ERROR! tokenisation match broke down at s%d w%d!"
// and gives 1.
int restore_comments(const char* source, const char* tagged);
