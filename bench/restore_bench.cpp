// Comment restoration over a million tokens: the source with a comment line
// after every 50th token, the tagged file with two tags and values per token.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "corpus/restore.h"
#include "corpus/token.h"
#include "text/ustring.h"

namespace {

std::string temp_name(const char* name) { return std::string("/tmp/kel_bench_") + std::to_string(getpid()) + name; }

// A token file of `tokens` lines; tagged ones carry two tags with values,
// the others a comment line after every 50th token.
void write_file(const std::string& name, unsigned tokens, bool tagged) {
    stream out = open_stream(name.c_str(), "wb");
    write_unit(byte_order_mark, out);
    token_ptr t(new_token());
    ustrcpy_ascii(t->user_code, tagged ? "KA1" : "*KD");
    if (tagged) {
        ustrcpy_ascii(t->tags[0], "NN");
        ustrcpy_ascii(t->tags[1], "VBG");
        t->probs[0] = 86;
        t->probs[1] = 13;
    }
    for (unsigned i = 0; i < tokens; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%05u", i / 20 + 1);
        ustrcpy_ascii(t->sentence_no, text);
        std::snprintf(text, sizeof text, "%03u", i % 20 + 1);
        ustrcpy_ascii(t->word_no, text);
        std::snprintf(text, sizeof text, "form%u", i % 5000);
        ustrcpy_ascii(t->wordform, text);
        write_token(t.get(), out);
        if (!tagged && i % 50 == 49) write_ascii("/>\r\n", out);
    }
    close_stream(out);
}

void BM_restore_comments(benchmark::State& state) {
    std::string source = temp_name("_source.txt"), tagged = temp_name("_tagged.txt");
    write_file(source, 1000000, false);
    for (auto _ : state) {
        state.PauseTiming();
        write_file(tagged, 1000000, true);
        state.ResumeTiming();
        if (restore_comments(source.c_str(), tagged.c_str()) != restore_result::done) state.SkipWithError("failed");
    }
    std::remove(source.c_str());
    std::remove(tagged.c_str());
}
BENCHMARK(BM_restore_comments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
