// Timing of lexicon derivation, merging and tidying on generated data: a token
// file of a million tokens over fifty thousand word types, and lexicons of
// fifty thousand entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "corpus/derive.h"
#include "corpus/merge.h"

namespace {

// One million tokens cut into sentences of twenty, giving fifty thousand sentences.
constexpr int token_count = 1000000;
constexpr int type_count = 50000;

std::string widen(const std::string& s) {
    std::string w;
    for (char c : s) {
        w += c;
        w += '\0';
    }
    return w;
}

// A directory with "tokens.txt" and "list.txt", made once.
const std::string& corpus_dir() {
    // Built on the first call only; mkdtemp fills in the six X characters and the generated files
    // are shared by every benchmark.
    static std::string dir = [] {
        char tmpl[] = "/tmp/kelbench-XXXXXX";
        std::string d = ::mkdtemp(tmpl);
        // The little-endian byte order mark, followed by each ASCII line widened to UTF-16LE
        // units.
        std::string bytes = "\xff\xfe";
        // A fixed seed for the xorshift steps below, so every run writes the same tokens.
        unsigned x = 2463534242u;
        const char* tags[] = {"NN1", "VV0", "AT", "JJ", "RR", "II", "NN2", "VVD"};
        for (int i = 0; i < token_count; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Every type occurs; frequent ones more often.
            unsigned type = i < type_count ? static_cast<unsigned>(i) : (x % type_count) * (x % 7 == 0) + (x % 500);
            char line[96];
            // Word numbers run 1 to 20 within a sentence: token i = 25 gives "s00002 w006".
            std::snprintf(line, sizeof line, "s%05d w%03d W%u\tKA1 %s %s\r\n", i / 20 + 1, i % 20 + 1, type,
                          tags[x % 8], tags[(x >> 8) % 8]);
            bytes += widen(line);
        }
        std::FILE* f = std::fopen((d + "/tokens.txt").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        f = std::fopen((d + "/list.txt").c_str(), "wb");
        // The list holds the single token file's path, one per line.
        std::fprintf(f, "%s/tokens.txt\n", d.c_str());
        std::fclose(f);
        return d;
    }();
    // The generated files go when the program ends.
    static struct remover {
        // Constructed after dir, so it is destroyed before dir at exit and the path is still valid
        // here.
        ~remover() {
            ::unlink((dir + "/tokens.txt").c_str());
            ::unlink((dir + "/list.txt").c_str());
            ::rmdir(dir.c_str());
        }
    } remove_at_exit;
    return dir;
}

void BM_DeriveLexicon(benchmark::State& state) {
    std::string list = corpus_dir() + "/list.txt";
    for (auto _ : state) {
        lexicon_entry* lex = derive_lexicon(list.c_str(), 0, 0);
        benchmark::DoNotOptimize(lex);
        free_lexicon(lex);
    }
}
BENCHMARK(BM_DeriveLexicon)->Unit(benchmark::kMillisecond)->Iterations(3);

// kelvocab's path: the types gathered, then the lexicon written with
// probabilities straight from them.
void BM_DeriveAndSaveLexicon(benchmark::State& state) {
    std::string list = corpus_dir() + "/list.txt";
    std::string out = corpus_dir() + "/saved.txt";
    for (auto _ : state) {
        // Only the gather and the save are timed; the output file is rewritten on each iteration.
        const derivation derived = gather_lexicon(list.c_str(), 0, 0);
        benchmark::DoNotOptimize(derived.save(out.c_str(), 1));
    }
    ::unlink(out.c_str());
}
BENCHMARK(BM_DeriveAndSaveLexicon)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeriveSuffixlist(benchmark::State& state) {
    std::string list = corpus_dir() + "/list.txt";
    for (auto _ : state) {
        lexicon_entry* lex = derive_suffixlist(list.c_str(), 0, 3, 0);
        benchmark::DoNotOptimize(lex);
        free_lexicon(lex);
    }
}
BENCHMARK(BM_DeriveSuffixlist)->Unit(benchmark::kMillisecond)->Iterations(3);

// A lexicon of n entries "w<k>", k = start, start + step, ...
lexicon_entry* make_lexicon(int n, int start, int step) {
    // Appending at the tail keeps entries in ascending numeric order of k.
    lexicon_entry* head = nullptr;
    lexicon_entry* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        lexicon_entry* e = new_entry();
        char w[16];
        // Sixteen bytes hold "w" plus any int value and the terminator.
        int len = std::snprintf(w, sizeof w, "w%d", start + i * step);
        for (int k = 0; k < len; ++k) e->wordform[k] = static_cast<unit>(w[k]);
        e->tags[0][0] = 'N';
        e->tags[1][0] = static_cast<unit>('A' + i % 20);
        if (tail) tail->next = e;
        else head = e;
        tail = e;
    }
    return head;
}

void BM_MergeLexicons(benchmark::State& state) {
    for (auto _ : state) {
        // Building the input lists stays outside the measured time.
        state.PauseTiming();
        lexicon_entry* a = make_lexicon(type_count, 0, 2);  // even numbers
        // Forms are 0, 3, ..., 149997; those that are multiples of six and below 100000 also lie
        // in a, which is 16667 entries or a third.
        lexicon_entry* b = make_lexicon(type_count, 0, 3);  // a third shared with a
        state.ResumeTiming();
        lexicon_entry* m = merge_lexicons(a, b);
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        free_lexicon(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeLexicons)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TidyLexicon(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        lexicon_entry* a = make_lexicon(type_count, 0, 1);
        // Walking to the end makes the second list follow the first, so each form "w0" to "w49999"
        // occurs twice, in the same order in both halves.
        lexicon_entry* tail = a;
        while (tail->next) tail = tail->next;
        tail->next = make_lexicon(type_count, 0, 1);  // every form twice
        state.ResumeTiming();
        benchmark::DoNotOptimize(tidy_lexicon(a));
        state.PauseTiming();
        free_lexicon(a);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TidyLexicon)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
