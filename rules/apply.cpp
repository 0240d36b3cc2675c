// One pass of a rule list over a token chain, and the rule marks.
//
// A rule can only change a token when all its conditions hold, and the
// conditions change nothing, so the tags are copied for the comparison only
// then: a pass costs the condition tests and little else.
#include "rules/apply.h"

#include <cstring>

#include "corpus/token.h"
#include "platform/process.h"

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

// Tries rule `number` on the link's token; marks the token when its tags changed.
void try_rule(const rule* r, int number, tokenlink* link, char mark) {
    if (!r->action || !conditions_hold(r, link)) return;
    token* t = link->token;
    unit before[tag_slots][tag_width];
    std::memcpy(before, t->tags, sizeof before);
    r->action(t, r->action_arg);
    for (int s = 0; s < tag_slots; ++s) {
        if (!same_slot(before[s], t->tags[s])) {
            make_rule_mark(t->user_code, number, mark);
            return;
        }
    }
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

int appy_rules_text(const rule* list, tokenlink* chain, int mode, char mark) {
    if (mode == mode_by_token) {
        for (tokenlink* l = chain; l; l = l->next) {
            if (!takes_rules(l)) continue;
            int number = 1;
            for (const rule* r = list; r; r = r->next, ++number) try_rule(r, number, l, mark);
        }
    } else if (mode == mode_by_rule) {
        int number = 1;
        for (const rule* r = list; r; r = r->next, ++number)
            for (tokenlink* l = chain; l; l = l->next)
                if (takes_rules(l)) try_rule(r, number, l, mark);
    } else {
        err_printf("Error! invalid argument fed to appy_rules_text!!");
        fatal_stop();
    }
    return 0;
}
