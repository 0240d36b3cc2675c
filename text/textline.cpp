// text/textline.cpp: bounded reading of text lines.
#include "text/textline.h"

char* read_text_line(char* buf, int size, stream in) {
    int n = 0;
    bool any = false;
    while (n < size - 1) {
        int c = stream_getc(in);
        if (c < 0) break;
        any = true;
        if (c == '\r') {
            int d = stream_getc(in);
            if (d == '\n') break;
            if (d >= 0) stream_seek_back(in, 1);  // a lone CR is text; d is read again
        } else if (c == '\n') {
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return any ? buf : nullptr;
}
