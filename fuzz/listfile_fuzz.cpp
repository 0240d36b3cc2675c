// Listfiles through kelpipe's reader: run_pipeline with a fixed instantiation
// file whose stage 1 command is empty, so each listed name is test-opened and
// abandoned at stage 1 without any command being run. Inputs holding a "/"
// are passed over: names stay inside the work directory, so no device or
// pipe of the system is ever opened.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_file.h"
#include "pipeline/kelpipe.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

// Every command line is its label alone: no stage command has any text.
const char instantiation_text[] =
    "/ no stage runs\n"
    "Tokeniser:\nNULL\n"
    "Analyser:\nNULL\n"
    "Disambiguator:\nNULL\n"
    "Decider:\nNULL\n"
    "Stage 5:\nNULL\n";

std::string instantiation_name;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    instantiation_name = fz::write_file("instantiation.txt", instantiation_text);
    fz::write_file("input.txt", "a text\r\n");  // a name that opens
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::memchr(data, '/', size) != nullptr) return 0;
    std::string name = fz::write_file("files.list", data, size);
    try {
        run_pipeline(instantiation_name.c_str(), name.c_str());
    } catch (const fatal_stopped&) {
    }
    if (open_stream_count() != 0) std::abort();  // a stream left open
    return 0;
}
