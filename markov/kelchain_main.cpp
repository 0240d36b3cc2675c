// kelchain: leaves every ambiguous token of a token file with one tag, chosen
// by the Markov span decoder over a transition matrix.
//
//   kelchain INPUT OUTPUT MATRIXFILE
#include <cstdio>

#include "markov/chain.h"
#include "markov/matrix.h"
#include "platform/samefile.h"
#include "text/messages.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        report_argument_count(4, argc);
        return 1;
    }
    if (refuse_same_file(argv[2], {argv[1], argv[3]})) return 1;
    const owned_matrix owner(new_matrix());
    transition_matrix* m = owner.get();
    if (read_matrix_for_lookup(m, argv[3]) != 0) {
        std::printf("Failed to load the transition matrix. Kelchain aborts.\n");
        return 1;
    }
    return chain_file(argv[1], argv[2], m);
}
