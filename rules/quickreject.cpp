// Token summaries and the rejection tests of a rule.
#include "rules/quickreject.h"

#include "rules/conditions.h"
#include "text/charclass.h"
#include "text/ustring.h"

namespace rules_detail {

namespace {

// Builds the token summaries and rule rejection tests that may_fire compares. summarise folds each
// tag of a token into three 64-bit sets (by hash, by first unit, by last unit) and records the
// lower-cased word form's hash, first and last unit, with wildcard flags. entry_for turns a rule's
// first positive conditions into at most max_reject_tests tests. A test and a summary must pick
// their bits with the same hash_units and bit, so the two functions share them.
std::uint32_t hash_units(const unit* s, int max, bool lower) {
    std::uint32_t h = ustrhash_basis;
    for (int i = 0; i < max && s[i]; ++i) h = ustrhash_step(h, lower ? lower_unit(s[i]) : s[i]);
    return h;
}

// Distinct values can share one of the 64 bits, so a set bit only means "maybe", never
// "certainly".
std::uint64_t bit(std::uint32_t h) { return std::uint64_t{1} << (h % 64); }

bool has_wildcard(const unit* s, int max) {
    for (int i = 0; i < max && s[i]; ++i)
        if (is_wildcard(s[i])) return true;
    return false;
}

// Index of the last unit of a non-empty field.
int last_index(const unit* s, int width) {
    int i = 0;
    while (i + 1 < width - 1 && s[i + 1]) ++i;
    return i;
}

}  // namespace

token_summary summarise(const token* t) {
    // A missing link is summarised from this zeroed token, so the reads below stay defined.
    static const token empty{};
    token_summary m;
    m.absent = t == nullptr;
    if (!t) t = &empty;
    m.null = token_is_null(t);
    m.no_tags = t->tags[0][0] == 0;
    // The loop stops at the first empty slot, so tags after a gap are not summarised.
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

// Only the positive tests give rejection tests: their "not" twins answer true
// where these fail, so they rule nothing out.
rule_entry entry_for(const rule* r, int number) {
    rule_entry e;
    e.r = r;
    e.number = number;
    for (const condition* c = r->conditions; c && e.ntests < max_reject_tests; c = c->next) {
        const unit* a = c->arg;
        // An empty argument or one starting with "*" gives no test, since either can match any
        // token.
        if (a[0] == 0 || a[0] == star_unit) continue;
        condition_shape shape;
        if (!shape_of(c->test, &shape) || shape.negated) continue;
        bool word = shape.field == condition_field::word;
        reject_test t{};
        t.dir = shape.dir == condition_direction::here ? 0 : shape.dir == condition_direction::back ? -1 : 1;
        // A negative offset is stored as 0.
        t.offset = t.dir == 0 || c->offset < 0 ? 0 : c->offset;
        t.empty_tags_pass = shape.field == condition_field::every_tag;
        bool literal = !has_wildcard(a, condition_arg_width);
        int width = word ? wordform_width : tag_width;
        // A "#" pattern keys on its last unit. A bare "#" or one ending in "*" gives no test.
        if (a[0] == hash_unit) {
            // A suffix pattern: a token without wildcards needs its last unit.
            unit last = a[last_index(a, condition_arg_width)];
            if (a[1] == 0 || last == star_unit) continue;
            t.kind = word ? reject_kind::word_last : reject_kind::tag_last;
            t.first = last;
            t.tag_bit = bit(last);
        } else if (literal && static_cast<int>(ustrlen(a)) < width) {
            t.kind = word ? reject_kind::word_equal : reject_kind::tag_equal;
            t.word_hash = hash_units(a, width, false);
            t.tag_bit = bit(t.word_hash);
        } else {
            t.kind = word ? reject_kind::word_first : reject_kind::tag_first;
            t.first = a[0];
            t.tag_bit = bit(a[0]);
        }
        e.tests[e.ntests++] = t;
    }
    return e;
}

}  // namespace rules_detail
