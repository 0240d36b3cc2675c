// Any bytes as a token/tag line (an "s" put before them) read the reader's
// ways: a line told plain from its masks (either vector pass) reads as the
// field-by-field scan reads it, and a line the scan field by field takes
// reads unit by unit to the same record and the same end.
#include <cstring>
#include <utility>
#include <vector>

#include "corpus/token.h"
#include "fuzz/support/fuzz_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("token_line_fuzz");
    return 0;
}

namespace {

struct read_line {
    std::size_t taken = 0;
    token t;
    token_line line;
};

void scan(const std::vector<unsigned char>& bytes, line_scan how, bool store, read_line* r) {
    std::memset(&r->t, 0, sizeof r->t);
    r->taken = scan_token_line(bytes.data(), bytes.size(), &r->t, &r->line, how, store);
}

bool same_place(const token_line& a, const token_line& b) {
    return a.bytes == b.bytes && a.units == b.units && a.form_at == b.form_at && a.form_units == b.form_units &&
           a.tags_at == b.tags_at && a.first_tag_units == b.first_tag_units && a.n_tags == b.n_tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the bytes given after the "s", so that a read past them shows.
    std::vector<unsigned char> bytes{'s', 0};
    bytes.insert(bytes.end(), data, data + size);
    static read_line masks, wide, widest, fields, units, bare;
    scan(bytes, line_scan::masks, true, &masks);
    scan(bytes, line_scan::wide_masks, true, &wide);
    scan(bytes, line_scan::widest_masks, true, &widest);
    scan(bytes, line_scan::fields, true, &fields);
    scan(bytes, line_scan::units, true, &units);
    const std::pair<line_scan, read_line*> stored_by[] = {
        {line_scan::masks, &masks},
        {line_scan::wide_masks, &wide},
        {line_scan::widest_masks, &widest},
        {line_scan::fields, &fields}};
    for (const auto& [how, stored] : stored_by) {
        scan(bytes, how, false, &bare);
        if (bare.taken != stored->taken || (bare.taken != 0 && !same_place(bare.line, stored->line)))
            fz::fail("a scan without stores ends elsewhere");
    }
    for (const read_line* told : {&masks, &wide, &widest})
        if (told->taken != 0 && (fields.taken != told->taken || std::memcmp(&fields.t, &told->t, sizeof(token)) != 0 ||
                                 !same_place(fields.line, told->line)))
            fz::fail("a line told plain from its masks reads otherwise field by field");
    if (fields.taken != 0 && (units.taken != fields.taken || std::memcmp(&units.t, &fields.t, sizeof(token)) != 0))
        fz::fail("a plain line reads otherwise unit by unit");
    return 0;
}
