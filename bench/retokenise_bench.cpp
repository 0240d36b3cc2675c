// Retokenising a generated token file of a million tokens with a few dozen
// rules and an exceptions lexicon of 20000 word forms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tokenise/retokenise.h"

namespace {

namespace fs = std::filesystem;

// Writes each char as a little-endian 16-bit unit (the char, then a zero byte), putting a CR unit
// before every LF, so '\n' in the text becomes CR LF in the file.
void put_unicode(std::ofstream& f, const std::string& ascii) {
    for (char c : ascii) {
        if (c == '\n') {
            f.put('\r');
            f.put('\0');
        }
        f.put(c);
        f.put('\0');
    }
}

// Creates the four input files in one temporary directory on construction and removes the whole
// directory on destruction; the error_code takes any removal failure instead of an exception.
struct corpus_files {
    fs::path dir = fs::temp_directory_path() / "kel_retokenise_bench";
    std::string in, out, rules, exceptions;

    explicit corpus_files(int tokens) {
        fs::create_directories(dir);
        in = (dir / "in.txt").string();
        out = (dir / "out.txt").string();
        rules = (dir / "rules.txt").string();
        exceptions = (dir / "exc.txt").string();
        // Nine words cycle through the tokens by i % 9, with sentence number i / 20 + 1 and word
        // number i % 20 + 1; i = 45 gives s00003 w006 "New".
        const char* words[] = {"New", "York", "cats", "unhappy", "the", "dogs", "ran", "quickly", "."};
        std::ofstream f(in, std::ios::binary);
        f.write("\xFF\xFE", 2);
        char line[64];
        for (int i = 0; i < tokens; ++i) {
            std::snprintf(line, sizeof line, "s%05d w%03d %s\t*** NN/50 VB\n", i / 20 + 1, i % 20 + 1, words[i % 9]);
            put_unicode(f, line);
        }
        std::ofstream r(rules, std::ios::binary);
        r.write("\xFF\xFE", 2);
        // Thirty merge rules over forms x0 to x29, none of which occur in the corpus, then one
        // mergespace and two split rules.
        for (int i = 0; i < 30; ++i) put_unicode(r, "merge x" + std::to_string(i) + "|y\n");
        put_unicode(r, "mergespace New|York\nsplit #|s\nsplit un|#\n");
        std::ofstream e(exceptions, std::ios::binary);
        e.write("\xFF\xFE", 2);
        // Exceptions form0 to form19999 match no corpus token; the one extra entry is "dogs",
        // which the corpus contains.
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(line, sizeof line, "i%06d form%d\tNN\n", i + 1, i);
            put_unicode(e, line);
        }
        put_unicode(e, "i020001 dogs\tNNS\n");
    }
    ~corpus_files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_Retokenise(benchmark::State& state) {
    // The files are built once, outside the timed loop; a non-zero return from retokenise marks
    // the run as failed.
    corpus_files files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int r = retokenise(files.in.c_str(), files.out.c_str(), files.rules.c_str(), files.exceptions.c_str());
        if (r != 0) state.SkipWithError("retokenise failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Retokenise)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
