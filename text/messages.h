// text/messages.h: the standard messages and console prompts of every program.
//
// Failure messages go to standard error (standard output flushed first); the
// argument-count report, the prompts and the overwrite question go to
// standard output; answers are read as whole lines from standard input.
#pragma once

void err_closing(const char* name);
void err_opening(const char* name);
void err_reading(const char* name);
void err_writing(const char* name);
void err_deleting(const char* name);
void err_renaming(const char* name);
void err_not_unicode(const char* name);
void err_memory();
// No program of the suite calls this.
void err_null_pointer(const char* function);

// Counts include the program name.
void report_argument_count(int required, int supplied);

// 1 for yes, 0 for no; asks again until a line begins with Y, y, N or n.
// At the end of standard input the answer is no.
int prompt_yes_no();
// No program of the suite calls this.
int prompt_yes_no_about(const char* question);
// No program of the suite calls this.
void press_enter();

// 1 when the file opens for reading.
int file_exists(const char* name);
// 0 when the caller may write the file, 1 when the user refused to overwrite it.
int check_overwrite(const char* name);
