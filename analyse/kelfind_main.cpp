// kelfind: tags the untagged tokens of a token file by look-up in a primary
// and a secondary lexicon, else with a default set, and puts the input's
// comment lines back into the output.
#include <cstdio>

#include "analyse/lookup.h"
#include "corpus/restore.h"
#include "platform/samefile.h"
#include "text/ascii.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::printf("Wrong number of arguments... aborting...\n");
        std::printf("Correct format:\n\nkelfind input_filename output_filename\n");
        std::printf("\tprimary_lexicon_filename secondary_lexicon_filename defaultset_filename\n");
        std::printf("(To use only one lexicon, set the secondary lexicon to NULL.)\n");
        return 1;
    }
    const char* secondary = strsame(argv[4], "NULL") ? nullptr : argv[4];
    if (refuse_same_file(argv[2], {argv[1], argv[3], secondary, argv[5]})) return 1;
    bool plain = false;
    int failed = lookup_file(argv[1], argv[2], argv[3], argv[4], argv[5], &plain);
    // A restored file that could not take the output's name is a failure too.
    if (restore_comments(argv[1], argv[2], nothing_to_restore(failed == 0, plain)) != restore_result::done)
        failed = 1;
    return failed ? 1 : 0;
}
