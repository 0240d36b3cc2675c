// platform/cleanup.h: what a process leaves behind, and how it ends by a signal.
//
// A process keeps a small table of files to remove when SIGINT, SIGTERM or
// SIGHUP ends it: the output it is still writing and its temporary files. The
// handler puts the terminal back (when the console changed it), passes the
// signal on to a running child's process group and waits for it, removes the
// files of the table, and then ends the process by the same signal (default
// action restored, the signal raised again), so that its caller sees how it
// ended. The handler touches only fixed storage and async-signal-safe calls.
// A signal that was ignored when the process started stays ignored.
//
// Temporary files are made new beside the file they stand in for: the stem, a
// dot and six letters or digits that no other file of the directory has,
// created exclusively and never through a link.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include "platform/stream.h"

// Longest file name the table keeps (with its terminator).
inline constexpr std::size_t cleanup_name_max = 4096;

// Adds a file to remove on a signal (the name is copied; relative names are
// taken in the current directory). 0 when added, 1 when the table is full or
// the name too long. The handlers are installed on first use.
int cleanup_add(const char* name);
// The file is complete, renamed or gone: no longer removed on a signal.
void cleanup_done(const char* name);
// Removes a file of the table and takes it out: as remove_file.
int cleanup_remove(const char* name);

// Opens an output as open_stream does and, when it is a regular file (not a
// device or a pipe), adds it to the table in the same step.
stream open_output(const char* name, const char* mode);

// Creates a new temporary file in the directory of `beside` (the current
// directory when beside is null or has no "/") named stem.XXXXXX, opens it for
// writing and adds it to the table. Its name goes to name[0..cap-1], also when
// the creation fails (the name last tried, for the message). no_stream when
// it cannot be created.
stream create_temp(const char* beside, const char* stem, char* name, std::size_t cap);

// While held, the three signals wait: for swapping one file for another,
// where a removal in between would lose both.
void hold_signals();
void release_signals();

// The console's hook that puts the terminal back; it installs the handlers.
void set_terminal_restore(void (*hook)());
// The child whose process group (of which it is the leader) a signal is
// passed on to before the files are removed; 0 for none.
void set_signal_child(pid_t child);

// Ends the process by sig: default action restored, the signal raised again.
[[noreturn]] void end_by_signal(int sig);
