// workbench/console_helpers.h: the workbench's own console layer.
//
// Single-key answers and menu choices read without echo, typed lines and
// integers, blank lines and screen clearing, text centred on an 80-column
// screen, full-screen error dialogs that offer to abort, a pause, an overwrite
// question and a pager for 8-bit text files. All texts are 8-bit; prompts and
// blank lines go to standard output, the texts of the error dialogs to
// standard error. Keys, lines and numbers come from the one reader of
// platform/console.h, so that they never overtake each other.
//
// End of standard input: the helpers that need an answer (ask_yes_no,
// input_integer, input_line, input_line_keys, and the dialogs through
// ask_yes_no) end the process with exit status 1, since no answer can come;
// menu_select gives '\0' and leaves the decision to its caller;
// wait_for_enter simply returns.
#pragma once

#include <cstdio>

#include "platform/console.h"  // clear_screen

// Ends the process with exit status 1 after a short note on standard error:
// standard input has ended where an answer was needed.
[[noreturn]] void end_of_input_stop();

// n lines " " on standard output; nothing for n <= 0.
void print_blank_lines(int n);

// The text centred on 80 columns and a line break on standard output. 1, or -1
// at the first write that failed (nothing further is written).
// No program of the suite calls this.
int print_centred(const char* text);
// The same blanks and text on the given stream, without the line break.
// No program of the suite calls this.
int print_centred_to(const char* text, std::FILE* out);

// "\tPress [ENTER] to continue :  ", then one typed line is read and dropped.
// No program of the suite calls this.
void wait_for_enter();
// A cleared screen with the text centred between blank lines, then the pause.
// No program of the suite calls this.
void show_message_screen(const char* text);
// The same screen, ending with ask_yes_no; gives its answer.
// No program of the suite calls this.
int ask_message_screen(const char* text);

// Full-screen dialogs about a file (or memory). Each asks whether to abort: a
// yes ends the process with exit status 1; a no returns to the caller.
void error_closing_dialog(const char* name);
void error_opening_dialog(const char* name);
// No program of the suite calls this.
void error_reading_dialog(const char* name);
void error_writing_dialog(const char* name);
// No program of the suite calls this.
void memory_error_dialog();

// "\t [[Y]es] or [N]o ?    ", then keys without echo until Y, y or Enter (1)
// or N or n (0); other keys are ignored silently.
int ask_yes_no();

// "Input an integer and press [ENTER]:  ", then one decimal integer as scanf
// "%d" reads it (white space before it skipped). A reply that holds no
// integer gives 0 and stays unread; a number beyond the range of int is held
// at the nearest end of that range. The rest of the line stays unread.
int input_integer();

// "Type and then press [ENTER] :  ", then one line into buffer (size bytes,
// terminator included), without its line end. Enter alone gives "". A line
// too long for the buffer keeps its first size-1 characters (the rest of the
// line is read and dropped) and gives 0; otherwise 1.
int input_line(char* buffer, int size);

// The same prompt; then keys without echo, one character per key code, until
// Enter (not stored) or until 256 codes are stored; then the terminator. The
// buffer holds at least 257 characters. At the end of input the keys read so
// far are kept (the process ends when there were none).
// No program of the suite calls this.
void input_line_keys(char* buffer);

// "\tMake a selection :  " once, then keys without echo until one of allowed
// (a small letter counts as its capital; 00 becomes '^' and E0 '|'). A null
// allowed takes the first key. After a prefix key that is not allowed the next
// key is read with echo and dropped, so an extended key is passed over
// silently. Gives '\0' at the end of input.
char menu_select(const char* allowed);

// Asks before an existing file is overwritten: 0 go on (also when the file does
// not open for reading), 1 refused.
// No program of the suite calls this.
int confirm_overwrite(const char* name);

// Shows an 8-bit text file 24 lines a screen with a pause after each screen.
// 1 shown; 0 when the file could not be opened or closed.
// No program of the suite calls this.
int page_text_file(const char* name);
