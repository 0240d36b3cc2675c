// kelsplit: raw text to a token file, verticalised and then retokenised.
//
//   kelsplit input_filename output_filename tokenrules_filename exceptions_filename [user_code]
//
// Checks the arguments and the three input files, asks before an existing
// output file is replaced, verticalises the input into a new intermediate file
// in the current directory, retokenises that into the output, and removes the
// intermediate file after a successful run.
#include <cstdio>
#include <cstring>

#include "platform/cleanup.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "tokenise/retokenise.h"
#include "tokenise/verticalise.h"

namespace {

const char* const intermediate_stem = "____retokenise_intermed.txt";

int usage() {
    std::puts("Correct call for kelsplit:\n");
    std::puts("\tkelsplit input_filename output_filename tokenrules_filename exceptions_filename");
    std::puts("\tOR");
    std::puts("\tkelsplit input_filename output_filename tokenrules_filename exceptions_filename user_code\n");
    std::puts("where the user_code is a three-character pre-inserted responsibility code.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* user_code = "***";
    if (argc == 6) {
        if (std::strlen(argv[5]) != 3) {
            std::puts("The specified user code (last argument) must consist of exactly 3 characters.");
            return 1;
        }
        user_code = argv[5];
    } else if (argc != 5) {
        return usage();
    }
    const char* input = argv[1];
    const char* output = argv[2];
    const char* tokenrules = argv[3];
    const char* exceptions = argv[4];

    if (test_open(input, "input", "It has not been verticalised.") != 0) return 1;
    if (test_open(tokenrules, "tokenrules", "Program aborts.") != 0) return 1;
    if (test_open(exceptions, "exceptions", "Program aborts.") != 0) return 1;

    if (check_overwrite(output) != 0) {
        std::puts("Program aborts.");
        close_all_streams();
        return 1;
    }

    // The intermediate file is new, of a name no other file has (it stays
    // under that name after a failure).
    static char intermediate[cleanup_name_max];
    stream temp = create_temp(nullptr, intermediate_stem, intermediate, sizeof intermediate);
    // A failed verticalising step stops the run, so that retokenising never
    // works on an incomplete intermediate file; a missing mark is only a
    // warning. Failures are reported with the output's name.
    vert_result result = temp ? verticalise_to_stream(input, temp, user_code) : vert_result::output_open;
    if (report_vert_result(result, input, output)) return 1;

    if (retokenise(intermediate, output, tokenrules, exceptions) != 0) {
        std::puts("Error retokenising: output may contain errors.");
        close_all_streams();
        return 1;
    }
    cleanup_remove(intermediate);  // a failed removal is not reported
    return 0;
}
