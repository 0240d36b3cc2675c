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
// length limit. It prints nothing; report_vert_result turns its result into
// the messages that both programs print.
#pragma once

#include "platform/stream.h"

// Results of verticalise_file.
enum class vert_result {
    done,           // complete; the input began with the mark
    input_open,     // input cannot be opened; output not touched
    input_read,     // input empty (output 0 bytes), or stepping back failed
    input_close,    // closing the input failed; output complete
    output_open,    // output cannot be opened
    output_write,   // a write failed; output holds what came before
    output_close,   // closing the output failed
    memory,         // a working string could not be made
    done_no_mark,   // complete, but the input had no mark
};

// Verticalises input_filename into output_filename (created or emptied).
// user_code must hold exactly 3 bytes; callers check this. Gives one of the
// results above; before any failure every open stream of the process is closed.
vert_result verticalise_file(const char* input_filename, const char* output_filename, const char* user_code);
// The same into a stream already open for writing (a temporary file the caller
// made), which it closes.
vert_result verticalise_to_stream(const char* input_filename, stream out, const char* user_code);

// The messages of verticalise and kelsplit for a result: input names the
// input, output the file the user named as output. Gives false for done and
// done_no_mark (the latter reported as a warning), true for every failure,
// after closing all open streams.
bool report_vert_result(vert_result result, const char* input, const char* output);

// The first check of both programs: opens a file for reading and closes it
// again. 0 when both worked; otherwise prints "The WHAT file "NAME" does not
// exist or cannot be opened." and the line `after`, or the texts of a failed
// close (all open streams then closed), and gives 1.
int test_open(const char* name, const char* what, const char* after);
