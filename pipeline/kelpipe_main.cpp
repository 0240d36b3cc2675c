// kelpipe: tags raw text files by running the stage programs of an instantiation file.
//
//   kelpipe instantiation_filename raw_text_filename
//   kelpipe instantiation_filename listfile_filename L
//
// Single-file mode writes the one name into a listfile of its own, so both
// forms run the same list.
#include <cstdio>
#include <cstring>

#include "pipeline/kelpipe.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/ascii.h"
#include "text/messages.h"

namespace {

int usage(const char* first_line) {
    std::puts(first_line);
    std::puts(" ");
    std::puts("kelpipe instantiation_filename raw_text_filename");
    std::puts("OR");
    std::puts("kelpipe instantiation_filename listfile_filename L");
    std::puts(" ");
    return 1;
}

// The raw text file's name, with no line end, as the listfile of the run; 0 when written.
int write_temp_listfile(const char* name) {
    stream out = open_stream(temp_listfile, "w");
    if (!out) {
        std::puts("Error creating internal file. Kelpipe aborts.");
        close_all_streams();
        return 1;
    }
    std::size_t len = std::strlen(name);
    if (stream_write(name, 1, len, out) != len) {
        std::puts("Error writing to internal file. Kelpipe aborts.");
        close_all_streams();
        return 1;
    }
    if (close_stream(out) != 0) {
        err_closing(temp_listfile);
        close_all_streams();
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool single = false;
    if (argc == 3) {
        single = true;
    } else if (argc == 4) {
        if (!strsame(argv[3], "L") && !strsame(argv[3], "l"))
            return usage("Incorrect third argument. Correct call format:");
    } else {
        return usage("Incorrect number of arguments. Correct call format:");
    }

    if (single && write_temp_listfile(argv[2]) != 0) return 1;
    pipeline_result result = run_pipeline(argv[1], single ? temp_listfile : argv[2]);
    if (result == pipeline_result::aborted) return 1;  // the temporary listfile stays
    if (single) remove_file(temp_listfile);
    return result == pipeline_result::all_done ? 0 : 1;
}
