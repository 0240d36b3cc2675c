// kelvocab: the interactive lexicon workbench.
//
// A console menu from which the user writes blank lexicon templates, derives a
// lexicon from one token file or from the files of a listfile, derives a
// suffixlist, merges two lexicon files, and sorts a lexicon file by word form,
// reversed word form or first tag. Every question is asked on the console; the
// command line carries no work. An empty answer to a name question cancels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corpus/derive.h"
#include "corpus/lexicon.h"
#include "corpus/merge.h"
#include "corpus/sort.h"
#include "platform/cleanup.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/samefile.h"
#include "platform/stream.h"
#include "workbench/console_helpers.h"

namespace {

constexpr int answer_size = 260;  // 259 characters and the terminator
// The single-file derivation's listfile: a new file named after this stem.
constexpr const char temp_listfile_stem[] = "____kelvocab____temp_file_list_00001.txt";

char answer[answer_size];

// Prints the question's lines and reads a name into the answer buffer; false
// when the user cancels with an empty line. A name too long for the buffer is
// refused (no file is touched under a name other than the one typed).
bool ask_name(const char* line1, const char* line2 = nullptr) {
    std::puts(line1);
    if (line2) std::puts(line2);
    if (!input_line(answer, answer_size)) {
        std::printf("\nThe name is too long: at most %d characters.\n", answer_size - 1);
        return false;
    }
    return answer[0] != '\0';
}

// The rest of the typed line after a number.
void discard_rest_of_line() {
    for (int c = con_read_byte(); c != con_eof && c != '\n'; c = con_read_byte()) {
    }
}

// A number typed after input_integer's prompt, as a 16-bit count.
std::uint16_t read_count() {
    int v = input_integer();
    discard_rest_of_line();
    return static_cast<std::uint16_t>(v);
}

int ask_progress() {
    std::puts("\n\nDo you want to view Kelvocab's progress?\n");
    std::puts("Viewing progress slows down the operation of Kelvocab, but can be comforting!\n");
    return ask_yes_no();
}

struct save_texts {
    const char* question;
    const char* probabilities;
    const char* closing;
    const char* cancel;  // null: nothing is printed on a cancel
};

constexpr save_texts lexicon_save{"\n\nSpecify filename to save lexicon under, or [ENTER] to cancel:\n",
                                  "\n\nDo you want to save the lexicon with probabilities?\n", "\nDone!\n",
                                  "Save cancelled!"};
constexpr save_texts single_file_save{lexicon_save.question, lexicon_save.probabilities, lexicon_save.closing,
                                      "\nSave cancelled!"};
constexpr save_texts suffixlist_save{"\n\nSpecify filename to save suffixlist under, or [ENTER] to cancel:\n",
                                     "\n\nDo you want to save the suffixlist with probabilities?\n", "\nDone!\n",
                                     "Save cancelled!"};
constexpr save_texts sorted_save{"\n\nEnter filename for sorted lexicon, or [ENTER] to cancel:\n",
                                 "\n\nDo you want to save the lexicon with probabilities?\n", "\nDone!", nullptr};

// Asks for a name and whether with probabilities, and saves under it with
// save(name, probabilities). A name that is one of the files the workflow
// read is refused with a message and nothing is saved.
template <class Save>
void save_step(const Save& save, const save_texts& texts, const std::vector<std::string>& read = {}) {
    if (!ask_name(texts.question)) {
        if (texts.cancel) std::puts(texts.cancel);
    } else if (!refuse_same_file(answer, read)) {
        std::puts(texts.probabilities);
        int probabilities = ask_yes_no();
        save(answer, probabilities);  // it reports its own failures
        std::puts(texts.closing);
    }
}

// save_step of a derivation's entries.
void save_derived(const derivation& derived, const save_texts& texts, const std::vector<std::string>& read) {
    save_step([&](const char* name, int probabilities) { derived.save(name, probabilities); }, texts, read);
}

void blank_template() {
    if (!ask_name("\n\nEnter a name for the file you wish to create, or [ENTER] to cancel:")) return;
    std::puts("\n\nHow many empty, numbered lines would you like this blank file to contain?");
    int lines = 0;
    if (con_read_int(&lines) == con_eof) end_of_input_stop();
    discard_rest_of_line();
    make_blank_lexicon(answer, static_cast<std::uint16_t>(lines));
}

void derive_from_file() {
    if (!ask_name("\n\nSpecify file to derive lexicon from, or [ENTER] to cancel:\n")) return;
    static char temp_listfile[cleanup_name_max];
    stream list = create_temp(nullptr, temp_listfile_stem, temp_listfile, sizeof temp_listfile);
    if (!list) {
        error_opening_dialog(temp_listfile);
        close_all_streams();
        return;
    }
    std::size_t len = std::strlen(answer);
    if (stream_write(answer, 1, len, list) != len) {
        error_writing_dialog(temp_listfile);
        close_all_streams();
        return;
    }
    if (close_stream(list) != 0) {
        error_closing_dialog(temp_listfile);
        close_all_streams();
    }
    std::puts("\n\nSet a frequency threshold. Wordforms must occur at least this many");
    std::puts("times to be added to the lexicon. To include every word, enter zero.\n");
    std::uint16_t threshold = read_count();
    int progress = ask_progress();
    std::puts("\n\nKelvocab has begun to build the lexicon! Please wait...");
    std::vector<std::string> read{temp_listfile};
    const derivation derived = gather_lexicon(temp_listfile, threshold, progress, &read);
    if (derived.empty()) return;  // the listfile stays, holding the name
    save_derived(derived, single_file_save, read);
    cleanup_remove(temp_listfile);
}

constexpr const char listfile_question[] = "\n\nGive the name of an ASCII file containing the list of files to scan,";
constexpr const char listfile_question2[] = "with one filename on each line, or [ENTER] to cancel:\n";

void derive_from_list() {
    if (!ask_name(listfile_question, listfile_question2)) return;
    std::puts("\n\nSet a frequency threshold. Wordforms must occur at least this many");
    std::puts("times to be saved in the lexicon. To include every word, enter zero.\n");
    std::uint16_t threshold = read_count();
    int progress = ask_progress();
    std::puts("\n\nKelvocab has begun to build the lexicon! Please wait...");
    std::vector<std::string> read{answer};
    const derivation derived = gather_lexicon(answer, threshold, progress, &read);
    if (derived.empty()) return;
    save_derived(derived, lexicon_save, read);
}

void derive_suffixes() {
    if (!ask_name(listfile_question, listfile_question2)) return;
    std::puts("\n\nSet a frequency threshold. Suffixes must occur at least this many");
    std::puts("times to be saved in the lexicon. To include every suffix, enter zero.\n");
    std::uint16_t threshold = read_count();
    std::puts("\n\nEnter the length of the suffixes you wish to search for, in characters");
    std::puts("(e.g. to search for 3-letter suffixes, enter 3).\n");
    std::uint16_t length = read_count();
    int progress = ask_progress();
    std::puts("\n\nKelvocab has begun to build the suffixlist! Please wait...");
    std::vector<std::string> read{answer};
    const derivation derived = gather_suffixlist(answer, threshold, length, progress, &read);
    if (derived.empty()) return;
    save_derived(derived, suffixlist_save, read);
}

void merge_files() {
    if (!ask_name("\n\nSpecify filename of first lexicon, or [ENTER] to cancel:")) return;
    lexicon_entry* first = load_lexicon(answer);
    if (!first) {
        std::puts("Error loading lexicon.");
        return;
    }
    const std::string first_name = answer;
    if (!ask_name("\n\nSpecify filename of second lexicon, or [ENTER] to cancel:")) {
        free_lexicon(first);
        return;
    }
    lexicon_entry* second = load_lexicon(answer);
    if (!second) {
        std::puts("Error loading lexicon.");
        free_lexicon(first);
        return;
    }
    const std::string second_name = answer;
    lexicon_entry* merged = merge_lexicons(first, second);
    lexicon_entry* sorted = sort_lexicon(merged, nullptr);
    if (!sorted) {  // reported by the sort; nothing is saved unsorted
        free_lexicon(merged);
        return;
    }
    if (!ask_name("\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n")) {
        std::puts("Save cancelled!");
    } else if (!refuse_same_file(answer, {first_name.c_str(), second_name.c_str()})) {
        std::puts("\nMerged lexicons are saved without probabilities.");
        save_lexicon(sorted, answer, 0);
        std::puts("\nDone!\n");
    }
    free_lexicon(sorted);
}

void sort_file(entry_comparator cmp) {
    if (!ask_name("\n\nSpecify filename of lexicon to sort, or [ENTER] to cancel:\n")) return;
    lexicon_entry* lexicon = load_lexicon(answer);
    if (!lexicon) {
        std::puts("Error loading lexicon.");
        return;
    }
    std::puts("\n\nKelvocab is sorting. Please wait...");
    lexicon_entry* sorted = sort_lexicon(lexicon, cmp);
    if (!sorted) {  // reported by the sort; nothing is saved unsorted
        free_lexicon(lexicon);
        return;
    }
    save_step([sorted](const char* name, int probabilities) { save_lexicon(sorted, name, probabilities); },
              sorted_save);
    free_lexicon(sorted);
}

void print_menu() {
    for (const char* line :
         {"\n\n-----------------------------------------\n", "\n\nChoose an option:\n",
          "[B]\tcreate a blank lexicon template", "[D]\tderive lexicon from a single file",
          "[L]\tderive lexicon from a list of files", "[M]\tmerge two lexicons\n", "[S]\tsort a lexicon by wordform",
          "[R]\tsort a lexicon by reverse-wordform", "[T]\tsort a lexicon by tag\n",
          "[F]\tcreate a suffix-list from a list of files\n", "[X]\texit program\n"})
        std::puts(line);
}

}  // namespace

int main(int argc, char**) {
    std::puts(" ");
    if (argc > 1) {
        std::puts(" ");
        std::puts("Fare thee well, oh wise user of Kelvocab. ");
        std::puts(" ");
        return 0;
    }
    std::puts("\nWelcome to Kelvocab!");
    for (;;) {
        con_discard_pending();
        print_menu();
        switch (menu_select("BDLSRMTFX")) {
            case 'B': blank_template(); break;
            case 'D': derive_from_file(); break;
            case 'L': derive_from_list(); break;
            case 'M': merge_files(); break;
            case 'S': sort_file(nullptr); break;
            case 'R': sort_file(compare_reverse_wordform); break;
            case 'T': sort_file(compare_first_tag); break;
            case 'F': derive_suffixes(); break;
            default:  // X, or the end of standard input
                std::puts(" ");
                return 0;
        }
    }
}
