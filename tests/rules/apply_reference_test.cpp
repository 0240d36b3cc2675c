// The passes against a plain reading of their definition: random chains and
// rule lists (wildcards, markup, untagged tokens, word forms with "#" and "*")
// must give exactly the tags and marks of trying every rule on every token and
// comparing all 25 slots before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "rules/actions.h"
#include "rules/apply.h"
#include "rules/conditions.h"
#include "rules/keywords.h"
#include "tests/rules/fixtures.h"

namespace {

void reference_try(const rule* r, int number, tokenlink* l) {
    unit before[tag_slots][tag_width];
    std::memcpy(before, l->token->tags, sizeof before);
    apply_rule(r, l);
    for (int s = 0; s < tag_slots; ++s)
        if (!ustrsame(before[s], l->token->tags[s])) {
            make_rule_mark(l->token->user_code, number, 'R');
            return;
        }
}

void reference_pass(const rule* list, tokenlink* chain, int mode) {
    if (mode == mode_by_token) {
        for (tokenlink* l = chain; l; l = l->next) {
            if (token_is_null(l->token)) continue;
            int n = 1;
            for (const rule* r = list; r; r = r->next, ++n) reference_try(r, n, l);
        }
    } else {
        int n = 1;
        for (const rule* r = list; r; r = r->next, ++n)
            for (tokenlink* l = chain; l; l = l->next)
                if (!token_is_null(l->token)) reference_try(r, n, l);
    }
}

const char* const words[] = {"the", "The", "dog", "walking", "ing", "#", "d*g", "king", "a", "THE", "x#"};
const char* const tags[] = {"NN", "NNS", "NP", "VB", "VBG", "DT", "JJ", "NULL", "N*", "#", "nn"};
const char* const args[] = {"the", "dog", "#ing", "d#", "*", "#", "NN", "N*", "N#", "#S", "VB", "DT",
                            "NULL", "walking", "k*ng", "#g", "JJ", "nn"};

std::vector<std::string> random_chain(std::mt19937& rng, int n) {
    std::vector<std::string> specs;
    for (int i = 0; i < n; ++i) {
        std::string s = words[rng() % std::size(words)];
        int k = rng() % 4;
        for (int t = 0; t < k; ++t) s += std::string(" ") + tags[rng() % std::size(tags)];
        specs.push_back(s);
    }
    return specs;
}

rulelist_ptr random_rules(std::mt19937& rng, int n) {
    rule* first = nullptr;
    rule** tail = &first;
    for (int i = 0; i < n; ++i) {
        rule* r = new_rule();
        condition** ct = &r->conditions;
        int k = rng() % 3;
        for (int c = 0; c < k; ++c) {
            const condition_keyword& kw = condition_keywords[rng() % condition_keyword_count];
            *ct = rt::make_condition(kw.test, kw.has_offset ? static_cast<int>(rng() % 4) : 0,
                                     args[rng() % std::size(args)]);
            ct = &(*ct)->next;
        }
        r->action = action_keywords[rng() % action_keyword_count].action;
        rt::set_field(r->action_arg, action_arg_width, tags[rng() % std::size(tags)]);
        *tail = r;
        tail = &r->next;
    }
    return rulelist_ptr(first);
}

TEST(ApplyReference, RandomChainsAndRules) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        auto specs = random_chain(rng, 1 + rng() % 12);
        auto rules = random_rules(rng, 1 + rng() % 8);
        int mode = round % 2 ? mode_by_rule : mode_by_token;
        rt::chain fast(specs), plain(specs);
        for (int pass = 0; pass < 3; ++pass) {
            appy_rules_text(rules.get(), fast.first(), mode, 'R');
            reference_pass(rules.get(), plain.first(), mode);
            ASSERT_EQ(fast.show(), plain.show()) << "round " << round << " pass " << pass << " mode " << mode;
        }
    }
}

}  // namespace
