// corpus/units.cpp: small unit helpers shared by the corpus readers.
#include "corpus/units.h"

int skip_line_crlf(stream in) {
    // The end is taken from the failed read, so a unit FFFF in the line is data.
    unit prev = 0;
    for (;;) {
        unit c;
        if (!unit_detail::try_read_unit(in, &c)) return 1;
        if (prev == u'\r' && c == u'\n') return 0;
        prev = c;
    }
}

void copy_field(unit* dst, const unit* src, int width) {
    int i = 0;
    for (; i < width - 1 && src[i] != 0; ++i) dst[i] = src[i];
    dst[i] = 0;
}
