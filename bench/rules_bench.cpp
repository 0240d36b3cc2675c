// Rule passes over a million-token chain with 300 rules, in both
// modes, and loading and saving such a chain through a token file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "rules/apply.h"
#include "rules/rule.h"
#include "rules/tokenchain.h"

namespace {

constexpr int token_count = 1000000;
constexpr int rule_count = 300;

// Twenty tags; tag_kinds is taken from the array size, so every random pick below follows any
// change to the list.
const char* const tags[] = {"NN", "NNS", "NP", "VB", "VBD", "VBZ", "VBN", "JJ", "JJR", "RB", "DT", "IN",
                            "PRP", "CC", "CD", "MD", "TO", "WDT", "UH", "POS"};
constexpr int tag_kinds = sizeof tags / sizeof tags[0];

// Word i of the vocabulary; one in seven ends in "ing".
void add_word(std::string& out, unsigned i) {
    char w[24];
    // i = 14 gives "w14ing" and i = 15 gives "w15"; the 24-char buffer fits any unsigned value
    // plus "ing".
    std::snprintf(w, sizeof w, "w%u%s", i, i % 7 == 0 ? "ing" : "");
    out.append(w);
}

// Writes text as a Unicode file (every character one unit).
void write_unicode(const std::string& name, const std::string& text) {
    // Each char becomes a little-endian 16-bit unit after the two-byte mark; no CR is added, so
    // callers write "\r\n" themselves.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fputc(0xFF, f);
    std::fputc(0xFE, f);
    for (char c : text) {
        std::fputc(c, f);
        std::fputc(0, f);
    }
    std::fclose(f);
}

// A token file of n tokens: words from a vocabulary of 2000, one to three tags,
// one token in twenty a NULL-tagged markup token.
std::string make_token_file(int n) {
    std::mt19937 rng(7);
    std::string text;
    char head[40];
    for (int i = 0; i < n; ++i) {
        // Sentence number i / 20 + 1 and word number i % 20 + 1 put exactly 20 tokens in every
        // sentence.
        std::snprintf(head, sizeof head, "s%05d w%03d ", i / 20 + 1, i % 20 + 1);
        text.append(head);
        // About one draw in twenty gives the markup token "<p>" tagged NULL; the others take a
        // word from 0 to 1999 and 1 to 3 tags drawn with replacement, so a token may repeat a tag.
        if (rng() % 20 == 0) {
            text.append("<p>\t*VE NULL");
        } else {
            add_word(text, rng() % 2000);
            text.append("\t*KD ");
            unsigned k = 1 + rng() % 3;
            for (unsigned t = 0; t < k; ++t) {
                if (t) text.push_back(' ');
                text.append(tags[rng() % tag_kinds]);
            }
        }
        text.append("\r\n");
    }
    std::string name = "/tmp/kel_rules_bench_tokens.txt";
    write_unicode(name, text);
    return name;
}

// A rule list of n rules with one to three conditions of six kinds and every action.
rule* make_rules(int n) {
    std::mt19937 rng(11);
    const char* const actions[] = {"select", "delete", "deletenot", "add", "assign"};
    std::string text;
    char line[80];
    for (int i = 0; i < n; ++i) {
        // Each rule gets 1 to 3 condition lines starting "c ", then one action line starting "a ".
        unsigned k = 1 + rng() % 3;
        for (unsigned c = 0; c < k; ++c) {
            const char* tag = tags[rng() % tag_kinds];
            switch (rng() % 6) {
            case 0: text.append("c ifthiswordis "); add_word(text, rng() % 2000); text.append("\r\n"); break;
            // Offsets for ifprevtaginc run from 1 to 3; ifnexttagisnot always looks 2 ahead and
            // ifnextwordis 1 ahead against the "#ing" pattern.
            case 1: std::snprintf(line, sizeof line, "c ifprevtaginc %u %s\r\n", static_cast<unsigned>(1 + rng() % 3), tag); text.append(line); break;
            case 2: std::snprintf(line, sizeof line, "c ifthistaginc %s\r\n", tag); text.append(line); break;
            case 3: text.append("c ifnextwordis 1 #ing\r\n"); break;
            case 4: std::snprintf(line, sizeof line, "c ifnexttagisnot 2 %s\r\n", tag); text.append(line); break;
            default: text.append("c ifprevwordisnot 1 "); add_word(text, rng() % 2000); text.append("\r\n"); break;
            }
        }
        std::snprintf(line, sizeof line, "a %s %s\r\n", actions[rng() % 5], tags[rng() % tag_kinds]);
        text.append(line);
    }
    std::string name = "/tmp/kel_rules_bench_rules.txt";
    write_unicode(name, text);
    // The rule text goes to a file and is read back through load_rulelist, whose result the caller
    // then holds.
    return load_rulelist(name.c_str());
}

// Members initialise in declaration order, so the token file is written before load_tokenlinks
// reads it from that path.
struct fixture {
    std::string file = make_token_file(token_count);
    rulelist_ptr rules{make_rules(rule_count)};
    tokenlinks_ptr chain{load_tokenlinks(file.c_str())};
};

// The function-local static builds the million-token fixture once, on first use, and every
// benchmark below shares the same rules and chain.
fixture& shared() {
    static fixture f;
    return f;
}

// Runs the rules token by token on the shared chain; the counters report rule and token totals
// beside the time.
void BM_PassModeW(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) appy_rules_text(f.rules.get(), f.chain.get(), apply_mode::by_token, 'R');
    state.counters["rules"] = count_rules(f.rules.get());
    state.counters["tokens"] = token_count;
}
BENCHMARK(BM_PassModeW)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rules in rule-by-rule mode, on the same chain object BM_PassModeW used.
void BM_PassModeR(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) appy_rules_text(f.rules.get(), f.chain.get(), apply_mode::by_rule, 'R');
}
BENCHMARK(BM_PassModeR)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadTokenlinks(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) {
        // tokenlinks_ptr releases each loaded chain at the end of its iteration, so both the load
        // and the free are timed.
        tokenlinks_ptr c(load_tokenlinks(f.file.c_str()));
        benchmark::DoNotOptimize(c.get());
    }
}
BENCHMARK(BM_LoadTokenlinks)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveTokenlinks(benchmark::State& state) {
    fixture& f = shared();
    // Every iteration rewrites the same output file from the shared chain.
    for (auto _ : state) save_tokenlinks(f.chain.get(), "/tmp/kel_rules_bench_out.txt");
}
BENCHMARK(BM_SaveTokenlinks)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
