// pipeline/textline.h: lines of 8-bit text files, read in bounded pieces.
//
// The instantiation file and the listfile are read as text: a line ends at LF,
// and CR LF counts as LF. One read takes at most text_piece - 1 bytes with the
// line end, so a longer line arrives in several pieces, each one a line of its own.
#pragma once

#include "platform/stream.h"

inline constexpr int text_piece = 500;  // buffer size: 499 bytes and a terminator

struct text_reader {
    stream in = no_stream;
    int held = -1;  // a byte read ahead after a lone CR, or -1
};

// Reads the next piece into buf (text_piece bytes), without its line end, and
// gives buf; null when the file ends (or a read fails) before any byte.
char* read_text_line(char* buf, text_reader& r);
