// text/messages.cpp: the standard messages, the prompts and the overwrite question.
//
// Failure messages go to standard error through err_printf, which flushes
// standard output first. Answers come from the console's one line reader, so a
// line read here never overtakes keys or numbers read elsewhere.
#include "text/messages.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/stream.h"

void err_closing(const char* name) { err_printf("There was an error closing %s. Output may contain errors.\n", name); }
void err_opening(const char* name) { err_printf("There was an error opening %s. Output may contain errors.\n", name); }
void err_reading(const char* name) {
    err_printf("There was an error reading from %s. Output may contain errors.\n", name);
}
void err_writing(const char* name) { err_printf("There was an error writing to %s. Output may contain errors.\n", name); }
void err_deleting(const char* name) { err_printf("There was an error deleting %s. Output may contain errors.\n", name); }
void err_renaming(const char* name) { err_printf("There was an error renaming %s. Output may contian errors.\n", name); }
void err_not_unicode(const char* name) {
    err_printf("File %s is not recognised as Unicode! Output may contain errors.\n", name);
}
void err_memory() { err_printf("There has been a memory allocation error. Output may contain errors.\n"); }
void err_null_pointer(const char* function) {
    err_printf("Function %s was invalidly passed a null pointer. Program aborts.\n", function);
}

void report_argument_count(int required, int supplied) {
    if (supplied < required) {
        std::fputs("You have supplied too few arguments.\n", stdout);
        std::printf("This program requires %d arguments after the program name.\n", required - 1);
        std::printf("You require an additional %d arguments.\n", required - supplied);
    } else {
        std::printf("This program requires %d arguments after the program name.\n", required - 1);
        std::printf("You have supplied %d too many arguments.\n", supplied - required);
    }
}

int prompt_yes_no() {
    // The first 199 bytes of an answer are kept, the rest of its line dropped;
    // only the first byte counts. With no answer left to read, the answer is no.
    char answer[200];
    for (;;) {
        std::fputs("Type [Y]es or [N]o and press enter:\t", stdout);
        std::fflush(stdout);
        if (con_read_line(answer, sizeof answer) == con_eof) return 0;
        if (answer[0] == 'Y' || answer[0] == 'y') return 1;
        if (answer[0] == 'N' || answer[0] == 'n') return 0;
    }
}

int prompt_yes_no_about(const char* question) {
    std::printf("%s\n", question);
    return prompt_yes_no();
}

void press_enter() {
    char line[80];
    std::fputs("Press [ENTER] to continue :  ", stdout);
    std::fflush(stdout);
    con_read_line(line, sizeof line);
}

int file_exists(const char* name) {
    stream s = open_stream(name, "rb");
    if (!s) return 0;
    close_stream(s);
    return 1;
}

int check_overwrite(const char* name) {
    if (!file_exists(name)) return 0;
    std::printf("File %s already exists.\n", name);
    std::fputs("You will lose all previous data in that file if you continue.\n", stdout);
    std::fputs("Do you wish to overwrite the file?\n", stdout);
    if (prompt_yes_no()) return 0;
    std::fputs(" \n", stdout);
    return 1;
}
