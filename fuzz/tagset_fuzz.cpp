// Default set files of any bytes through load_defaultset, and the same units
// as a tag-set text through parse_tagset. Both read one grammar, so when the
// file is a Unicode file whose text holds neither 0000 (the end of a
// ustring) nor FFFF (the end of a file) the two sets must be equal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "corpus/tagset.h"
#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

// Every slot a tag of at most 9 units, every value one or two digits.
bool well_formed(const lexicon_entry* e) {
    for (int k = 0; k < tag_slots; ++k) {
        int n = 0;
        while (n < tag_width && e->tags[k][n] != 0) ++n;
        if (n == tag_width || e->counts[k] > 99) return false;
    }
    return e->id[0] == 0 && e->wordform[0] == 0 && e->next == nullptr;
}

bool same_set(const lexicon_entry* a, const lexicon_entry* b) {
    return std::memcmp(a->tags, b->tags, sizeof a->tags) == 0 &&
           std::memcmp(a->counts, b->counts, sizeof a->counts) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("tagset_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fz::write_file("defaultset.txt", data, size);
    lexicon_entry* from_file = load_defaultset(path.c_str());
    if (open_stream_count() != 0) fz::fail("streams left open by load_defaultset");

    // The units after the mark (an odd last byte is no unit), ended at the first 0000.
    std::vector<unit> text;
    bool comparable = from_file != nullptr;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        unit u = static_cast<unit>(data[i] | (data[i + 1] << 8));
        if (u == 0 || u == end_of_file_unit) comparable = false;
        if (u == 0) break;
        text.push_back(u);
    }
    text.push_back(0);
    lexicon_entry* from_text = parse_tagset(text.data());

    bool ok = well_formed(from_text) && (from_file == nullptr || well_formed(from_file));
    bool equal = !comparable || same_set(from_file, from_text);
    std::free(from_file);
    std::free(from_text);
    if (!ok) fz::fail("a tag set with a tag over 9 units, a value over 99 or a used id, word form or link");
    if (!equal) fz::fail("the file and the text of the same units give different sets");
    return 0;
}
