// kelsift: the rule disambiguator. Applies a rule list to a token file for a
// number of passes, token by token (W) or rule by rule (R), writes the result
// and puts the input's comment lines back.
//
//   kelsift input_filename output_filename rulelist_filename passes mode
#include <climits>
#include <cstdio>

#include "corpus/restore.h"
#include "platform/process.h"
#include "platform/samefile.h"
#include "rules/apply.h"
#include "rules/rule.h"
#include "rules/siftchain.h"
#include "text/messages.h"

namespace {

// The number at the start of s, as "%d" reads it: white space passed over, an
// optional sign, the digits up to the first other character; 0 when s does not
// begin with a number. Out-of-range values saturate.
int leading_number(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long long value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        if (value <= INT_MAX) value = value * 10 + (*s - '0');
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        report_argument_count(6, argc);
        std::printf("Correct call is:\n\tkelsift input_filename output_filename rulelist_filename passes mode\n");
        std::printf("where \"passes\" is an integer and \"mode\" is either W or R.\n");
        return 1;
    }
    const char* input = argv[1];
    const char* output = argv[2];
    if (refuse_same_file(output, {input, argv[3]})) return 1;

    // An old output file goes before the run; a device named as the output
    // (run as root, the removal would delete the device node) stays.
    if (file_exists(output) && is_regular_file(output)) remove_file(output);

    rulelist_ptr rules(load_rulelist(argv[3]));
    if (!rules) {
        std::printf("No rulelist loaded!\n");
        return 1;
    }
    int n = count_rules(rules.get());
    unit mark[4];
    make_rule_mark(mark, n, 'R');
    char mark_text[4] = {narrow_unit(mark[0]), narrow_unit(mark[1]), narrow_unit(mark[2]), 0};
    std::printf("Kelsift has successfully loaded %d rules (up to %s).\n", n, mark_text);

    // The only tags a rule puts into a token are its arguments.
    bool plain = true;
    for (const rule* r = rules.get(); r; r = r->next) plain = plain && plain_tag(r->action_arg);

    int passes = leading_number(argv[4]);
    char m = argv[5][0];
    apply_mode mode = (m == 'r' || m == 'R') ? apply_mode::by_rule : apply_mode::by_token;

    sift_chain chain;
    if (!load_sift_chain(input, chain)) {
        err_printf("\nThe input (%s) appears to be empty.\n\nPlease re-check your files.\n", input);
        return 1;
    }
    run_sift_passes(rules.get(), chain, passes, mode, 'R');
    rules.reset();

    if (save_sift_chain(chain, output) != 0) {
        err_writing(output);
        close_all_streams();
        return 1;
    }
    chain = sift_chain{};

    // The chain holds one token for each line read and writes its word form
    // as read.
    switch (restore_comments(input, output, nothing_to_restore(true, plain))) {
    case restore_result::done:
        return 0;
    case restore_result::final_step_failed:
        // Reported by the restoration: the restored file lies under its
        // temporary name beside the output.
        return 1;
    case restore_result::abandoned:
        std::printf("An error was reported qwhile reprocessing the comments in this file.\n");
        close_all_streams();
        return 1;
    }
    return 1;
}
