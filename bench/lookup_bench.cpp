// Look-ups in a lexicon of 100 000 entries: the scan from the front against
// the word-form index; token lines read and written; kelfind's whole job over
// a generated file of a million tokens.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analyse/lookup.h"
#include "corpus/lexicon.h"
#include "corpus/wordform_index.h"

namespace {

// Builds an 8-unit key: six letters from the base-26 digits of n times 2654435761 (wrapping in 32
// bits), one letter from n % 26, then a 0 terminator. For n = 0 every digit is 0, so the key is
// "aaaaaaa".
std::vector<unit> word(unsigned n) {
    std::vector<unit> s;
    for (unsigned v = n * 2654435761u; s.size() < 6; v /= 26) s.push_back(static_cast<unit>(u'a' + v % 26));
    s.push_back(static_cast<unit>(u'a' + n % 26));
    s.push_back(0);
    return s;
}

// Appends entries in order through tail, which always points at the next field to fill, so each
// append is constant time. With n = 0 it returns nullptr; the caller owns the list.
lexicon_entry* make_lexicon(unsigned n) {
    lexicon_entry* first = nullptr;
    lexicon_entry** tail = &first;
    for (unsigned i = 0; i < n; ++i) {
        lexicon_entry* e = new_entry();
        ustrcpy(e->wordform, word(i).data());
        ustrcpy_ascii(e->tags[0], "NN");
        e->counts[0] = 50;
        *tail = e;
        tail = &e->next;
    }
    return first;
}

constexpr unsigned lexicon_size = 100000;

void BM_find_entry_scan(benchmark::State& state) {
    lexicon_ptr lex(make_lexicon(lexicon_size));
    // The fixed seed gives the scan and the index benchmarks the same key sequence, so their times
    // compare directly.
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto key = word(rng() % (2 * lexicon_size));  // half of them missing
        benchmark::DoNotOptimize(find_entry(key.data(), lex.get()));
    }
}
BENCHMARK(BM_find_entry_scan);

void BM_wordform_index_find(benchmark::State& state) {
    lexicon_ptr lex(make_lexicon(lexicon_size));
    wordform_index index(lex.get());
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto key = word(rng() % (2 * lexicon_size));
        benchmark::DoNotOptimize(index.find(key.data()));
    }
}
BENCHMARK(BM_wordform_index_find);

void BM_wordform_index_build(benchmark::State& state) {
    lexicon_ptr lex(make_lexicon(lexicon_size));
    for (auto _ : state) {
        // The index is built and destroyed inside each iteration, so the timing covers both.
        wordform_index index(lex.get());
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_wordform_index_build)->Unit(benchmark::kMillisecond);

// The process id in the name keeps concurrent runs from sharing temporary files.
std::string temp_name(const char* name) { return std::string("/tmp/kel_bench_") + std::to_string(getpid()) + name; }

void write_token_file(const std::string& name, unsigned tokens) {
    stream out = open_stream(name.c_str(), "wb");
    write_unit(byte_order_mark, out);
    // One token is reused for every line; only the number and wordform fields are rewritten each
    // time.
    token_ptr t(new_token());
    ustrcpy_ascii(t->user_code, "KD");
    for (unsigned i = 0; i < tokens; ++i) {
        char num[16];
        // Numbering gives 20 tokens per sentence. For example, i = 45 gives sentence "00003" and
        // word "006".
        std::snprintf(num, sizeof num, "%05u", i / 20 + 1);
        ustrcpy_ascii(t->sentence_no, num);
        std::snprintf(num, sizeof num, "%03u", i % 20 + 1);
        ustrcpy_ascii(t->word_no, num);
        // Wordforms cycle over keys 0 to 199999, and only the first 100 000 of these were put into
        // the lexicon.
        ustrcpy(t->wordform, word(i % (2 * lexicon_size)).data());
        write_token(t.get(), out);
    }
    close_stream(out);
}

// One million token lines read with load_token and written with write_token.
void BM_token_file_copy(benchmark::State& state) {
    std::string in_name = temp_name("_tokens.txt"), out_name = temp_name("_copy.txt");
    write_token_file(in_name, 1000000);
    for (auto _ : state) {
        stream in = open_stream(in_name.c_str(), "rb");
        stream out = open_stream(out_name.c_str(), "wb");
        // This is called on the input before the first load_token; its result is not used.
        is_unicode_file(in);
        write_unit(byte_order_mark, out);
        while (token* t = load_token(in)) {
            write_token(t, out);
            // Each token returned by load_token is released here with std::free.
            std::free(t);
        }
        close_stream(in);
        close_stream(out);
    }
    std::remove(in_name.c_str());
    std::remove(out_name.c_str());
}
// A fixed three iterations, since each one copies a million lines.
BENCHMARK(BM_token_file_copy)->Unit(benchmark::kMillisecond)->Iterations(3);

// kelfind's job: a million tokens against two lexicons of 100 000 entries.
void BM_lookup_file(benchmark::State& state) {
    std::string in_name = temp_name("_in.txt"), out_name = temp_name("_out.txt");
    std::string prim = temp_name("_prim.txt"), sec = temp_name("_sec.txt"), def = temp_name("_def.txt");
    write_token_file(in_name, 1000000);
    {
        lexicon_ptr lex(make_lexicon(lexicon_size));
        number_lexicon(lex.get());
        save_lexicon(lex.get(), prim.c_str(), 1);
        save_lexicon(lex.get(), sec.c_str(), 0);
        stream d = open_stream(def.c_str(), "wb");
        write_unit(byte_order_mark, d);
        // The default file holds tags with counts, written in the same unit encoding after a byte
        // order mark.
        write_ascii("NN/50 JJ/30", d);
        close_stream(d);
    }
    for (auto _ : state) benchmark::DoNotOptimize(lookup_file(in_name.c_str(), out_name.c_str(), prim.c_str(),
                                                              sec.c_str(), def.c_str()));
    // Every temporary file, the output included, is removed after all iterations.
    for (const auto& n : {in_name, out_name, prim, sec, def}) std::remove(n.c_str());
}
BENCHMARK(BM_lookup_file)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
