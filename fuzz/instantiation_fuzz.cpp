// Instantiation files through kelpipe's reader: run_pipeline with an empty
// listfile reads and checks the file and runs no stage; load_instantiation
// then gives the lines whose stage commands and extra arguments are taken.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_file.h"
#include "pipeline/instantiation.h"
#include "pipeline/kelpipe.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

std::string empty_list;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    empty_list = fz::write_file("empty.list", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = fz::write_file("instantiation.txt", data, size);
    try {
        run_pipeline(name.c_str(), empty_list.c_str());
        if (open_stream_count() != 0) std::abort();

        static instantiation inst;
        if (load_instantiation(name.c_str(), inst) == inst_result::ok) {
            for (int i = 0; i < 2 * stage_count; ++i)
                if (std::memchr(inst.line[i], 0, text_piece) == nullptr) std::abort();
            for (int stage = 1; stage <= stage_count; ++stage) {
                const char* command = stage_command(inst, stage);
                const char* line = inst.line[2 * (stage - 1)];
                if (command < line || command > line + std::strlen(line)) std::abort();
                if (std::strlen(stage_extra(inst, stage)) >= static_cast<std::size_t>(text_piece)) std::abort();
            }
        }
    } catch (const fatal_stopped&) {
    }
    if (open_stream_count() != 0) std::abort();  // a stream left open
    return 0;
}
