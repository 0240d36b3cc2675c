// tokenise/verticalise_report.cpp: what verticalise and kelsplit share before
// and after the verticaliser: the test-open of a file and the messages for a
// result.
#include <cstdio>

#include "platform/process.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "tokenise/verticalise.h"

// Only opens the file read-only in binary mode and closes it again, so main can refuse a missing
// or unreadable input before verticalise_file creates or empties the output file.
int test_open(const char* name, const char* what, const char* after) {
    stream s = open_stream(name, "rb");
    if (!s) {
        std::printf("The %s file \"%s\" does not exist or cannot be opened.\n", what, name);
        std::puts(after);
        return 1;
    }
    // A failed close of this test stream counts as a failure like a failed open: every stream
    // still open is closed before the abort message, and the caller gets 1.
    if (close_stream(s) != 0) {
        err_closing(name);
        close_all_streams();
        err_printf("A test file has failed to close -- program aborting.");
        return 1;
    }
    return 0;
}

// Both successful results return false and leave open streams alone. Every failure case breaks out
// of the switch to the shared close_all_streams and true, so a new failure value needs only its
// message here.
bool report_vert_result(vert_result result, const char* input, const char* output) {
    switch (result) {
    case vert_result::done:
        return false;
    case vert_result::done_no_mark:
        std::printf("File \"%s\" may not be a Unicode text file.\nThe output may contain errors.", input);
        return false;
    case vert_result::input_open:
        err_opening(input);
        break;
    case vert_result::input_read:
        err_reading(input);
        break;
    case vert_result::input_close:
        err_closing(input);
        break;
    case vert_result::output_open:
        err_opening(output);
        break;
    case vert_result::output_write:
        err_writing(output);
        break;
    case vert_result::output_close:
        err_closing(output);
        break;
    case vert_result::memory:
        err_memory();
        err_printf("Program aborting due to memory error.");
        break;
    }
    close_all_streams();
    return true;
}
