// kelchaindump: prints a stored transition matrix as a text table.
//
//   kelchaindump MATRIXFILE OUTPUT
#include <cstdio>

#include "markov/matrix.h"
#include "text/messages.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        report_argument_count(3, argc);
        return 1;
    }
    // A declined overwrite ends the program with 0, not 1, and writes nothing.
    if (check_overwrite(argv[2]) != 0) {
        std::printf("Aborting without writing the output file!\n");
        return 0;
    }
    transition_matrix* m = new_matrix();
    // The whole record is read, not just the rows read_matrix_for_lookup keeps, because
    // print_matrix prints every named row and column, including those of repeated names.
    if (read_matrix(m, argv[1]) != 0) {
        std::printf("Failed to load the specified transition matrix. Program aborts.\n");
        free_matrix(m);
        return 1;
    }
    // The failure has already been reported and the streams closed. The output keeps what was
    // written.
    if (print_matrix(m, argv[2]) != 0) {
        std::printf("Output file may contain errors!\n");
        free_matrix(m);
        return 1;
    }
    free_matrix(m);
    std::printf("Done! Matrix has been printed to output file.\n");
    return 0;
}
