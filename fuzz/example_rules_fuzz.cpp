// Example rule files through load_example_rules: every learned rule must be
// a whole rule of the shape the learner promises.
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "rules/conditions.h"
#include "rules/learner.h"
#include "rules/rule.h"

namespace {

// throw_stop turns a fatal stop into this empty exception, so a load that gives up returns to the
// catch in LLVMFuzzerTestOneInput instead of ending the process.
struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

// Gives the length of a fixed-width field and aborts when no terminator lies within it: width 10
// with ten non-zero units aborts.
int bounded_length(const unit* s, int width) {
    int n = 0;
    while (n < width && s[n] != 0) ++n;
    if (n == width) std::abort();  // no terminator inside the field
    return n;
}

void check_rule(const rule* r) {
    if (r->action == nullptr) std::abort();
    bounded_length(r->action_arg, action_arg_width);
    // conditions counts every condition and these counts the ifthiswordis ones; a rule passes only
    // with exactly one of those at offset 0, neighbour tests at offsets 1 to example_items_max -
    // 1, and no other test.
    int conditions = 0, these = 0;
    for (const condition* c = r->conditions; c; c = c->next) {
        ++conditions;
        if (c->test == cond_ifthiswordis) {
            ++these;
            if (c->offset != 0) std::abort();
        } else if (c->test == cond_ifprevwordis || c->test == cond_ifnextwordis) {
            if (c->offset < 1 || c->offset >= example_items_max) std::abort();
        } else {
            std::abort();
        }
        if (bounded_length(c->arg, condition_arg_width) > example_word_max) std::abort();
    }
    if (these != 1 || conditions < 1 || conditions > example_items_max) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = fz::write_file("examples.txt", data, size);
    try {
        // rulelist_ptr releases the list when the try block is left.
        rulelist_ptr list(load_example_rules(name.c_str()));
        for (const rule* r = list.get(); r; r = r->next) check_rule(r);
    } catch (const fatal_stopped&) {
    }
    // Checked after the catch, so a load stopped midway must also have closed its streams.
    if (open_stream_count() != 0) std::abort();  // a stream left open
    return 0;
}
