// build_matrix: makes a transition matrix file from the tagged token files
// that a listfile names.
//
//   build_matrix LISTFILE MATRIXFILE
//
// Exit status 0 when every listed file was counted and the matrix written; 1
// when anything was reported. A listfile that cannot be opened or read writes
// nothing, so an older matrix file stays.
#include "markov/matrix.h"
#include "platform/samefile.h"
#include "text/messages.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        report_argument_count(3, argc);
        return 1;
    }
    const owned_matrix owner(new_matrix());
    transition_matrix* m = owner.get();
    bool listfile_read = false;
    std::vector<std::string> read{argv[1]};
    int result = build_transition_matrix(m, argv[1], &listfile_read, &read);
    if (!listfile_read) return 1;
    // Nothing is written yet: the matrix must not replace the listfile or a
    // file it names.
    if (refuse_same_file(argv[2], read)) return 1;
    // Beyond the names in use the built record holds only zeros.
    if (write_matrix(m, argv[2], matrix_name_count(m)) != 0) result = 1;
    return result;
}
