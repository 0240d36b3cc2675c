// pipeline/kelpipe.h: the pipeline driver.
//
// Tags raw text files from end to end by running the five stage programs of an
// instantiation file one after another for each input file. The stages pass
// their data through fixed-name files in the current directory; the last stage
// writes the final output, the input's name followed by "_kpe.txt".
#pragma once

// The stage files, in the order the stages write them.
inline constexpr const char* tokenised_file = "__tokenised_kpe.txt";
inline constexpr const char* analysed_file = "__analysed_kpe.txt";
inline constexpr const char* disambiguated_file = "__disambiguated_kpe.txt";
inline constexpr const char* decided_file = "__decided_kpe.txt";
// The listfile that single-file mode writes for itself is a new file named
// after this stem (stem.XXXXXX).
inline constexpr const char* temp_listfile_stem = "__tempfilelist_kpe.txt";
// The lock file that keeps a second run out of the directory.
inline constexpr const char* lock_file = "__kelpipe_lock_kpe.txt";

enum class pipeline_result {
    all_done,     // the list was worked through and every file went through
    some_failed,  // the list was worked through, but an input file failed
    aborted,      // the instantiation file, the listfile or a test-opened input failed, or
                  // the instantiation file or the listfile is one of the stage files
};

// Reads the instantiation file, then tags every file named in the listfile,
// printing the console texts of the run. An abort closes all open streams.
pipeline_result run_pipeline(const char* instantiation_name, const char* listfile_name);

// Runs one stage command through the command interpreter with input and output
// as its first two arguments (passed as they are, never re-read by the shell),
// followed by the extra arguments unless they are "NULL". 1 when it ran and
// ended with status 0; 0 otherwise, also for a command of no text at all.
int run_stage(const char* command, const char* extra, const char* input, const char* output);
