// text/files.h: opening the file of a reader or a writer.
//
// Most readers and writers of the suite begin alike: open the file, test or
// write the mark FEFF, and after a failure report it, close every open stream
// of the process and give up. These operations are that beginning; a caller
// names only the messages that differ from the standard ones of messages.h.
#pragma once

#include "platform/stream.h"
#include "text/messages.h"

// Reports a failure concerning the named file.
using file_report = void (*)(const char* name);

// Each gives the open stream, or after a failure (reported through the
// matching report, which is given the file's name) closes all open streams of
// the process and gives a null stream.

// Opens name for reading (binary).
stream open_input(const char* name, file_report on_open = err_opening);
// Opens name for reading and reads its first unit, which must be the mark
// FEFF (on_mark when it is not; the unit is consumed either way).
stream open_unicode_input(const char* name, file_report on_open = err_opening,
                          file_report on_mark = err_not_unicode);
// Creates name, or empties it, for writing (binary).
stream create_output(const char* name, file_report on_open = err_opening);
// Creates or empties name and writes the mark FEFF (on_write when that fails).
stream create_unicode_output(const char* name, file_report on_open = err_opening,
                             file_report on_write = err_writing);

// The common end: each closes the stream; 0, or after a failed close (reported
// through on_close) closes all open streams of the process and gives 1.

// Closes an input, or any stream the caller is done with.
int close_input(stream in, const char* name, file_report on_close = err_closing);
// Closes an output; once closed it is complete, so no longer removed when a
// signal stops the process.
int finish_output(stream out, const char* name, file_report on_close = err_closing);
