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

// source: the program's input; tagged: its output. 0 when the restored file
// was built (also when only deleting the tagged file or the final rename
// failed, each reported); 1 when the work was abandoned, all open streams then
// closed and the tagged file left as it was. A word-form mismatch reports
// "ERROR! tokenisation match broke down at s%d w%d!" and gives 1.
// When final_step_failed is given, it is set to 1 when deleting the tagged
// file or the final rename failed (the restored file then stays under the
// temporary name), else to 0. After a return of 1 the temporary file stays
// too; every message about it names its unique name.
int restore_comments(const char* source, const char* tagged, int* final_step_failed = nullptr);
