// workbench/console_helpers.cpp: prompts, keys, dialogs and the pager of the workbench.
#include "workbench/console_helpers.h"

#include <cstring>
#include <string>

#include "platform/process.h"
#include "platform/stream.h"

namespace {

constexpr int screen_width = 80;
constexpr int key_enter = 0x0D;

// The blanks that centre a text of `len` characters on the screen.
int centring_blanks(std::size_t len) {
    // Integer division: a 20-character text gets (80-20)/2 = 30 blanks, and a 79-character text
    // gets (80-79)/2 = 0. A text of 80 characters or more also gets 0 and starts at the first
    // column.
    return len < static_cast<std::size_t>(screen_width) ? (screen_width - static_cast<int>(len)) / 2 : 0;
}

// Stops at the first failed fputc or fputs and gives -1, writing nothing further. It writes no
// line break, so print_centred adds its own.
int write_centred(const char* text, std::FILE* out) {
    int blanks = centring_blanks(std::strlen(text));
    for (int i = 0; i < blanks; ++i)
        if (std::fputc(' ', out) == EOF) return -1;
    if (std::fputs(text, out) == EOF) return -1;
    return 1;
}

// The common frame of the error dialogs; `texts` writes the dialog's own texts.
template <typename Texts>
void abort_dialog(int before, int after, Texts texts) {
    clear_screen();
    print_blank_lines(before);
    texts();
    err_printf("\n\n                        Abort the program ([Y] / [N]) ?\n\n");
    print_blank_lines(after);
    if (ask_yes_no()) fatal_stop();
}

// puts adds one more line break, so each call writes eleven line breaks above or below the
// message.
constexpr const char ten_line_breaks[] = "\n\n\n\n\n\n\n\n\n\n";

void message_screen_top(const char* text) {
    clear_screen();
    std::puts(ten_line_breaks);
    print_centred(text);
    std::puts(ten_line_breaks);
}

}  // namespace

void end_of_input_stop() {
    err_printf("\nStandard input has ended. Program aborts.\n");
    fatal_stop();
}

void print_blank_lines(int n) {
    // Each blank line is a single space and a newline. For n <= 0 the loop does not run.
    for (int i = 0; i < n; ++i) std::puts(" ");
}

int print_centred(const char* text) {
    if (write_centred(text, stdout) < 0) return -1;
    return std::fputs("\n", stdout) == EOF ? -1 : 1;
}

int print_centred_to(const char* text, std::FILE* out) {
    // Flushing standard output first keeps its buffered text ahead of text written to standard
    // error when both reach the same console.
    if (out == stderr) std::fflush(stdout);
    return write_centred(text, out);
}

void wait_for_enter() {
    std::fputs("\tPress [ENTER] to continue :  ", stdout);
    char line[80];
    con_read_line(line, sizeof line);  // a longer line is read whole and dropped
}

void show_message_screen(const char* text) {
    message_screen_top(text);
    wait_for_enter();
}

int ask_message_screen(const char* text) {
    message_screen_top(text);
    return ask_yes_no();
}

void error_closing_dialog(const char* name) {
    abort_dialog(11, 10, [name] { err_printf("\n\n                 There was an error closing \"%s\"", name); });
}

void error_opening_dialog(const char* name) {
    // This dialog has a second text line, so it uses one blank line fewer above and below than the
    // other dialogs (10 and 9 instead of 11 and 10).
    abort_dialog(10, 9, [name] {
        err_printf("\n\n                 There was an error opening \"%s\"", name);
        err_printf("\n\n                     You may have entered an invalid filename.");
    });
}

void error_reading_dialog(const char* name) {
    abort_dialog(11, 10, [name] { err_printf("\n\n                There was an error reading from \"%s\"", name); });
}

void error_writing_dialog(const char* name) {
    abort_dialog(11, 10, [name] { err_printf("\n\n                 There was an error writing to \"%s\"", name); });
}

void memory_error_dialog() {
    abort_dialog(11, 10, [] {
        print_centred_to("There is a memory allocation error.", stderr);
        std::fflush(stderr);
    });
}

int ask_yes_no() {
    std::fputs("\t [[Y]es] or [N]o ?    ", stdout);
    for (;;) {
        int c = con_getkey();
        if (c == con_eof) end_of_input_stop();
        // Enter (CR, 0x0D) counts as yes. end_of_input_stop never returns, so end of input can
        // never fall through to another key.
        if (c == 'Y' || c == 'y' || c == key_enter) return 1;
        if (c == 'N' || c == 'n') return 0;
    }
}

int input_integer() {
    std::fputs("Input an integer and press [ENTER]:  ", stdout);
    int value = 0;
    int r = con_read_int(&value);
    if (r == con_eof) end_of_input_stop();
    // A result of 1 means a number was read. Any other result that is not end of input means no
    // integer was found, and the function gives 0.
    return r == 1 ? value : 0;
}

int input_line(char* buffer, int size) {
    std::fputs("Type and then press [ENTER] :  ", stdout);
    int kept = 0;
    bool any = false, cut = false;
    for (;;) {
        int c = con_read_byte();
        if (c == con_eof) {
            // End of input after some characters ends the line normally. Only end of input before
            // any byte was read stops the process.
            if (!any) end_of_input_stop();
            break;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') {  // CR LF ends the line as LF does
            int d = con_read_byte();
            if (d == '\n') break;
            // A CR that is not followed by LF is stored as an ordinary character. The byte after
            // it is pushed back so that the next turn of the loop reads it.
            con_unread_byte(d);
        }
        // Once size-1 characters are kept, the remaining bytes are still read up to the line end
        // but are only counted as cut. Example with size 4: "abcdef" keeps "abc" and gives 0.
        if (kept < size - 1) buffer[kept++] = static_cast<char>(c);
        else cut = true;
    }
    // When size <= 0 nothing is stored and nothing is terminated, and cut makes the result 0.
    if (size > 0) buffer[kept] = '\0';
    return cut ? 0 : 1;
}

void input_line_keys(char* buffer) {
    std::fputs("Type and then press [ENTER] :  ", stdout);
    int n = 0;
    // The stop at 256 codes puts the terminator at buffer[256], which is why the buffer needs 257
    // bytes.
    while (n < 256) {
        int c = con_getkey();
        if (c == con_eof) {
            if (n == 0) end_of_input_stop();
            break;
        }
        if (c == key_enter) break;
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
}

char menu_select(const char* allowed) {
    std::fputs("\tMake a selection :  ", stdout);
    for (;;) {
        int c = con_getkey();
        if (c == con_eof) return '\0';
        char key;
        if (c == 0x00) key = '^';
        else if (c == 0xE0) key = '|';
        else if (c >= 'a' && c <= 'z') key = static_cast<char>(c - 'a' + 'A');
        else key = static_cast<char>(c);
        if (allowed == nullptr) return key;
        // strchr also finds the terminator when searching for '\0', so without the key != '\0'
        // test a NUL key would match any allowed string.
        if (key != '\0' && std::strchr(allowed, key) != nullptr) return key;
        if (key == '^' || key == '|') {
            if (con_getkey_echo() == con_eof) return '\0';
        }
    }
}

int confirm_overwrite(const char* name) {
    stream s = open_stream(name, "rb");
    // A file that cannot be opened for reading is treated as absent, and the caller goes on with
    // 0.
    if (!s) return 0;
    close_stream(s);
    clear_screen();
    print_blank_lines(10);
    std::string question = std::string("File ") + name + " already exists, do you wish to overwrite?";
    print_centred(question.c_str());
    print_centred("You will lose all previous data in that file if overwritten.");
    print_blank_lines(11);
    std::fputs("Overwrite?  ", stdout);
    return ask_yes_no() ? 0 : 1;
}

int page_text_file(const char* name) {
    clear_screen();
    stream in = open_stream(name, "r");
    if (!in) {
        show_message_screen("The requested ASCII file is not available.");
        return 0;
    }
    constexpr int screen_lines = 24;
    char line[200];
    int counter = 0;
    for (;;) {
        // counter is incremented before each read, so the pause comes before the 24th, 48th and
        // later attempts. Each screen therefore holds 23 file lines, a blank line and the prompt.
        if (++counter % screen_lines == 0) {
            std::puts(" ");
            wait_for_enter();
            clear_screen();
        }
        if (stream_gets(line, sizeof line, in) == nullptr) break;
        std::fputs(line, stdout);
    }
    for (++counter; counter % screen_lines != 0; ++counter) std::puts(" ");
    std::fputs("\n\n\tEnd of file!", stdout);
    wait_for_enter();
    // A failed close shows the dialog (a yes ends the process), then all streams are closed and
    // the result is 0.
    if (close_stream(in) != 0) {
        error_closing_dialog(name);
        close_all_streams();
        return 0;
    }
    return 1;
}
