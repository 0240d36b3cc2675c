// pipeline/instantiation.cpp: reading the instantiation file.
#include "pipeline/instantiation.h"

#include <cstring>

#include "text/textline.h"

namespace {

// Label widths of the five command lines.
constexpr int label_width[stage_count] = {10, 9, 14, 8, 9};

}  // namespace

inst_result load_instantiation(const char* name, instantiation& inst) {
    stream in = open_stream(name, "r");
    if (!in) {
        close_all_streams();
        return inst_result::cannot_open;
    }
    int got = 0;
    // Each line is read straight into its slot, and got advances only for a kept line, so an empty
    // or "/" line is overwritten by the next one. Nothing after the tenth kept line is read.
    while (got < 2 * stage_count) {
        char* line = read_text_line(inst.line[got], text_piece, in);
        if (!line) break;
        if (line[0] == '\0' || line[0] == '/') continue;
        ++got;
    }
    if (got < 2 * stage_count) {
        close_stream(in);
        return inst_result::too_few_lines;
    }
    if (close_stream(in) != 0) {
        close_all_streams();
        return inst_result::close_failed;
    }
    return inst_result::ok;
}

const char* stage_command(const instantiation& inst, int stage) {
    const char* line = inst.line[2 * (stage - 1)];
    std::size_t width = static_cast<std::size_t>(label_width[stage - 1]);
    std::size_t len = std::strlen(line);
    return line + (len < width ? len : width);
}

const char* stage_extra(const instantiation& inst, int stage) { return inst.line[2 * (stage - 1) + 1]; }
