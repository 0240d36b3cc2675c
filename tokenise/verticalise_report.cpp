// tokenise/verticalise_report.cpp: the messages of verticalise and kelsplit
// for a result of the verticaliser.
#include <cstdio>

#include "platform/process.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "tokenise/verticalise.h"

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
