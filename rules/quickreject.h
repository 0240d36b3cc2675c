// rules/quickreject.h: the quick rejection of rules that cannot fire on a token.
//
// A rule can only fire where every one of its conditions holds, so a "this",
// "prev" or "next" condition that plainly fails on a token lets a pass skip
// the rule there without touching the token. Each token gets a small summary
// of what such a condition can look at (kept up to date whenever a rule
// changes its tags), and each rule up to three rejection tests, taken from its
// first positive conditions whose arguments allow one. A summary only ever
// rules out tokens on which the condition is certainly false, so a pass that
// uses them gives the same results as one that tries every rule everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corpus/token.h"
#include "rules/rule.h"
#include "rules/tagslots.h"

namespace rules_detail {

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

// The summary of a token; of a link without a token (t null), that of a
// token with no text and no tags, marked absent.
token_summary summarise(const token* t);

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

inline constexpr int max_reject_tests = 3;

// A rule of the list with its number and its rejection tests.
struct rule_entry {
    const rule* r = nullptr;
    int number = 0;
    int ntests = 0;
    reject_test tests[max_reject_tests];
};

rule_entry entry_for(const rule* r, int number);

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

// False only where rule e certainly cannot fire at position j of the n
// summaries of a chain.
inline bool may_fire(const rule_entry& e, const token_summary* sums, std::size_t n, std::size_t j) {
    for (int k = 0; k < e.ntests; ++k) {
        const reject_test& t = e.tests[k];
        std::size_t at = j;
        if (t.dir != 0) {
            auto move = [&t, n](std::size_t& i) {
                if (t.dir < 0 ? i == 0 : i + 1 >= n) return false;
                i = t.dir < 0 ? i - 1 : i + 1;
                return true;
            };
            auto is_null = [sums](std::size_t i) { return sums[i].null; };
            if (!step_over(at, t.offset, move, is_null)) return false;
        }
        if (!allows(t, sums[at])) return false;
    }
    return true;
}

}  // namespace rules_detail
