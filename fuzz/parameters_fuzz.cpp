// Parameters files of any bytes through load_parameters. Two small valid
// lexicon files, lexicon.lex and affixlist.lex, lie beside it for the seeds
// to name; whatever follows the first "#FUZZLEX#" in the input is written as
// a third one, fuzz.lex, so that lexicon contents are fuzzed too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "analyse/parameters.h"
#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

constexpr char separator[] = "#FUZZLEX#";

// UTF-16LE with the mark and CR LF line ends, from ASCII lines ended by "\n".
std::string unicode_file(const char* text) {
    std::string bytes = "\xFF\xFE";
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') bytes.append("\r\0", 2);
        bytes.push_back(*p);
        bytes.push_back('\0');
    }
    return bytes;
}

// The lexicons beside the parameters file, written with the first input:
// the work directory becomes the current one, and libFuzzer must have read
// its command line by then.
void write_lexicons() {
    fz::write_file("lexicon.lex", unicode_file("i000001 market\tNN/12\n"
                                               "i000002 The\tDT/5\n"
                                               "i000003 opened\tVBD/3 VBN/1\n"
                                               "i000004 rose\tVBD/2 NN/1\n"
                                               "i000005 ,\t,/9\n"));
    fz::write_file("affixlist.lex", unicode_file("i000001 #ing\tVBG/7 NN/2\n"
                                                 "i000002 #ed\tVBD/5 VBN/4\n"
                                                 "i000003 #s\tNNS/6 VBZ/3\n"
                                                 "i000004 #ly\tRB/8\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("parameters_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool written = (write_lexicons(), true);
    (void)written;
    std::size_t params_size = size;
    const std::uint8_t* lex = nullptr;
    std::size_t lex_size = 0;
    const std::size_t sep_size = sizeof separator - 1;
    for (std::size_t i = 0; i + sep_size <= size; ++i) {
        if (std::memcmp(data + i, separator, sep_size) == 0) {
            params_size = i;
            lex = data + i + sep_size;
            lex_size = size - i - sep_size;
            break;
        }
    }
    fz::write_file("fuzz.lex", lex, lex_size);
    std::string path = fz::write_file("parameters.txt", data, params_size);
    parameters* p = load_parameters(path.c_str());
    if (open_stream_count() != 0) fz::fail("streams left open by load_parameters");
    free_parameters(p);
    return 0;
}
