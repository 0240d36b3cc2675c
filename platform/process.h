// platform/process.h: ending the process, console order, files and commands.
#pragma once

#include <cstdarg>

// The fatal stop: standard output is flushed, every open stream is closed and
// the process ends with exit status 1. The caller prints its message first.
[[noreturn]] void fatal_stop();
// For fuzzing harnesses only: a hook that fatal_stop calls after closing the
// streams and before ending the process (it may throw to unwind back into the
// harness). Programs never set it.
// No program of the suite calls this.
void set_fatal_stop_hook(void (*hook)());

// Standard error, printf-style; standard output is flushed first so that a
// terminal shows both in the order the program wrote them.
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err_vprintf(const char* format, std::va_list args);

// Renames a file, but never over an existing file of the new name: 0 when
// renamed, -1 when the new name exists or the rename failed. A file whose new
// name lies on another file system is moved there (copied, then removed).
int rename_noreplace(const char* from, const char* to);
// Removes a file: 0 when removed, -1 otherwise.
int remove_file(const char* name);
// 1 when name (its links followed) is a regular file, else 0: a device such as
// /dev/full or a pipe named as an output is written to, never removed.
int is_regular_file(const char* name);

// Runs `script` through /bin/sh in the current directory, with args[0..argc-1]
// as the positional parameters $1, $2, ... (each reaches the script as one word,
// never re-read by the shell). Standard input, output and error are inherited.
// Gives the command's exit status, or -1 when it could not be started or was
// ended by a signal. The command runs in a process group of its own; a signal
// that ends this process (platform/cleanup.h) is passed on to that group.
int run_shell(const char* script, const char* const* args, int argc);

// Takes the lock of the current directory that one run at a time may hold,
// through the lock file `name` there (made when missing, never through a
// link). 0 when taken (the file goes when the lock is given back or a signal
// ends the process); 1 when another process holds it; -1 when the file cannot
// be made or locked. A lock file that a killed process left blocks nobody.
int lock_directory(const char* name);
// Gives the lock back and removes its file.
void unlock_directory(const char* name);
