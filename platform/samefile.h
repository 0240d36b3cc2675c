// platform/samefile.h: refusing an output that is a file the program reads.
//
// Writing over a file that is still to be read, or that has been read but is
// the user's only copy, loses it; so every program tests its output against
// the files it reads before it opens or removes anything for writing. Two
// names are one file when both exist and, links followed, lie on the same
// device with the same inode: the same name, another spelling of its path, a
// hard link and a symbolic link all count. An output that does not exist yet
// is never the same as anything.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// 1 when output and input both exist and are one file, else 0 (also when
// either name is null).
int same_file(const char* output, const char* input);

// "The output file OUTPUT is the same file as the input INPUT; nothing was
// written." and a line end, on standard error (standard output flushed first).
void err_same_file(const char* output, const char* input);

// Tests the output against each input in turn (null names are passed over)
// and reports the first that is the same file with err_same_file. 1 when one
// was found and reported, else 0.
int refuse_same_file(const char* output, std::initializer_list<const char*> inputs);
int refuse_same_file(const char* output, const std::vector<std::string>& inputs);
