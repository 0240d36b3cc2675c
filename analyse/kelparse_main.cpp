// kelparse: gives every untagged token of a token file the candidate tags of
// the first source of the analysis cascade that knows it.
//
//   kelparse INPUT OUTPUT PARAMETERS
#include <cstdio>

#include "analyse/cascade.h"
#include "analyse/parameters.h"
#include "corpus/restore.h"
#include "platform/samefile.h"
#include "platform/stream.h"
#include "text/messages.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        report_argument_count(4, argc);
        return 1;
    }
    parameters* p = load_parameters(argv[3]);
    if (p == nullptr) {
        puts("Error loading parameters! Program aborts.");
        close_all_streams();
        return 1;
    }
    // Every file read is known once the parameters are loaded, and nothing
    // has been written yet.
    if (refuse_same_file(argv[2], {argv[1], argv[3], p->lexicon1_path, p->lexicon2_path, p->affixlist_path})) {
        free_parameters(p);
        return 1;
    }
    int failed = analyse_file(argv[1], argv[2], p);
    // The tags the cascade sets come from the lexicons and the affixlist,
    // read as the token reader reads tags, and from the tag sets.
    bool plain = plain_tags(p->defaultset) && plain_tags(p->numberset) && plain_tags(p->formulaset) &&
                 plain_tags(p->outrangeset);
    // The comment lines go back also after a failure: the output keeps
    // whatever token lines were written before it. A restored file that
    // could not take the output's name is a failure too.
    if (restore_comments(argv[1], argv[2], nothing_to_restore(failed == 0, plain)) != restore_result::done)
        failed = 1;
    free_parameters(p);
    return failed ? 1 : 0;
}
