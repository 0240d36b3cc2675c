// Timings of kelparse's hot paths: sorting lexicons (already ordered, as the
// files kelvocab saves are, shuffled and backwards) and affixlists, building the sparse index, indexed
// look-ups against the plain scan, and the whole analysis of a token file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analyse/cascade.h"
#include "analyse/index.h"
#include "analyse/parameters.h"
#include "corpus/lexicon.h"
#include "corpus/sort.h"
#include "corpus/tagset.h"
#include "platform/stream.h"

namespace {

// Gives 'w' followed by the decimal of 1000000 + k, so for k below 9000000 every form has seven
// digits and string order matches numeric order; k = 5 gives "w1000005".
std::string word(int k) { return std::to_string(1000000 + k).insert(0, 1, 'w'); }

// Widens each char into one unit and ends with a zero unit, so dst needs room for s.size() + 1
// units.
void set_ascii(unit* dst, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) dst[i] = static_cast<unit>(s[i]);
    dst[s.size()] = 0;
}

// n entries w1000000.. in order, or shuffled.
lexicon_entry* make_lexicon(int n, bool shuffled) {
    // order holds 0 to n-1; shuffling with the fixed seed 1 builds the same permutation on every
    // run, so timings compare.
    std::vector<int> order(n);
    for (int k = 0; k < n; ++k) order[k] = k;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(1));
    lexicon_entry* first = nullptr;
    // tail points at the link to fill next (first, then each entry's next), so appending is
    // constant time and list order equals order.
    lexicon_entry** tail = &first;
    for (int k : order) {
        lexicon_entry* e = new_entry();
        set_ascii(e->wordform, word(k));
        set_ascii(e->tags[0], "NN");
        *tail = e;
        tail = &e->next;
    }
    return first;
}

// Only the sort is timed: building and freeing the list happen with timing paused. The head
// returned by sort_lexicon is what free_lexicon gets, since the old head need not be first any
// more.
void BM_SortOrderedLexicon(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* lex = make_lexicon(static_cast<int>(state.range(0)), false);
        state.ResumeTiming();
        lex = sort_lexicon(lex, compare_wordform);
        state.PauseTiming();
        free_lexicon(lex);
        state.ResumeTiming();
    }
}
// Each sort benchmark runs once with 10000 and once with 100000 entries, reported in milliseconds.
BENCHMARK(BM_SortOrderedLexicon)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortShuffledLexicon(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* lex = make_lexicon(static_cast<int>(state.range(0)), true);
        state.ResumeTiming();
        lex = sort_lexicon(lex, compare_wordform);
        state.PauseTiming();
        free_lexicon(lex);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortShuffledLexicon)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each new entry is pushed at the front, so the list ends in falling word-form order, the reverse
// of compare_wordform; these entries get no tag.
void BM_SortFallingLexicon(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* lex = nullptr;
        for (int k = 0; k < state.range(0); ++k) {  // pushed at the front: w1000000 last
            lexicon_entry* e = new_entry();
            set_ascii(e->wordform, word(k));
            e->next = lex;
            lex = e;
        }
        state.ResumeTiming();
        lex = sort_lexicon(lex, compare_wordform);
        state.PauseTiming();
        free_lexicon(lex);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortFallingLexicon)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An affixlist of n suffix patterns "#" plus 1 to 8 letters, in word-form
// order as kelvocab saves it, sorted longest pattern first as kelparse loads
// it: a few keys shared by many entries.
lexicon_entry* make_affixlist(int n) {
    std::vector<std::string> forms;
    std::mt19937 rng(2);
    for (int k = 0; k < n; ++k) {
        std::string f = "#";
        // Each pattern is '#' plus 1 to 8 random lowercase letters, so lengths run from 2 to 9
        // units and the longest-first sort sees only eight distinct keys across all n entries.
        for (int len = 1 + static_cast<int>(rng() % 8); len > 0; --len) f += static_cast<char>('a' + rng() % 26);
        forms.push_back(f);
    }
    // Sorting the strings first puts the list in word-form order, so the timed sort starts from an
    // order unrelated to length.
    std::sort(forms.begin(), forms.end());
    lexicon_entry* first = nullptr;
    lexicon_entry** tail = &first;
    for (const auto& f : forms) {
        lexicon_entry* e = new_entry();
        set_ascii(e->wordform, f);
        set_ascii(e->tags[0], "NN");
        *tail = e;
        tail = &e->next;
    }
    return first;
}

void BM_SortAffixlistLongestFirst(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* lex = make_affixlist(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        lex = sort_lexicon(lex, compare_length_longest_first);
        state.PauseTiming();
        free_lexicon(lex);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortAffixlistLongestFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The shuffled list is built untimed; only build_lexicon_index counts, and the index is freed with
// timing paused.
void BM_BuildIndex(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* lex = make_lexicon(static_cast<int>(state.range(0)), true);
        state.ResumeTiming();
        lexicon_index* index = build_lexicon_index(lex);
        state.PauseTiming();
        free_lexicon_index(index);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

// Half the words sought are in the lexicon, half are not.
std::vector<std::vector<unit>> queries(int n) {
    std::vector<std::vector<unit>> q;
    std::mt19937 rng(2);
    // A fixed 4096 queries, so the look-up loops can cycle through them with k & 4095.
    for (int k = 0; k < 4096; ++k) {
        // Odd k picks an existing form w(1000000 + r) with r below n; even k gives 'x' plus a
        // random number, which no lexicon form matches since all of them start with 'w'.
        std::string w = k % 2 ? word(static_cast<int>(rng() % n)) : std::to_string(rng()).insert(0, 1, 'x');
        // The extra unit holds the terminating zero set_ascii writes.
        std::vector<unit> u(w.size() + 1);
        set_ascii(u.data(), w);
        q.push_back(u);
    }
    return q;
}

// The index is built before the loop, so only find_entry_indexed is timed on each of the cycled
// queries.
void BM_FindEntryIndexed(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    lexicon_index* index = build_lexicon_index(make_lexicon(n, true));
    auto q = queries(n);
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(find_entry_indexed(q[k++ & 4095].data(), index));
    free_lexicon_index(index);
}
BENCHMARK(BM_FindEntryIndexed)->Arg(1000)->Arg(100000)->Arg(1000000);

// The same queries against the unindexed list; the plain scan is run only up to 100000 entries.
void BM_FindEntryScan(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    lexicon_entry* lex = make_lexicon(n, true);
    auto q = queries(n);
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(find_entry(q[k++ & 4095].data(), lex));
    free_lexicon(lex);
}
BENCHMARK(BM_FindEntryScan)->Arg(1000)->Arg(100000);

// The whole analysis of a token file of a million tokens against a lexicon
// of 100 000 entries, an affixlist and a default set.
void BM_AnalyseFile(benchmark::State& state) {
    const int tokens = static_cast<int>(state.range(0));
    const char* in_name = "bench_parse_in.txt";
    const char* out_name = "bench_parse_out.txt";
    {
        // The file is built as 16-bit little-endian units: the two-byte mark, then each ASCII char
        // followed by a zero byte.
        std::string bytes = "\xFF\xFE";
        std::mt19937 rng(3);
        for (int k = 0; k < tokens; ++k) {
            // Two tokens in three are w-forms drawn from 0 to 149999, so about a third of those
            // fall outside the 100000-entry lexicon; every k divisible by 3 gives "Walking".
            std::string w = k % 3 ? word(static_cast<int>(rng() % 150000)) : "Walking";
            // Every line is in sentence s00001 with word number 100 + k % 900 (100 to 999), then
            // the form, a tab, "*KD " and a CR LF ending.
            std::string line = "s00001 w" + std::to_string(100 + k % 900) + " " + w + "\t*KD \r\n";
            for (char c : line) {
                bytes += c;
                bytes += '\0';
            }
        }
        FILE* f = std::fopen(in_name, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The first two fields get 0x0000 and 0xFFFF and every pointer starts null; only lexicon1,
    // affixlist and defaultset are filled below.
    parameters p{0x0000, 0xFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr};
    p.lexicon1 = new packed_lexicon;
    lexicon_entry* lexicon1 = make_lexicon(100000, true);
    // The source list is freed right after the adds, before analyse_file runs, so the timed runs
    // use only what packed_lexicon holds.
    for (const lexicon_entry* e = lexicon1; e != nullptr; e = e->next) p.lexicon1->add(e);
    free_lexicon(lexicon1);
    // The affixlist is a single pattern "#ing" tagged VBG.
    lexicon_entry* suffix = new_entry();
    set_ascii(suffix->wordform, "#ing");
    set_ascii(suffix->tags[0], "VBG");
    p.affixlist = suffix;
    // The default set is parsed from the zero-terminated units N, N and released with std::free at
    // the end.
    const unit nn[] = {'N', 'N', 0};
    p.defaultset = parse_tagset(nn);
    for (auto _ : state) analyse_file(in_name, out_name, &p);
    // Throughput counts every token of the file once per iteration.
    state.SetItemsProcessed(state.iterations() * tokens);
    delete p.lexicon1;
    free_lexicon(p.affixlist);
    std::free(p.defaultset);
    std::remove(in_name);
    std::remove(out_name);
}
BENCHMARK(BM_AnalyseFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
