// verticalise: raw text to a token file.
//
//   verticalise input_filename output_filename [user_code]
//
// Checks the arguments, makes sure the input opens, runs the verticaliser once
// and turns its result into messages and an exit status.
#include <cstdio>
#include <cstring>

#include "platform/process.h"
#include "platform/samefile.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "tokenise/verticalise.h"

namespace {

int usage() {
    std::puts("Correct call for verticalise:\n");
    std::puts("\tverticalise input_filename output_filename");
    std::puts("\tOR");
    std::puts("\tverticalise input_filename output_filename user_code\n");
    std::puts("where the user_code is a three-character pre-inserted responsibility tag.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* default_code = "*KD";
    const char* user_code = default_code;
    if (argc == 4) {
        if (std::strlen(argv[3]) != std::strlen(default_code)) {
            std::puts("The specified user code (3rd argument) must consist of exactly 3 characters.");
            return 1;
        }
        user_code = argv[3];
    } else if (argc != 3) {
        return usage();
    }
    const char* input = argv[1];
    const char* output = argv[2];

    if (test_open(input, "input", "It has not been verticalised.") != 0) return 1;
    if (refuse_same_file(output, {input})) return 1;

    // Every failure of the run ends with status 1; a missing mark is only a warning.
    return report_vert_result(verticalise_file(input, output, user_code), input, output) ? 1 : 0;
}
