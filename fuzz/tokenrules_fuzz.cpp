// Token rules files through retokenise. The input is the rules file; when it
// holds the marker "KELTOKEN", the bytes after the marker are the token file
// instead of the small fixed one, so rules and tokens can be mutated together.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "tokenise/retokenise.h"

namespace {

struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

std::string utf16(const char16_t* s) {
    std::string bytes;
    for (; *s; ++s) {
        bytes += static_cast<char>(*s & 0xFF);
        bytes += static_cast<char>(*s >> 8);
    }
    return bytes;
}

// Tokens as kelsplit's verticalising step writes them, with a comment line, a
// markup token, Devanagari with vowel signs and a word form of 98 units.
const char16_t fixed_tokens[] =
    u"\uFEFF/ a comment line\r\n"
    u"s00001 w001 The\t*** \r\n"
    u"s00001 w002 farmer\t*** \r\n"
    u"s00001 w003 '\t*** \r\n"
    u"s00001 w004 s\t*** \r\n"
    u"s00001 w005 ice\t*** \r\n"
    u"s00001 w006 cream\t*** \r\n"
    u"s00001 w007 cannot\t*** \r\n"
    u"s00001 w008 candle\t*** \r\n"
    u"s00001 w009 <p>\t*VE NULL\r\n"
    u"s00002 w001 \u0915\u093F\u0938\u093E\u0928\t*** \r\n"
    u"s00002 w002 \u0932\u0921\u093C\u0915\u0947\t*** \r\n"
    u"s00002 w003 \u093F\t*** \r\n"
    u"s00002 w004 "
    u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    u"\t*** \r\n"
    u"s00002 w005 b\t*** \r\n"
    u"s00002 w006 .\t*** \r\n";

const char16_t exceptions[] =
    u"\uFEFFi000001 candle\t\r\n"
    u"i000002 candles\t\r\n"
    u"i000003 \u0932\u0921\u093C\u0915\u0947\t\r\n";

constexpr char marker[] = "KELTOKEN";

std::string tokens_path, exceptions_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    tokens_path = fz::write_file("tokens.txt", utf16(fixed_tokens));
    exceptions_path = fz::write_file("exceptions.txt", utf16(exceptions));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* end = data + size;
    const std::uint8_t* cut = std::search(data, end, marker, marker + sizeof marker - 1);
    std::string rules = fz::write_file("tokenrules.txt", data, static_cast<std::size_t>(cut - data));
    std::string input = tokens_path;
    if (cut != end) {
        const std::uint8_t* tokens = cut + sizeof marker - 1;
        input = fz::write_file("input.txt", tokens, static_cast<std::size_t>(end - tokens));
    }
    std::string output = fz::work_dir() + "/output.txt";
    try {
        retokenise(input.c_str(), output.c_str(), rules.c_str(), exceptions_path.c_str());
    } catch (const fatal_stopped&) {
    }
    if (open_stream_count() != 0) std::abort();  // a stream left open
    return 0;
}
