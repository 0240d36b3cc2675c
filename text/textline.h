// text/textline.h: lines of 8-bit text files, read in bounded pieces.
//
// Listfiles and the instantiation file are read as text: a line ends at LF,
// CR LF counts as LF, and a lone CR is a byte of the line. One read takes at
// most size - 1 bytes, its line end counted, so a longer line arrives in
// several pieces, each one a line of its own (and a line of exactly size - 1
// bytes is followed by an empty piece). Each caller chooses its own size.
#pragma once

#include "platform/stream.h"

// Reads the next piece into buf (size bytes, size >= 2), without its line end,
// and gives buf; null when the file ends (or a read fails) before any byte.
char* read_text_line(char* buf, int size, stream in);
