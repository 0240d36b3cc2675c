// Timing of sort_lexicon on lexicons of a hundred thousand entries: by first
// tag where one tag is far the commonest (as in a derived lexicon), by word
// form in random order, already in order, and in order with every word form
// twice (one entry per word form and tag), and by reversed word form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/sort.h"

namespace {

constexpr int entry_count = 100000;

void set_ascii(unit* dst, const char* s) {
    int i = 0;
    for (; s[i]; ++i) dst[i] = static_cast<unsigned char>(s[i]);
    dst[i] = 0;
}

enum class order { random, rising, rising_pairs };

// The entries in list order.
std::vector<lexicon_entry*> make_entries(order o) {
    const char* tags[] = {"NN1", "NN1", "NN1", "NN1", "VVD", "JJ", "NN2", "NP0", "NP0", "AV0"};
    std::vector<lexicon_entry*> es;
    unsigned x = 2463534242u;
    for (int i = 0; i < entry_count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        lexicon_entry* e = new_entry();
        char form[32];
        unsigned n = o == order::random ? x % 100000000u : o == order::rising ? i : i / 2;
        std::snprintf(form, sizeof form, "w%08u", n);
        set_ascii(e->wordform, form);
        set_ascii(e->tags[0], tags[x % 10]);
        es.push_back(e);
    }
    return es;
}

void run(benchmark::State& state, order o, entry_comparator cmp) {
    std::vector<lexicon_entry*> es = make_entries(o);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t k = 0; k + 1 < es.size(); ++k) es[k]->next = es[k + 1];
        es.back()->next = nullptr;
        state.ResumeTiming();
        lexicon_entry* first = sort_lexicon(es.front(), cmp);
        benchmark::DoNotOptimize(first);
    }
    for (lexicon_entry* e : es) std::free(e);
}

void BM_SortByFirstTag(benchmark::State& s) { run(s, order::random, compare_first_tag); }
void BM_SortByWordform(benchmark::State& s) { run(s, order::random, nullptr); }
void BM_SortOrderedByWordform(benchmark::State& s) { run(s, order::rising, nullptr); }
void BM_SortOrderedPairsByWordform(benchmark::State& s) { run(s, order::rising_pairs, nullptr); }
void BM_SortByReverseWordform(benchmark::State& s) { run(s, order::random, compare_reverse_wordform); }

}  // namespace

BENCHMARK(BM_SortByFirstTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByWordform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOrderedByWordform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOrderedPairsByWordform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByReverseWordform)->Unit(benchmark::kMillisecond);
