// platform/samefile.cpp: the same-file test and its message.
#include "platform/samefile.h"

#include <sys/stat.h>

#include "platform/process.h"

// stat follows links, so a symbolic link compares as its target; a name that does not exist fails
// stat and gives 0.
int same_file(const char* output, const char* input) {
    if (output == nullptr || input == nullptr) return 0;
    struct stat out, in;
    if (::stat(output, &out) != 0 || ::stat(input, &in) != 0) return 0;
    return out.st_dev == in.st_dev && out.st_ino == in.st_ino ? 1 : 0;
}

void err_same_file(const char* output, const char* input) {
    err_printf("The output file %s is the same file as the input %s; nothing was written.\n", output, input);
}

namespace {

int refuse_first(const char* output, const char* input) {
    if (!same_file(output, input)) return 0;
    err_same_file(output, input);
    return 1;
}

}  // namespace

// Stops at the first match, so at most one message is printed; an empty list gives 0.
int refuse_same_file(const char* output, std::initializer_list<const char*> inputs) {
    for (const char* input : inputs)
        if (refuse_first(output, input)) return 1;
    return 0;
}

// c_str is never null, so every entry of the vector is tested.
int refuse_same_file(const char* output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (refuse_first(output, input.c_str())) return 1;
    return 0;
}
