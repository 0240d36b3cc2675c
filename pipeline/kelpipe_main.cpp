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
#include "platform/cleanup.h"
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

// The raw text file's name, with no line end, as the listfile of the run: a
// new file of a name no other file has, its name left in temp_listfile; 0 when
// written.
char temp_listfile[cleanup_name_max];

int write_temp_listfile(const char* name) {
    stream out = create_temp(nullptr, temp_listfile_stem, temp_listfile, sizeof temp_listfile);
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

int run(bool single, const char* instantiation_name, const char* name) {
    if (single && write_temp_listfile(name) != 0) return 1;
    pipeline_result result = run_pipeline(instantiation_name, single ? temp_listfile : name);
    if (result == pipeline_result::aborted) return 1;  // the temporary listfile stays
    if (single) cleanup_remove(temp_listfile);
    return result == pipeline_result::all_done ? 0 : 1;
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

    // The stage files have fixed names here: one run at a time.
    switch (lock_directory(lock_file)) {
    case 0:
        break;
    case 1:
        err_printf("Another kelpipe is running in this directory. Kelpipe aborts.\n");
        return 1;
    default:
        err_printf("The lock file \"%s\" cannot be created. Kelpipe aborts.\n", lock_file);
        return 1;
    }
    int status = run(single, argv[1], argv[2]);
    unlock_directory(lock_file);
    return status;
}
