// tokenise/verticalise.h: the verticaliser, raw text to a token file.
//
// Raw text is a Unicode file of running text with markup in angle brackets.
// The verticaliser cuts it into tokens and writes one token line per token:
//
//   "s%05d w%03d " token TAB code CR LF
//
// after a leading mark FEFF. The code is the user code and one blank, or
// "*VE NULL" for markup. It works as a stream: each unit is written as soon as
// it is known to belong to the token, so no token is buffered and none has a
// length limit. It prints nothing; the caller turns the result into messages.
#pragma once

#include "platform/stream.h"

// Results of verticalise_file.
inline constexpr int vert_done = 0;             // complete; the input began with the mark
inline constexpr int vert_input_open = 1;       // input cannot be opened; output not touched
inline constexpr int vert_input_read = 2;       // input empty (output 0 bytes), or stepping back failed
inline constexpr int vert_input_close = 3;      // closing the input failed; output complete
inline constexpr int vert_output_open = 4;      // output cannot be opened
inline constexpr int vert_output_write = 5;     // a write failed; output holds what came before
inline constexpr int vert_output_close = 6;     // closing the output failed
inline constexpr int vert_memory = 7;           // a working string could not be made
inline constexpr int vert_done_no_mark = 8;     // complete, but the input had no mark

// Verticalises input_filename into output_filename (created or emptied).
// user_code must hold exactly 3 bytes; callers check this. Gives one of the
// results above; before any of 1 to 7 every open stream of the process is closed.
int verticalise_file(const char* input_filename, const char* output_filename, const char* user_code);
// The same into a stream already open for writing (a temporary file the caller
// made), which it closes.
int verticalise_to_stream(const char* input_filename, stream out, const char* user_code);
