// Token files of any bytes through load_token, each record written back with
// write_token; read again in runs of lines, the file gives the same records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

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
    std::vector<token> records;
    while (token* t = load_token(in)) {
        records.push_back(*t);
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
    // Read again in runs of plain lines where the buffer holds them, and one
    // by one elsewhere, the file gives the same records.
    in = open_stream(path.c_str(), "rb");
    if (!in) fz::fail("cannot open the file again");
    is_unicode_file(in);
    std::size_t n = 0;
    token again;
    auto same = [&](const token& r) {
        if (n >= records.size() || std::memcmp(&r, &records[n], sizeof r) != 0)
            fz::fail("a line read in a run reads otherwise one by one");
        ++n;
    };
    for (;;) {
        token_line run[4];
        if (unsigned got = read_token_lines(run, 4, in)) {
            for (unsigned i = 0; i < got; ++i) {
                token_from_line(&again, run[i]);
                same(again);
            }
            continue;
        }
        token_line line;
        if (!read_token_in_place(&again, &line, in)) break;
        if (line.bytes != nullptr) token_from_line(&again, line);
        same(again);
    }
    if (n != records.size()) fz::fail("reading in runs ends elsewhere");
    close_stream(in);
    if (open_stream_count() != 0) fz::fail("streams left open");
    return 0;
}
