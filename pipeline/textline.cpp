// pipeline/textline.cpp: bounded reading of text lines.
#include "pipeline/textline.h"

namespace {

// Gives the byte held back after a lone CR before reading the stream again, so no byte is lost or
// read twice.
int next_byte(text_reader& r) {
    if (r.held >= 0) {
        int c = r.held;
        r.held = -1;
        return c;
    }
    return stream_getc(r.in);
}

}  // namespace

char* read_text_line(char* buf, text_reader& r) {
    int n = 0;
    bool any = false;
    // Stopping at text_piece - 1 bytes leaves room for the terminator; the rest of a longer line
    // comes as the next piece.
    while (n < text_piece - 1) {
        int c = next_byte(r);
        if (c < 0) break;
        any = true;
        if (c == '\r') {
            int d = next_byte(r);
            if (d == '\n') break;
            r.held = d;  // a lone CR is text
        } else if (c == '\n') {
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    // A bare line end still counts as a byte read, so an empty line gives an empty buf rather than
    // null.
    return any ? buf : nullptr;
}
