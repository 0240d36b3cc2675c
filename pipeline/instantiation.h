// pipeline/instantiation.h: the instantiation file, which says what runs at each stage.
//
// Ten significant lines, in pairs for the five stages: a command line, whose
// first characters are a label and are dropped, and an extra-arguments line.
// Empty lines and lines beginning with "/" are skipped; nothing after the tenth
// significant line is read. "NULL" (exact, nothing trimmed) marks an absent
// stage 3 to 5 command or an absent extra-arguments line.
#pragma once

#include "platform/stream.h"

inline constexpr int stage_count = 5;
// Bytes of a line of the instantiation file or the listfile, terminator
// included: a longer line is read as several lines.
inline constexpr int text_piece = 500;

struct instantiation {
    char line[2 * stage_count][text_piece];  // the significant lines as read
};

enum class inst_result { ok, cannot_open, too_few_lines, close_failed };

// Reads the file's significant lines into inst. Every failure but too_few_lines
// closes all open streams.
inst_result load_instantiation(const char* name, instantiation& inst);

// The command of stage 1..5: its command line after the label (empty when the
// line is not longer than the label).
const char* stage_command(const instantiation& inst, int stage);
// The extra-arguments line of stage 1..5.
const char* stage_extra(const instantiation& inst, int stage);
