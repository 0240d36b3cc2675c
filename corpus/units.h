// corpus/units.h: small unit helpers shared by the corpus readers.
#pragma once

#include "platform/stream.h"
#include "text/ustring.h"

inline bool is_ascii_digit(unit u) { return u >= u'0' && u <= u'9'; }

// Reads and drops units through the next CR LF pair, however long the line
// (a lone CR or LF does not end it; a unit FFFF is data). 0 when the pair was
// met, 1 when the file ended first.
int skip_line_crlf(stream in);

// Copies at most width-1 units of src and a terminator into dst.
void copy_field(unit* dst, const unit* src, int width);
