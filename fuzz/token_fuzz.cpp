// Token files of any bytes through load_token, each record written back with
// write_token.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "corpus/token.h"
#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/ustring.h"

namespace {

// libFuzzer's -close_fd_mask hides standard error from the readers' messages;
// a failed check is told on a copy of it taken at start-up.
int report_fd = 2;

[[noreturn]] void fail(const char* what) {
    dprintf(report_fd, "token_fuzz: %s\n", what);
    std::abort();
}

// A step back over units just read cannot fail on a regular file, and memory
// does not run out here: a fatal stop is a fault of the reader.
void fatal_stop_reached() { fail("fatal stop reached"); }

bool terminated(const unit* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    report_fd = dup(2);
    set_fatal_stop_hook(fatal_stop_reached);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fz::write_file("tokens.txt", data, size);
    std::string copy = fz::work_dir() + "/written.txt";
    stream in = open_stream(path.c_str(), "rb");
    stream out = open_stream(copy.c_str(), "wb");
    if (!in || !out) fail("cannot open the files");
    // Callers refuse a file without the mark; the reader must cope either way.
    is_unicode_file(in);
    write_unit(byte_order_mark, out);
    while (token* t = load_token(in)) {
        bool ok = terminated(t->sentence_no, sentence_no_width) && terminated(t->word_no, word_no_width) &&
                  terminated(t->wordform, wordform_width) && terminated(t->user_code, user_code_width);
        for (int k = 0; k < tag_slots; ++k) ok = ok && terminated(t->tags[k], tag_width);
        if (!ok) {
            std::free(t);
            fail("a field of the record has no terminator within its width");
        }
        if (write_token(t, out) != 0) {
            std::free(t);
            fail("write_token failed");
        }
        std::free(t);
    }
    close_stream(in);
    close_stream(out);
    if (open_stream_count() != 0) fail("streams left open");
    return 0;
}
