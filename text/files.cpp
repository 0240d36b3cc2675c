// text/files.cpp: the common beginning of the readers and writers.
#include "text/files.h"

#include "platform/cleanup.h"
#include "text/ustring.h"

namespace {

stream give_up(file_report report, const char* name) {
    report(name);
    close_all_streams();
    return no_stream;
}

stream open_reporting(const char* name, const char* mode, file_report on_open) {
    stream s = open_stream(name, mode);
    return s ? s : give_up(on_open, name);
}

}  // namespace

stream open_input(const char* name, file_report on_open) { return open_reporting(name, "rb", on_open); }

stream open_unicode_input(const char* name, file_report on_open, file_report on_mark) {
    stream in = open_input(name, on_open);
    if (!in) return no_stream;
    return is_unicode_file(in) ? in : give_up(on_mark, name);
}

// An output goes on the table of files removed when a signal stops the
// process, until its writer says it is complete.
stream create_output(const char* name, file_report on_open) {
    stream out = open_output(name, "wb");
    return out ? out : give_up(on_open, name);
}

int close_input(stream in, const char* name, file_report on_close) {
    if (close_stream(in) == 0) return 0;
    give_up(on_close, name);
    return 1;
}

int finish_output(stream out, const char* name, file_report on_close) {
    if (close_input(out, name, on_close) != 0) return 1;
    cleanup_done(name);
    return 0;
}

stream create_unicode_output(const char* name, file_report on_open, file_report on_write) {
    stream out = create_output(name, on_open);
    if (!out) return no_stream;
    return write_unit(byte_order_mark, out) == byte_order_mark ? out : give_up(on_write, name);
}
