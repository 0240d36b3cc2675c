// tokenise/quick_lines.cpp: the quick scan of verticalised lines, one line at a time.
#include "tokenise/quick_lines.h"

namespace {

using quick_detail::told;

#if defined(KEL_QUICK_WIDE)
// Where the token reader has its wider pass, so has the quick scan.
const bool wide_pass = has_mask_pass(mask_pass::wide);

// Called only when wide_pass holds, so its AVX2 instructions run only on a processor that has
// them.
[[gnu::target("avx2")]] told tell_wide(const unsigned char* p) {
    return quick_detail::tell(quick_detail::masks_wide<true>(p), p);
}
#endif

told tell_narrow(const unsigned char* p) { return quick_detail::tell(quick_detail::masks_narrow<true>(p), p); }

// Copies what tell found into the line; n_tags is 1 exactly when the tag holds a unit, since a
// told line has no tag or one.
void note(token_line* line, const told& l) {
    line->units = l.units;
    line->form_at = l.form_at;
    line->form_units = l.form_units;
    line->tags_at = l.tags_at;
    line->first_tag_units = static_cast<std::uint8_t>(l.tag_units);
    line->n_tags = l.tag_units != 0 ? 1 : 0;
}

told tell_line(const unsigned char* p, bool wide) {
#if defined(KEL_QUICK_WIDE)
    if (wide && wide_pass) return tell_wide(p);
#endif
    (void)wide;
    return tell_narrow(p);
}

}  // namespace

bool quick_wide_pass() {
#if defined(KEL_QUICK_WIDE)
    return wide_pass;
#else
    return false;
#endif
}

// The quick scan needs a whole 64-byte window buffered and an "s" first; otherwise, or when tell
// leaves the line, the token reader reads it.
bool read_quick_line(token_line* line, stream in) {
    std::size_t n;
    const unsigned char* p = stream_buffered(in, &n);
    if (static_cast<std::ptrdiff_t>(n) >= quick_detail::window_bytes && unit_at(p) == u's') {
        const told l = tell_line(p, true);
        if (l.units != 0) {
            note(line, l);
            line->bytes = p;
            // With 100 bytes buffered and a line of 20 units, after is 60.
            line->after = n - 2 * std::size_t{l.units};
            stream_consume(in, 2 * std::size_t{l.units});
            return true;
        }
    }
    return read_token_lines(line, 1, in) == 1;
}

unsigned quick_scan_line(const unsigned char* bytes, token_line* line, bool wide) {
    // A line not beginning with "s" is left to the reader unscanned.
    if (unit_at(bytes) != u's') return 0;
    const told l = tell_line(bytes, wide);
    if (l.units != 0) note(line, l);
    return l.units;
}
