// fuzz/support/fuzz_file.h: the fuzzer's bytes as a real file, for readers
// that open their input by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fz {

// A private directory for this process, made once (under /dev/shm when it
// can be, else /tmp) and made the current directory; files in it are
// rewritten for every input, and it is removed when the process exits. Give
// libFuzzer absolute paths (corpus, artifacts), since they are used after the
// change of directory.
const std::string& work_dir();
// Writes the bytes to NAME in work_dir() and gives the full name.
std::string write_file(const char* name, const std::uint8_t* data, std::size_t size);
// The same for a text.
std::string write_file(const char* name, const std::string& bytes);

}  // namespace fz
