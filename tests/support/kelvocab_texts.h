// tests/support/kelvocab_texts.h: kelvocab's console texts, for whole
// sessions driven by a keystroke script.
#pragma once

#include <string>
#include <vector>

namespace kt::vocab {

// Printed once, before the first menu.
inline const std::string start = " \n\nWelcome to Kelvocab!\n";
// The menu ends in a prompt with no newline, so whatever comes next continues on that line.
inline const std::string menu =
    "\n\n-----------------------------------------\n\n"
    "\n\nChoose an option:\n\n"
    "[B]\tcreate a blank lexicon template\n"
    "[D]\tderive lexicon from a single file\n"
    "[L]\tderive lexicon from a list of files\n"
    "[M]\tmerge two lexicons\n\n"
    "[S]\tsort a lexicon by wordform\n"
    "[R]\tsort a lexicon by reverse-wordform\n"
    "[T]\tsort a lexicon by tag\n\n"
    "[F]\tcreate a suffix-list from a list of files\n\n"
    "[X]\texit program\n\n"
    "\tMake a selection :  ";
// Printed after X ends the session.
inline const std::string goodbye = " \n";
inline const std::string line_prompt = "Type and then press [ENTER] :  ";
inline const std::string number_prompt = "Input an integer and press [ENTER]:  ";
// Ends without a newline, like the other prompts, so the answer's echo follows it directly.
inline const std::string yes_no = "\t [[Y]es] or [N]o ?    ";

// A whole session that ends on X: the start, each workflow's texts followed by the menu.
inline std::string session(const std::vector<std::string>& workflows) {
    // For example, session({derive_one("a.txt") + lexicon_save}) gives start, menu, the workflow,
    // menu again, then goodbye.
    std::string s = start + menu;
    for (const auto& w : workflows) s += w + menu;
    return s + goodbye;
}

// Shared by workflows D, L and F, and appended after their last number prompt.
inline const std::string progress_question =
    "\n\nDo you want to view Kelvocab's progress?\n\n"
    "Viewing progress slows down the operation of Kelvocab, but can be comforting!\n\n" +
    yes_no;
inline const std::string begun = "\n\nKelvocab has begun to build the lexicon! Please wait...\n";

// Workflow D up to the save question: file name, threshold, no progress.
inline std::string derive_one(const std::string& name) {
    // The threshold text here says "added to the lexicon", and the texts end with "Processing
    // file" and the given name.
    return "\n\nSpecify file to derive lexicon from, or [ENTER] to cancel:\n\n" + line_prompt +
           "\n\nSet a frequency threshold. Wordforms must occur at least this many\n"
           "times to be added to the lexicon. To include every word, enter zero.\n\n" +
           number_prompt + progress_question + begun + "Processing file " + name + "\n";
}
// Workflow L up to the point where the files are read.
inline const std::string derive_list =
    "\n\nGive the name of an ASCII file containing the list of files to scan,\n"
    "with one filename on each line, or [ENTER] to cancel:\n\n" +
    line_prompt +
    "\n\nSet a frequency threshold. Wordforms must occur at least this many\n"
    "times to be saved in the lexicon. To include every word, enter zero.\n\n" +
    number_prompt + progress_question + begun;
// Workflow F up to the point where the files are read (suffixes of 2 units).
inline const std::string suffix_list =
    "\n\nGive the name of an ASCII file containing the list of files to scan,\n"
    "with one filename on each line, or [ENTER] to cancel:\n\n" +
    line_prompt +
    "\n\nSet a frequency threshold. Suffixes must occur at least this many\n"
    "times to be saved in the lexicon. To include every suffix, enter zero.\n\n" +
    number_prompt +
    "\n\nEnter the length of the suffixes you wish to search for, in characters\n"
    "(e.g. to search for 3-letter suffixes, enter 3).\n\n" +
    number_prompt + progress_question + "\n\nKelvocab has begun to build the suffixlist! Please wait...\n";
// Printed for a listed file that is passed over.
inline const std::string skipped = "This file has been skipped\n";

// Asks for a file name, then whether to save with probabilities, ending on the yes/no prompt.
inline const std::string lexicon_save =
    "\n\nSpecify filename to save lexicon under, or [ENTER] to cancel:\n\n" + line_prompt +
    "\n\nDo you want to save the lexicon with probabilities?\n\n" + yes_no;
inline const std::string sort_question =
    "\n\nSpecify filename of lexicon to sort, or [ENTER] to cancel:\n\n" + line_prompt;
// Starts with the sorting notice, then asks where to save, the same as lexicon_save but for the
// sorted lexicon.
inline const std::string sorted_save = "\n\nKelvocab is sorting. Please wait...\n"
                                       "\n\nEnter filename for sorted lexicon, or [ENTER] to cancel:\n\n" +
                                       line_prompt + "\n\nDo you want to save the lexicon with probabilities?\n\n" +
                                       yes_no;
// Unlike most questions here, only one "\n" comes before the line prompt.
inline const std::string first_question = "\n\nSpecify filename of first lexicon, or [ENTER] to cancel:\n" + line_prompt;
inline const std::string second_question =
    "\n\nSpecify filename of second lexicon, or [ENTER] to cancel:\n" + line_prompt;
// Ends with a notice in place of the probabilities question.
inline const std::string merged_save =
    "\n\nSpecify filename to save merged lexicon under, or [ENTER] to cancel:\n\n" + line_prompt +
    "\nMerged lexicons are saved without probabilities.\n";
// Ends on the question itself, with no number prompt joined after it.
inline const std::string blank_questions =
    "\n\nEnter a name for the file you wish to create, or [ENTER] to cancel:\n" + line_prompt +
    "\n\nHow many empty, numbered lines would you like this blank file to contain?\n";
// Printed when a lexicon cannot be loaded.
inline const std::string load_failed = "Error loading lexicon.\n";

}  // namespace kt::vocab
