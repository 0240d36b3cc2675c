// One pass of a rule list over a token chain, and the rule marks.
//
// A rule can only change a token when all its conditions hold, and the
// conditions change nothing; the five actions report whether they changed a
// slot, so a pass costs the condition tests and little else.
#include "rules/apply.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "corpus/token.h"
#include "platform/process.h"
#include "rules/actions.h"
#include "rules/conditions.h"
#include "rules/tagslots.h"
#include "text/charclass.h"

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

// Runs an action and tells whether any of the 25 slots changed. The five
// actions of the suite say so themselves; any other action is judged by a
// copy of the slots taken before it ran.
bool run_action(const rule* r, token* t) {
    if (reporting_action act = reporting_form(r->action)) return act(t, r->action_arg);
    unit before[tag_slots][tag_width];
    std::memcpy(before, t->tags, sizeof before);
    r->action(t, r->action_arg);
    for (int s = 0; s < tag_slots; ++s)
        if (!same_slot(before[s], t->tags[s])) return true;
    return false;
}

// Tries rule `number` on the link's token; marks the token and gives true when
// its tags changed.
inline bool try_rule(const rule* r, int number, tokenlink* link, char mark) {
    if (!r->action || !conditions_hold(r, link)) return false;
    if (!run_action(r, link->token)) return false;
    make_rule_mark(link->token->user_code, number, mark);
    return true;
}

bool takes_rules(const tokenlink* l) { return l->token && !rules_detail::null_tagged(l->token); }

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

// ---- quick rejection ----
// A rule can only fire where every one of its conditions holds, so a "this"
// condition that plainly fails on a token lets the pass skip the rule there
// without touching the token. Each token gets a small summary of what such a
// condition can look at (kept up to date whenever a rule changes its tags),
// and each rule one rejection test, taken from its first "this" condition
// whose argument allows one. The summary only ever rules out tokens on which
// the condition is certainly false, so the passes give the same results.

struct token_summary {
    std::uint64_t tag_hashes = 0;  // one bit per tag, by a hash of the tag
    std::uint64_t tag_firsts = 0;  // one bit per tag, by its first unit
    std::uint64_t tag_lasts = 0;   // one bit per tag, by its last unit
    std::uint32_t word_hash = 0;   // of the lower-cased word form
    unit word_first = 0;           // first unit of the lower-cased word form
    unit word_last = 0;            // last unit of the lower-cased word form (0 when empty)
    bool null = false;             // NULL-tagged
    bool tag_wild = false;         // some tag holds "#" or "*"
    bool word_wild = false;        // the word form holds "#" or "*"
    bool no_tags = false;
    bool absent = false;           // the link holds no token
};

std::uint32_t hash_units(const unit* s, int max, bool lower) {
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < max && s[i]; ++i) h = (h ^ (lower ? lower_unit(s[i]) : s[i])) * 16777619u;
    return h;
}

std::uint64_t bit(std::uint32_t h) { return std::uint64_t{1} << (h % 64); }

bool has_wildcard(const unit* s, int max) {
    for (int i = 0; i < max && s[i]; ++i)
        if (rules_detail::is_wildcard(s[i])) return true;
    return false;
}

// Index of the last unit of a non-empty field.
int last_index(const unit* s, int width) {
    int i = 0;
    while (i + 1 < width - 1 && s[i + 1]) ++i;
    return i;
}

token_summary summarise(const token* t) {
    token_summary m;
    m.null = rules_detail::null_tagged(t);
    m.no_tags = t->tags[0][0] == 0;
    for (int s = 0; s < tag_slots && t->tags[s][0]; ++s) {
        m.tag_hashes |= bit(hash_units(t->tags[s], tag_width, false));
        m.tag_firsts |= bit(t->tags[s][0]);
        m.tag_lasts |= bit(t->tags[s][last_index(t->tags[s], tag_width)]);
        m.tag_wild = m.tag_wild || has_wildcard(t->tags[s], tag_width);
    }
    m.word_hash = hash_units(t->wordform, wordform_width - 1, true);
    m.word_first = lower_unit(t->wordform[0]);
    m.word_last = t->wordform[0] ? lower_unit(t->wordform[last_index(t->wordform, wordform_width)]) : 0;
    m.word_wild = has_wildcard(t->wordform, wordform_width - 1);
    return m;
}

// A link without a token is looked at as a token with no text and no tags.
token_summary absent_summary() {
    static const token empty{};
    token_summary m = summarise(&empty);
    m.absent = true;
    return m;
}

enum class reject_kind : std::uint8_t { word_equal, word_first, word_last, tag_equal, tag_first, tag_last };

// One quick test: the summary of the token `offset` steps back (dir -1), ahead
// (dir 1) or of the current token (dir 0) must allow the condition.
struct reject_test {
    reject_kind kind;
    std::int8_t dir;
    bool empty_tags_pass;  // "is": a token without tags passes
    std::int16_t offset;
    std::uint32_t word_hash;
    unit first;
    std::uint64_t tag_bit;
};

constexpr int max_reject_tests = 3;

struct rule_entry {
    const rule* r = nullptr;
    int number = 0;
    int ntests = 0;
    reject_test tests[max_reject_tests];
};

struct test_shape {
    condition_test test;
    std::int8_t dir;
    bool word;
    bool is;
};

// The positive tests; their "not" twins answer true where these fail, so they
// rule nothing out.
const test_shape shapes[] = {
    {cond_ifthiswordis, 0, true, false},  {cond_ifthistagis, 0, false, true},
    {cond_ifthistaginc, 0, false, false}, {cond_ifprevwordis, -1, true, false},
    {cond_ifprevtagis, -1, false, true},  {cond_ifprevtaginc, -1, false, false},
    {cond_ifnextwordis, 1, true, false},  {cond_ifnexttagis, 1, false, true},
    {cond_ifnexttaginc, 1, false, false},
};

rule_entry entry_for(const rule* r, int number) {
    rule_entry e;
    e.r = r;
    e.number = number;
    for (const condition* c = r->conditions; c && e.ntests < max_reject_tests; c = c->next) {
        const unit* a = c->arg;
        if (a[0] == 0 || a[0] == rules_detail::star_unit) continue;
        const test_shape* shape = nullptr;
        for (const auto& sh : shapes)
            if (sh.test == c->test) shape = &sh;
        if (!shape) continue;
        reject_test t{};
        t.dir = shape->dir;
        t.offset = shape->dir == 0 || c->offset < 0 ? 0 : c->offset;
        t.empty_tags_pass = shape->is;
        bool literal = !has_wildcard(a, condition_arg_width);
        int width = shape->word ? wordform_width : tag_width;
        if (a[0] == rules_detail::hash_unit) {
            // A suffix pattern: a token without wildcards needs its last unit.
            unit last = a[last_index(a, condition_arg_width)];
            if (a[1] == 0 || last == rules_detail::star_unit) continue;
            t.kind = shape->word ? reject_kind::word_last : reject_kind::tag_last;
            t.first = last;
            t.tag_bit = bit(last);
        } else if (literal && static_cast<int>(ustrlen(a)) < width) {
            t.kind = shape->word ? reject_kind::word_equal : reject_kind::tag_equal;
            t.word_hash = hash_units(a, width, false);
            t.tag_bit = bit(t.word_hash);
        } else {
            t.kind = shape->word ? reject_kind::word_first : reject_kind::tag_first;
            t.first = a[0];
            t.tag_bit = bit(a[0]);
        }
        e.tests[e.ntests++] = t;
    }
    return e;
}

// False only where the condition certainly fails on a token of summary m.
inline bool allows(const reject_test& t, const token_summary& m) {
    switch (t.kind) {
    case reject_kind::word_equal: return m.word_wild || m.word_hash == t.word_hash;
    case reject_kind::word_first: return m.word_wild || m.word_first == t.first;
    case reject_kind::word_last: return m.word_wild || m.word_last == t.first;
    case reject_kind::tag_equal:
        return m.tag_wild || (m.no_tags ? t.empty_tags_pass : (m.tag_hashes & t.tag_bit) != 0);
    case reject_kind::tag_first:
        return m.tag_wild || (m.no_tags ? t.empty_tags_pass : (m.tag_firsts & t.tag_bit) != 0);
    case reject_kind::tag_last:
        return m.tag_wild || (m.no_tags ? t.empty_tags_pass : (m.tag_lasts & t.tag_bit) != 0);
    }
    return true;
}

// Steps from position j as the condition tests do, NULL-tagged tokens not
// counted; false when the chain ends first.
inline bool step_to(const token_summary* sums, size_t n, size_t j, int dir, int offset, size_t* at) {
    int wanted = offset;
    for (int count = 0; count < wanted; ++count) {
        if (dir < 0) {
            if (j == 0) return false;
            --j;
        } else {
            if (j + 1 >= n) return false;
            ++j;
        }
        if (sums[j].null) ++wanted;
    }
    *at = j;
    return true;
}

inline bool may_fire(const rule_entry& e, const token_summary* sums, size_t n, size_t j) {
    for (int k = 0; k < e.ntests; ++k) {
        const reject_test& t = e.tests[k];
        size_t at = j;
        if (t.dir != 0 && !step_to(sums, n, j, t.dir, t.offset, &at)) return false;
        if (!allows(t, sums[at])) return false;
    }
    return true;
}

// Tries the rule and refreshes the summary when the token's tags changed.
inline void try_entry(const rule_entry& e, tokenlink* link, char mark, token_summary& m) {
    if (try_rule(e.r, e.number, link, mark)) m = summarise(link->token);
}

// Mode W: every rule on one token before the next token; the NULL test is
// made once, before the token's first rule.
void by_token(const rule_entry* rules, int nrules, tokenlink** links, token_summary* sums, size_t n,
              char mark) {
    for (size_t j = 0; j < n; ++j) {
        if (sums[j].absent || sums[j].null) continue;
        for (int k = 0; k < nrules; ++k)
            if (may_fire(rules[k], sums, n, j)) try_entry(rules[k], links[j], mark, sums[j]);
    }
}

// Mode R: one rule over the whole chain before the next rule; the NULL test is
// made anew for every rule. The tokens themselves are touched only where a
// rule may fire.
void by_rule(const rule_entry* rules, int nrules, tokenlink** links, token_summary* sums, size_t n,
             char mark) {
    for (int k = 0; k < nrules; ++k)
        for (size_t j = 0; j < n; ++j) {
            if (sums[j].absent || sums[j].null || !may_fire(rules[k], sums, n, j)) continue;
            try_entry(rules[k], links[j], mark, sums[j]);
        }
}

// The plain walks, for when there is no memory for the tables or the pass
// starts inside a chain.
void plain_pass(const rule* list, tokenlink* chain, int mode, char mark) {
    if (mode == mode_by_token) {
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

int appy_rules_text(const rule* list, tokenlink* chain, int mode, char mark) {
    if (mode != mode_by_token && mode != mode_by_rule) {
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
    for (const rule* r = list; r; r = r->next, ++number) rules[number - 1] = entry_for(r, number);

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
        if (l->token)
            sums[j] = summarise(l->token);
        else
            sums[j] = absent_summary();
    }
    if (mode == mode_by_token)
        by_token(rules.get(), nrules, links.get(), sums.get(), n, mark);
    else
        by_rule(rules.get(), nrules, links.get(), sums.get(), n, mark);
    return 0;
}
