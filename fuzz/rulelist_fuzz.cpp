// Rule list files through load_rulelist. A list that loads is also saved with
// the rule-list writer and read back: the writer promises that a rule whose
// arguments are not empty and hold no separator reads back as the same rule,
// and every argument the reader keeps ends at a separator.
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "rules/rule.h"
#include "rules/rulewriter.h"

namespace {

struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

int bounded_length(const unit* s, int width) {
    int n = 0;
    while (n < width && s[n] != 0) ++n;
    if (n == width) std::abort();  // no terminator inside the field
    return n;
}

// The fields that make a rule what it is; aborts on a record the reader
// should never give.
void check_rule(const rule* r) {
    if (r->action == nullptr) std::abort();
    bounded_length(r->action_arg, action_arg_width);
    for (const condition* c = r->conditions; c; c = c->next) {
        if (c->test == nullptr) std::abort();
        if (c->offset < 0 || c->offset > 99) std::abort();
        bounded_length(c->arg, condition_arg_width);
    }
}

bool all_arguments_filled(const rule* list) {
    for (const rule* r = list; r; r = r->next) {
        if (r->action_arg[0] == 0) return false;
        for (const condition* c = r->conditions; c; c = c->next)
            if (c->arg[0] == 0) return false;
    }
    return true;
}

bool same_text(const unit* a, const unit* b, int width) {
    for (int i = 0; i < width; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void check_same(const rule* a, const rule* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (a->action != b->action || !same_text(a->action_arg, b->action_arg, action_arg_width)) std::abort();
        const condition* x = a->conditions;
        const condition* y = b->conditions;
        for (; x && y; x = x->next, y = y->next)
            if (x->test != y->test || x->offset != y->offset || !same_text(x->arg, y->arg, condition_arg_width))
                std::abort();
        if (x || y) std::abort();
    }
    if (a || b) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = fz::write_file("rules.txt", data, size);
    try {
        rulelist_ptr list(load_rulelist(name.c_str()));
        for (const rule* r = list.get(); r; r = r->next) check_rule(r);
        if (list && all_arguments_filled(list.get())) {
            std::string saved = fz::work_dir() + "/saved.txt";
            if (save_rulelist(list.get(), saved.c_str(), 1) != 0) std::abort();
            rulelist_ptr again(load_rulelist(saved.c_str()));
            check_same(list.get(), again.get());
        }
    } catch (const fatal_stopped&) {
    }
    if (open_stream_count() != 0) std::abort();  // a stream left open
    return 0;
}
