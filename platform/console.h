// platform/console.h: keys, lines and numbers from standard input, and the screen.
//
// One reader serves every kind of console input, so that a line, a number and a
// single key never overtake each other. In a terminal, keys are read without
// waiting for Enter and without echo; an arrow or function key arrives as a
// prefix code (0x00 or 0xE0) followed by a second code on the next key read.
// From the first key read on, the terminal stays without echo (so keys typed
// ahead are not shown either), except while a line or a number is being read;
// its own mode is put back when the process ends. When standard input is not a
// terminal, every byte is one key and a line feed counts as Enter (0x0D), so a
// keystroke script piped in drives a program as typing would; there a byte 00 or
// E0 is the prefix of an extended key and the byte after it its second code.
#pragma once

inline constexpr int con_eof = -1;

// One byte of standard input as typed (no translation); con_eof at the end.
int con_read_byte();
// Puts one byte back; the next read gives it again.
void con_unread_byte(int c);

// Reads one line up to and including its line feed. Keeps at most n-1 bytes and
// a terminator in buf, without the line feed (and without a CR before it); the
// rest of a longer line is read and dropped. Gives the number of bytes kept, or
// con_eof when input ended before any byte of the line.
int con_read_line(char* buf, int n);

// As scanf("%d"): passes over white space, reads an optional sign and digits.
// 1 with *value set when a number was read (the byte after it stays unread),
// 0 when the next byte starts no number (it stays unread), con_eof at the end.
// A number beyond the range of int saturates.
int con_read_int(int* value);

// One key without echo / with echo; con_eof at the end of input.
int con_getkey();
int con_getkey_echo();

// Discards keys typed ahead: in a terminal, what the terminal holds; from a
// pipe nothing, since nothing can have been typed ahead.
void con_discard_pending();

// 1 when standard input is a terminal.
// No program of the suite calls this.
int con_is_terminal();

// Clears the screen when standard output is a terminal; otherwise nothing.
void clear_screen();
