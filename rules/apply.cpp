// One pass of a rule list over a token chain, and the rule marks.
//
// A rule can only change a token when all its conditions hold, and the
// conditions change nothing; the five actions report whether they changed a
// slot, so a pass costs the condition tests and little else.
#include "rules/apply.h"

#include <cstring>
#include <memory>
#include <new>

#include "corpus/token.h"
#include "platform/process.h"
#include "rules/actions.h"
#include "rules/quickreject.h"
#include "rules/tagslots.h"

namespace {

bool conditions_hold(const rule* r, const tokenlink* link) {
    for (const condition* c = r->conditions; c; c = c->next)
        if (!c->test(link, c->offset, c->arg)) return false;
    return true;
}

// Equality of two tag slots up to their terminators.
bool same_slot(const unit* a, const unit* b) {
    for (int i = 0; i < tag_width; ++i) {
        if (a[i] != b[i]) return false;
        if (!a[i]) return true;
    }
    return true;
}

}  // namespace

// The five actions of the suite say themselves whether they changed a slot;
// any other action is judged by a copy of the slots taken before it ran.
bool rules_detail::run_action(const rule* r, token* t) {
    if (reporting_action act = reporting_form(r->action)) return act(t, r->action_arg);
    unit before[tag_slots][tag_width];
    std::memcpy(before, t->tags, sizeof before);
    r->action(t, r->action_arg);
    for (int s = 0; s < tag_slots; ++s)
        if (!same_slot(before[s], t->tags[s])) return true;
    return false;
}

namespace {

// Tries rule `number` on the link's token; marks the token and gives true when
// its tags changed.
inline bool try_rule(const rule* r, int number, tokenlink* link, char mark) {
    if (!r->action || !conditions_hold(r, link)) return false;
    if (!rules_detail::run_action(r, link->token)) return false;
    make_rule_mark(link->token->user_code, number, mark);
    return true;
}

bool takes_rules(const tokenlink* l) { return l->token && !token_is_null(l->token); }

}  // namespace

char base36_digit(int value) {
    return static_cast<char>(value < 10 ? '0' + value : 'a' + (value - 10));
}

void make_rule_mark(unit* dest, int number, char mark) {
    if (number < 0) number = 0;
    if (number > max_marked_rule) number = max_marked_rule;
    dest[0] = widen_byte(mark);
    dest[1] = static_cast<unit>(base36_digit(number / 36));
    dest[2] = static_cast<unit>(base36_digit(number % 36));
    dest[3] = 0;
}

void apply_rule(const rule* r, tokenlink* link) {
    if (conditions_hold(r, link) && r->action) r->action(link->token, r->action_arg);
}

namespace {

using rules_detail::rule_entry;
using rules_detail::token_summary;

// The tables of one pass: the rules with their rejection tests, and the
// chain's links with their summaries, position by position.
struct pass_tables {
    const rule_entry* rules;
    int nrules;
    tokenlink** links;
    token_summary* sums;
    size_t n;
    char mark;
};

// Tries the rule and refreshes the summary when the token's tags changed.
inline void try_entry(const pass_tables& p, int k, size_t j) {
    const rule_entry& e = p.rules[k];
    if (try_rule(e.r, e.number, p.links[j], p.mark)) p.sums[j] = rules_detail::summarise(p.links[j]->token);
}

bool may_fire(const pass_tables& p, int k, size_t j) {
    return rules_detail::may_fire(p.rules[k], p.sums, p.n, j);
}

bool takes_rules(const pass_tables& p, size_t j) { return !p.sums[j].absent && !p.sums[j].null; }

// Mode W: every rule on one token before the next token; the NULL test is
// made once, before the token's first rule.
void by_token(const pass_tables& p) {
    for (size_t j = 0; j < p.n; ++j) {
        if (!takes_rules(p, j)) continue;
        for (int k = 0; k < p.nrules; ++k)
            if (may_fire(p, k, j)) try_entry(p, k, j);
    }
}

// Mode R: one rule over the whole chain before the next rule; the NULL test is
// made anew for every rule. The tokens themselves are touched only where a
// rule may fire.
void by_rule(const pass_tables& p) {
    for (int k = 0; k < p.nrules; ++k)
        for (size_t j = 0; j < p.n; ++j)
            if (takes_rules(p, j) && may_fire(p, k, j)) try_entry(p, k, j);
}

// The plain walks, for when there is no memory for the tables or the pass
// starts inside a chain.
void plain_pass(const rule* list, tokenlink* chain, apply_mode mode, char mark) {
    if (mode == apply_mode::by_token) {
        for (tokenlink* l = chain; l; l = l->next) {
            if (!takes_rules(l)) continue;
            int number = 1;
            for (const rule* r = list; r; r = r->next, ++number) try_rule(r, number, l, mark);
        }
    } else {
        int number = 1;
        for (const rule* r = list; r; r = r->next, ++number)
            for (tokenlink* l = chain; l; l = l->next)
                if (takes_rules(l)) try_rule(r, number, l, mark);
    }
}

}  // namespace

int appy_rules_text(const rule* list, tokenlink* chain, apply_mode mode, char mark) {
    if (mode != apply_mode::by_token && mode != apply_mode::by_rule) {
        err_printf("Error! invalid argument fed to appy_rules_text!!");
        fatal_stop();
    }
    // The tables hold the chain from the given link on, but the conditions
    // also look behind it: a pass that starts inside a chain takes the plain walk.
    if (chain && chain->prev) {
        plain_pass(list, chain, mode, mark);
        return 0;
    }
    int nrules = count_rules(list);
    std::unique_ptr<rule_entry[]> rules(new (std::nothrow) rule_entry[nrules > 0 ? nrules : 1]);
    if (!rules) {
        plain_pass(list, chain, mode, mark);
        return 0;
    }
    int number = 1;
    for (const rule* r = list; r; r = r->next, ++number) rules[number - 1] = rules_detail::entry_for(r, number);

    size_t n = 0;
    for (tokenlink* l = chain; l; l = l->next) ++n;
    std::unique_ptr<tokenlink*[]> links(new (std::nothrow) tokenlink*[n > 0 ? n : 1]);
    std::unique_ptr<token_summary[]> sums(new (std::nothrow) token_summary[n > 0 ? n : 1]);
    if (!links || !sums) {
        plain_pass(list, chain, mode, mark);
        return 0;
    }
    size_t j = 0;
    for (tokenlink* l = chain; l; l = l->next, ++j) {
        links[j] = l;
        sums[j] = rules_detail::summarise(l->token);
    }
    pass_tables p{rules.get(), nrules, links.get(), sums.get(), n, mark};
    if (mode == apply_mode::by_token)
        by_token(p);
    else
        by_rule(p);
    return 0;
}
