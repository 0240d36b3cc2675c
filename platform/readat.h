// platform/readat.h: reading chosen parts of a regular file where they lie.
//
// A reader that needs only some parts of a large file (the rows of a
// transition matrix that a look-up can reach) reads each of them at its
// offset, with no pass over the rest and no memory for it. Such a file is not
// one of the registry's streams: its reader opens and closes it here
// (is_regular_file of process.h tells whether a file is one).
#pragma once

#include <cstddef>
#include <cstdint>

// Opens name for reading; -1 when the platform refuses, errno then telling why.
int open_read_at(const char* name);
// Reads exactly n bytes from offset into buf: 0 when all of them were read,
// 1 after a read error or when the file ends first.
int read_at(int fd, void* buf, std::size_t n, std::uint64_t offset);
// Closes; 0 on success, 1 when the close failed.
int close_read_at(int fd);
