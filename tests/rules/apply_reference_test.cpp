// The passes against a plain reading of their definition: random chains and
// rule lists (wildcards, markup, untagged tokens, word forms with "#" and "*")
// must give exactly the tags and marks of trying every rule on every token and
// comparing all 25 slots before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "rules/actions.h"
#include "rules/apply.h"
#include "rules/conditions.h"
#include "rules/keywords.h"
#include "rules/siftchain.h"
#include "tests/rules/fixtures.h"
#include "tests/support/runner.h"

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

void reference_pass(const rule* list, tokenlink* chain, apply_mode mode) {
    if (mode == apply_mode::by_token) {
        for (tokenlink* l = chain; l; l = l->next) {
            if (!l->token || token_is_null(l->token)) continue;
            int n = 1;
            for (const rule* r = list; r; r = r->next, ++n) reference_try(r, n, l);
        }
    } else {
        int n = 1;
        for (const rule* r = list; r; r = r->next, ++n)
            for (tokenlink* l = chain; l; l = l->next)
                if (l->token && !token_is_null(l->token)) reference_try(r, n, l);
    }
}

const char* const words[] = {"the", "The", "dog", "walking", "ing", "#", "d*g", "king", "a", "THE", "x#"};
const char* const tags[] = {"NN", "NNS", "NP", "VB", "VBG", "DT", "JJ", "NULL", "N*", "#", "nn"};
const char* const args[] = {"the", "dog", "#ing", "d#", "*", "#", "NN", "N*", "N#", "#S", "VB", "DT",
                            "NULL", "walking", "k*ng", "#g", "JJ", "nn"};

std::vector<std::string> random_chain(std::mt19937& rng, int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        std::string s = words[rng() % std::size(words)];
        int k = rng() % 4;
        for (int t = 0; t < k; ++t) s += std::string(" ") + tags[rng() % std::size(tags)];
        lines.push_back(s);
    }
    return lines;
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
        auto lines = random_chain(rng, 1 + rng() % 12);
        auto rules = random_rules(rng, 1 + rng() % 8);
        apply_mode mode = round % 2 ? apply_mode::by_rule : apply_mode::by_token;
        rt::chain fast(lines), plain(lines);
        for (int pass = 0; pass < 3; ++pass) {
            appy_rules_text(rules.get(), fast.first(), mode, 'R');
            reference_pass(rules.get(), plain.first(), mode);
            ASSERT_EQ(fast.show(), plain.show()) << "round " << round << " pass " << pass << " mode " << static_cast<int>(mode);
        }
    }
}

// ---- a wider generator: what the first one never makes ----
// Full tag lists (add refused, delete on 25 slots), a first slot left empty
// before later tags (as a token line with two blanks after its user code
// loads), tags of the full 9 units, word forms of 99 units and longer, capital
// letters beyond ASCII, links without a token, runs of markup, negative and
// long offsets, arguments that end in "*" or "#" after a leading "#", tag
// arguments of 10 units and more, rules with more conditions than the quick
// rejection takes, and lists long enough for two-digit marks.

const char* const wide_words[] = {"the", "The", "\xC3\x84" "BC", "\xC3\xA4" "bc", "ing", "walking", "#", "*", "",
                                  "ab#", "a*c", "x", "DOG", "d#g"};
const char* const wide_tags[] = {"NN", "NNS", "NP", "VB", "NULL", "N*", "#", "*", "ABCDEFGHI", "ABCDEFGH",
                                 "N#S", "#NN", "nn", "DT"};
const char* const wide_args[] = {"the", "#", "*", "#*", "##", "#G#", "#NN", "#S", "N#S", "N*", "N#", "NN",
                                 "ABCDEFGHI", "ABCDEFGHIJ", "ABCDEFGHIJKL", "#GHI", "\xC3\xA4" "bc",
                                 "\xC3\x84" "BC", "#bc", "a*c", "ab#", "NULL", "", "x", "dog", "d*g", "*HI"};

std::string long_word(std::mt19937& rng) {
    std::string w(rng() % 2 ? 99 : 130, 'w');
    if (rng() % 2) w[w.size() - 1 - rng() % 3] = 'G';
    return w;
}

// What to do to token i after both chains are built; the same for both.
struct token_shape {
    std::string line;
    int extra_tags = 0;       // tags appended up to a full list of 25
    bool empty_first = false; // slot 0 emptied, later slots kept
    bool absent = false;      // the link holds no token
};

std::vector<token_shape> wide_chain(std::mt19937& rng, int n) {
    std::vector<token_shape> shapes;
    for (int i = 0; i < n; ++i) {
        token_shape s;
        unsigned pick = rng() % 20;
        s.line = pick == 0 ? long_word(rng) : wide_words[rng() % std::size(wide_words)];
        if (s.line.empty()) s.line = "-";
        if (pick == 1) {
            s.line = "<p> NULL";
        } else {
            int k = rng() % 5;
            for (int t = 0; t < k; ++t) s.line += std::string(" ") + wide_tags[rng() % std::size(wide_tags)];
        }
        if (pick == 2) s.extra_tags = 25;
        if (pick == 3) s.extra_tags = 23 + rng() % 2;
        s.empty_first = pick == 4;
        s.absent = pick == 5;
        shapes.push_back(s);
    }
    return shapes;
}

// A chain whose links may hold no token.
class wide {
public:
    explicit wide(const std::vector<token_shape>& shapes) {
        std::vector<std::string> lines;
        for (const auto& s : shapes) lines.push_back(s.line);
        ch_ = std::make_unique<rt::chain>(lines);
        for (size_t i = 0; i < shapes.size(); ++i) {
            token* t = ch_->tok(i);
            if (shapes[i].line == "-") t->wordform[0] = 0;
            int n = 0;
            while (n < tag_slots && t->tags[n][0]) ++n;
            for (int k = 0; n < tag_slots && k < shapes[i].extra_tags; ++k, ++n) {
                rt::set_field(t->tags[n], tag_width, n % 3 ? "T" + std::to_string(n) : "NN");
                t->probs[n] = static_cast<std::uint8_t>(n);
            }
            if (shapes[i].empty_first) t->tags[0][0] = 0;
            if (shapes[i].absent) {
                std::free(t);
                ch_->at(i)->token = nullptr;
            }
        }
    }
    tokenlink* first() const { return ch_->first(); }
    tokenlink* at(size_t i) const { return ch_->at(i); }
    std::string show(size_t n) const {
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            const token* t = ch_->at(i)->token;
            out += t ? rt::narrow(t->wordform) + " " + rt::tags_of(t) + " [" + rt::narrow(t->user_code) + "]"
                     : "(none)";
            if (t)
                for (int s = 0; s < tag_slots; ++s) out += t->tags[s][0] ? "+" : ".";
            out += " | ";
        }
        return out;
    }

private:
    std::unique_ptr<rt::chain> ch_;
};

rulelist_ptr wide_rules(std::mt19937& rng, int n) {
    rule* first = nullptr;
    rule** tail = &first;
    for (int i = 0; i < n; ++i) {
        rule* r = new_rule();
        condition** ct = &r->conditions;
        int k = rng() % 6;
        for (int c = 0; c < k; ++c) {
            const condition_keyword& kw = condition_keywords[rng() % condition_keyword_count];
            int offset = rng() % 8 == 0 ? -static_cast<int>(rng() % 3) : static_cast<int>(rng() % (rng() % 4 ? 4 : 30));
            const char* arg = wide_args[rng() % std::size(wide_args)];
            std::string long_arg;
            if (kw.word && rng() % 12 == 0) arg = (long_arg = std::string(rng() % 2 ? 99 : 100, 'w')).c_str();
            *ct = rt::make_condition(kw.test, kw.has_offset ? offset : 0, arg);
            ct = &(*ct)->next;
        }
        r->action = action_keywords[rng() % action_keyword_count].action;
        rt::set_field(r->action_arg, action_arg_width, wide_tags[rng() % std::size(wide_tags)]);
        *tail = r;
        tail = &r->next;
    }
    return rulelist_ptr(first);
}

TEST(ApplyReference, WiderChainsAndRules) {
    std::mt19937 rng(77);
    for (int round = 0; round < 2000; ++round) {
        auto shapes = wide_chain(rng, 1 + rng() % 40);
        auto rules = wide_rules(rng, 1 + rng() % (round % 10 == 0 ? 60 : 12));
        apply_mode mode = round % 2 ? apply_mode::by_rule : apply_mode::by_token;
        wide fast(shapes), plain(shapes);
        for (int pass = 0; pass < 3; ++pass) {
            appy_rules_text(rules.get(), fast.first(), mode, 'R');
            reference_pass(rules.get(), plain.first(), mode);
            ASSERT_EQ(fast.show(shapes.size()), plain.show(shapes.size()))
                << "round " << round << " pass " << pass << " mode " << static_cast<int>(mode);
        }
    }
}

// A pass handed a link inside a chain starts there, but the conditions still
// look at the tokens before it.
TEST(ApplyReference, PassFromALinkInsideAChain) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        auto shapes = wide_chain(rng, 2 + rng() % 20);
        auto rules = wide_rules(rng, 1 + rng() % 10);
        size_t from = 1 + rng() % (shapes.size() - 1);
        apply_mode mode = round % 2 ? apply_mode::by_rule : apply_mode::by_token;
        wide fast(shapes), plain(shapes);
        appy_rules_text(rules.get(), fast.at(from), mode, 'R');
        reference_pass(rules.get(), plain.at(from), mode);
        ASSERT_EQ(fast.show(shapes.size()), plain.show(shapes.size())) << "round " << round << " mode " << static_cast<int>(mode);
    }
}


// kelsift's compact chain against the token chain: the same tokens, the same
// rules and count of passes give the same records, all 25 slots and their
// probabilities included. Counts past the point where the passes settle or
// cycle are where the compact passes stop early. Some lists are long enough
// to fill more than one block of rules.
std::string record_of(const token& t) {
    std::string out = rt::narrow(t.sentence_no) + " " + rt::narrow(t.word_no) + " " + rt::narrow(t.wordform) +
                      " [" + rt::narrow(t.user_code) + "]";
    for (int s = 0; s < tag_slots; ++s) out += " " + rt::narrow(t.tags[s]) + "/" + std::to_string(t.probs[s]);
    return out;
}

TEST(ApplyReference, SiftChainGivesTheTokenChainsRecords) {
    std::mt19937 rng(31);
    for (int round = 0; round < 600; ++round) {
        auto shapes = wide_chain(rng, 1 + rng() % 30);
        for (auto& s : shapes) s.absent = false;
        auto rules = wide_rules(rng, 1 + rng() % (round % 10 == 0 ? 70 : 12));
        apply_mode mode = round % 2 ? apply_mode::by_rule : apply_mode::by_token;
        int passes = static_cast<int>(rng() % 4 ? 1 + rng() % 4 : 20 + rng() % 20);
        wide plain(shapes);
        sift_chain compact;
        for (size_t i = 0; i < shapes.size(); ++i) compact.push(*plain.at(i)->token);
        for (int p = 0; p < passes; ++p) appy_rules_text(rules.get(), plain.first(), mode, 'R');
        run_sift_passes(rules.get(), compact, passes, mode, 'R');
        ASSERT_EQ(compact.size(), shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            token t{};
            compact.fill(i, t);
            ASSERT_EQ(record_of(t), record_of(*plain.at(i)->token))
                << "round " << round << " token " << i << " passes " << passes << " mode " << static_cast<int>(mode);
        }
    }
}

// More distinct comparisons of the word form than 64, with wildcards among
// them: the compact passes put word forms that every such comparison answers
// alike together, and must keep each comparison's answer apart.
TEST(ApplyReference, SiftChainJudgesManyWordComparisons) {
    std::mt19937 rng(12);
    std::vector<const condition_keyword*> word_tests;
    for (int k = 0; k < condition_keyword_count; ++k)
        if (condition_keywords[k].word) word_tests.push_back(&condition_keywords[k]);
    for (int round = 0; round < 60; ++round) {
        std::vector<token_shape> shapes(1 + rng() % 60);
        for (auto& s : shapes) {
            s.line = (rng() % 2 ? "w" : "W") + std::to_string(rng() % 90);
            for (int t = rng() % 4; t > 0; --t) s.line += std::string(" ") + wide_tags[rng() % std::size(wide_tags)];
        }
        rule* first = nullptr;
        rule** tail = &first;
        for (int i = 0; i < 150; ++i) {
            rule* r = new_rule();
            condition** ct = &r->conditions;
            for (int c = 1 + rng() % 2; c > 0; --c) {
                const condition_keyword& kw = *word_tests[rng() % word_tests.size()];
                std::string arg = rng() % 10 ? "w" + std::to_string(rng() % 90) : rng() % 2 ? "w#" : "w1*";
                *ct = rt::make_condition(kw.test, kw.has_offset ? static_cast<int>(rng() % 3) : 0, arg);
                ct = &(*ct)->next;
            }
            r->action = action_keywords[rng() % action_keyword_count].action;
            rt::set_field(r->action_arg, action_arg_width, wide_tags[rng() % std::size(wide_tags)]);
            *tail = r;
            tail = &r->next;
        }
        rulelist_ptr rules(first);
        apply_mode mode = round % 2 ? apply_mode::by_rule : apply_mode::by_token;
        wide plain(shapes);
        sift_chain compact;
        for (size_t i = 0; i < shapes.size(); ++i) compact.push(*plain.at(i)->token);
        appy_rules_text(rules.get(), plain.first(), mode, 'R');
        run_sift_passes(rules.get(), compact, 1, mode, 'R');
        for (size_t i = 0; i < shapes.size(); ++i) {
            token t{};
            compact.fill(i, t);
            ASSERT_EQ(record_of(t), record_of(*plain.at(i)->token)) << "round " << round << " token " << i;
        }
    }
}

// The compact chain's writer puts its lines together from the pools: the same
// bytes as write_token on each record, for sentence numbers that run on or
// change at any token, probabilities of one to three digits, an empty slot
// with a probability and tags after an empty slot (which end the line).
TEST(ApplyReference, SiftChainWritesTheTokenChainsFile) {
    std::mt19937 rng(47);
    kt::temp_dir dir;
    for (int round = 0; round < 200; ++round) {
        auto shapes = wide_chain(rng, 1 + rng() % 30);
        for (auto& s : shapes) s.absent = false;
        wide plain(shapes);
        for (size_t i = 0; i < shapes.size(); ++i) {
            token* t = plain.at(i)->token;
            if (rng() % 3 == 0) rt::set_field(t->sentence_no, sentence_no_width, std::to_string(rng() % 3));
            if (rng() % 4 == 0) rt::set_field(t->user_code, user_code_width, rng() % 2 ? "KA1" : "");
            if (rng() % 4 == 0) t->probs[rng() % tag_slots] = static_cast<std::uint8_t>(rng() % 256);
        }
        sift_chain compact;
        for (size_t i = 0; i < shapes.size(); ++i) compact.push(*plain.at(i)->token);
        ASSERT_EQ(save_sift_chain(compact, dir.file("compact.txt").c_str()), 0);
        ASSERT_EQ(save_tokenlinks(plain.first(), dir.file("plain.txt").c_str()), 0);
        ASSERT_EQ(dir.read("compact.txt"), dir.read("plain.txt")) << "round " << round;
    }
}


// More distinct word numbers, user codes and tag lists than two bytes number:
// the chain's columns widen, at loading or in the middle of a pass, and keep
// every value.
TEST(ApplyReference, SiftChainHoldsManyDistinctValues) {
    constexpr int n = 70000;
    constexpr int lists = 40000;  // 40000 more come from the pass
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop";
    auto code_of = [&](int i) {
        return std::string{letters[i % 42], letters[i / 42 % 42], letters[i / (42 * 42) % 42]};
    };
    rulelist_ptr rules(new_rule());
    rules->action = act_add;
    rt::set_field(rules->action_arg, action_arg_width, "NN");
    for (apply_mode mode : {apply_mode::by_token, apply_mode::by_rule}) {
        sift_chain c;
        for (int i = 0; i < n; ++i) {
            token t{};
            rt::set_field(t.sentence_no, sentence_no_width, "1");
            rt::set_field(t.word_no, word_no_width, std::to_string(i));
            rt::set_field(t.wordform, wordform_width, "w");
            rt::set_field(t.user_code, user_code_width, code_of(i));
            rt::set_field(t.tags[0], tag_width, "T" + std::to_string(i % lists));
            c.push(t);
        }
        run_sift_passes(rules.get(), c, 1, mode, 'R');
        for (int i = 0; i < n; ++i) {
            token t{};
            c.fill(i, t);
            ASSERT_EQ(rt::narrow(t.word_no), std::to_string(i));
            ASSERT_EQ(rt::narrow(t.user_code), "R01");
            ASSERT_EQ(rt::tags_of(&t), "T" + std::to_string(i % lists) + " NN");
        }
    }
}

}  // namespace
