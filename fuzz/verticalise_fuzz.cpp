// Raw text of any bytes through the verticaliser core, with checks on the
// shape of the token file it writes (its lines are read by token_fuzz).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/ustring.h"
#include "tokenise/verticalise.h"

namespace {

// The whole output file.
std::string read_all(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("verticalise_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in = fz::write_file("raw.txt", data, size);
    std::string out = fz::work_dir() + "/vertical.txt";
    std::remove(out.c_str());

    vert_result r = verticalise_file(in.c_str(), out.c_str(), "KA1");
    if (open_stream_count() != 0) fz::fail("streams left open by verticalise_file");
    // On a working disk only an empty input fails: no first unit (0 or 1
    // byte), or a first unit FFFF, which ends the text; the output stays empty.
    std::string bytes = read_all(out);
    if (size < 2 || (data[0] == 0xFF && data[1] == 0xFF)) {
        if (r != vert_result::input_read) fz::fail("empty input not reported as empty");
        if (!bytes.empty()) fz::fail("output of an empty input not empty");
        return 0;
    }
    bool marked = data[0] == 0xFF && data[1] == 0xFE;
    if (r != (marked ? vert_result::done : vert_result::done_no_mark)) fz::fail("unexpected result for a readable input");

    // The mark, then whole token lines, each ended by CR LF.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || std::memcmp(bytes.data(), "\xFF\xFE", 2) != 0)
        fz::fail("output is no Unicode file");
    if (bytes.size() > 2 && bytes.compare(bytes.size() - 4, 4, "\r\0\n\0", 4) != 0)
        fz::fail("output does not end with CR LF");
    return 0;
}
