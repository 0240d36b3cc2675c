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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("token_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fz::write_file("tokens.txt", data, size);
    std::string copy = fz::work_dir() + "/written.txt";
    stream in = open_stream(path.c_str(), "rb");
    stream out = open_stream(copy.c_str(), "wb");
    if (!in || !out) fz::fail("cannot open the files");
    // Callers refuse a file without the mark; the reader must cope either way.
    is_unicode_file(in);
    write_unit(byte_order_mark, out);
    while (token* t = load_token(in)) {
        bool ok = fz::terminated(t->sentence_no, sentence_no_width) && fz::terminated(t->word_no, word_no_width) &&
                  fz::terminated(t->wordform, wordform_width) && fz::terminated(t->user_code, user_code_width);
        for (int k = 0; k < tag_slots; ++k) ok = ok && fz::terminated(t->tags[k], tag_width);
        if (!ok) {
            std::free(t);
            fz::fail("a field of the record has no terminator within its width");
        }
        if (write_token(t, out) != 0) {
            std::free(t);
            fz::fail("write_token failed");
        }
        std::free(t);
    }
    close_stream(in);
    close_stream(out);
    if (open_stream_count() != 0) fz::fail("streams left open");
    return 0;
}
