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

// Failed checks. libFuzzer's -close_fd_mask hides standard error from the
// readers' messages, so a check failure is told on a copy of it taken by
// report_checks_as, which also makes a fatal stop a failed check: on these
// inputs memory does not run out and a step back never fails, so a fatal
// stop is a fault of the reader. Call it from LLVMFuzzerInitialize.
void report_checks_as(const char* target);
// Tells "TARGET: what" and aborts, which libFuzzer takes as a finding.
[[noreturn]] void fail(const char* what);
// Whether a fixed-width field holds its terminator.
bool terminated(const std::uint16_t* field, int width);

}  // namespace fz
