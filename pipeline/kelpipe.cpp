// pipeline/kelpipe.cpp: running the stages for each input file.
#include "pipeline/kelpipe.h"

#include <cstdio>
#include <string>

#include "pipeline/instantiation.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "platform/samefile.h"
#include "platform/stream.h"
#include "text/ascii.h"
#include "text/messages.h"
#include "text/textline.h"

namespace {

bool is_null(const char* s) { return strsame(s, "NULL") == 1; }

bool has_text(const char* s) {
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t') return true;
    return false;
}

constexpr const char* stage_files[] = {tokenised_file, analysed_file, disambiguated_file, decided_file};

// The stage files go also when a signal ends the run.
void register_stage_files() {
    for (const char* name : stage_files) cleanup_add(name);
}

void remove_stage_files() {
    for (const char* name : stage_files) remove_file(name);
}

// True (reported) when a file the run reads is one of the stage files, which
// every input file's run removes and rewrites.
bool is_stage_file(const char* name) {
    for (const char* stage : stage_files)
        if (refuse_same_file(stage, {name})) return true;
    return false;
}

// Moves a stage file onto the final output, which is never replaced; true when moved.
bool rename_to_final(const char* stage_file, const char* final_name) {
    if (rename_noreplace(stage_file, final_name) == 0) return true;
    err_renaming(stage_file);
    return false;
}

void report_stage(const char* program, const char* name) {
    std::printf("Error reported by %s for file %s!\n", program, name);
}

void report_abandoned(const char* program, const char* name) {
    report_stage(program, name);
    std::puts("Kelpipe aborting tagging run for this file.");
}

// The five stages for one input file; true when all went through. A failure
// at stage 1 to 3 abandons the file and leaves the stage files for inspection.
bool tag_file(const instantiation& inst, const char* name, const std::string& final_name) {
    // Nothing an earlier input left behind may reach this one.
    remove_stage_files();

    if (!run_stage(stage_command(inst, 1), stage_extra(inst, 1), name, tokenised_file)) {
        report_abandoned("verticalise", name);
        return false;
    }
    if (!run_stage(stage_command(inst, 2), stage_extra(inst, 2), tokenised_file, analysed_file)) {
        report_abandoned(stage_command(inst, 2), name);
        return false;
    }
    const char* third = stage_command(inst, 3);
    if (is_null(third)) {
        rename_noreplace(analysed_file, disambiguated_file);
    } else if (!run_stage(third, stage_extra(inst, 3), analysed_file, disambiguated_file)) {
        report_abandoned(third, name);
        return false;
    }

    bool ok = true;
    const char* fourth = stage_command(inst, 4);
    if (is_null(fourth)) {
        ok = rename_to_final(disambiguated_file, final_name.c_str());
    } else {
        if (!run_stage(fourth, stage_extra(inst, 4), disambiguated_file, decided_file)) {
            report_stage(fourth, name);
            ok = false;
        }
        const char* fifth = stage_command(inst, 5);
        if (is_null(fifth)) {
            if (!rename_to_final(decided_file, final_name.c_str())) ok = false;
        } else {
            // Unfinished when a signal comes, the final output goes too.
            cleanup_add(final_name.c_str());
            if (!run_stage(fifth, stage_extra(inst, 5), decided_file, final_name.c_str())) {
                report_stage(fifth, name);
                ok = false;
            }
            cleanup_done(final_name.c_str());
        }
    }
    remove_stage_files();
    std::printf("Done with file %s !\n", name);
    return ok;
}

}  // namespace

int run_stage(const char* command, const char* extra, const char* input, const char* output) {
    // An empty command would make the shell run the input file itself.
    if (!has_text(command)) return 0;
    std::string script = command;
    script += " \"$1\" \"$2\"";
    if (!is_null(extra)) {
        script += ' ';
        script += extra;
    }
    const char* args[2] = {input, output};
    return run_shell(script.c_str(), args, 2) == 0 ? 1 : 0;
}

pipeline_result run_pipeline(const char* instantiation_name, const char* listfile_name) {
    if (is_stage_file(instantiation_name) || is_stage_file(listfile_name)) return pipeline_result::aborted;
    static instantiation inst;
    switch (load_instantiation(instantiation_name, inst)) {
    case inst_result::ok:
        break;
    case inst_result::cannot_open:
        std::printf("The instantiation file \"%s\" does not exist or cannot be opened.\n", instantiation_name);
        std::puts("Kelpipe aborts.");
        return pipeline_result::aborted;
    case inst_result::too_few_lines:
        std::puts("There was an error reading the instantiation file.");
        std::puts("Check that this file has all necessary details.");
        close_all_streams();
        return pipeline_result::aborted;
    case inst_result::close_failed:
        err_closing(instantiation_name);
        return pipeline_result::aborted;
    }

    stream list = open_stream(listfile_name, "r");
    if (!list) {
        std::printf("The source file \"%s\" does not exist or cannot be opened.\n", listfile_name);
        std::puts("Kelpipe aborts.");
        close_all_streams();
        return pipeline_result::aborted;
    }

    register_stage_files();
    bool all_ok = true;
    char name[text_piece];
    while (read_text_line(name, text_piece, list)) {
        if (name[0] == '\0') continue;
        std::string final_name = std::string(name) + "_kpe.txt";

        stream test = open_stream(name, "rb");
        if (!test) {
            std::printf("The input file \"%s\" does not exist or cannot be opened.\n", name);
            std::puts("It has not been tagged.");
            all_ok = false;
            continue;
        }
        if (close_stream(test) != 0) {
            err_printf("A test file has failed to close -- program aborting.");
            close_all_streams();
            return pipeline_result::aborted;
        }
        // An input that the run would remove or write over is left as it is.
        if (is_stage_file(name) ||
            refuse_same_file(final_name.c_str(), {name, listfile_name, instantiation_name})) {
            all_ok = false;
            continue;
        }

        if (!tag_file(inst, name, final_name)) all_ok = false;
    }

    // A listfile whose reading failed before its end was not worked through.
    if (stream_read_failed(list)) {
        err_reading(listfile_name);
        close_all_streams();
        return pipeline_result::aborted;
    }
    if (close_stream(list) != 0) {
        err_closing(listfile_name);
        close_all_streams();
        return pipeline_result::aborted;
    }
    return all_ok ? pipeline_result::all_done : pipeline_result::some_failed;
}
