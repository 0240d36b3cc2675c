// The token reader on a file of 200,000 token/tag lines of the usual shape
// (word forms of 1 to 12 units, none to three tags, most with a
// probability): token_line_reader through either vector pass, the records
// of the lines read in place, and read_token record by record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "corpus/token.h"

namespace {

const char* bench_file() {
    static std::string name = [] {
        std::string n = "/tmp/kel_token_reader_bench_" + std::to_string(::getpid()) + ".txt";
        stream out = open_stream(n.c_str(), "wb");
        write_unit(byte_order_mark, out);
        const char* tags[] = {"", "NN/99", "DT/99 NNP", "VBD/70 VBN/30", "COMMA/99", "JJ/5 NN/80 VB/15"};
        std::string text;
        for (int i = 0; i < 200000; ++i) {
            text.clear();
            text += 's';
            text += std::to_string(10000 + i / 20);
            text += " w";
            text += std::to_string(100 + i % 20);
            text += " ";
            text.append(static_cast<std::size_t>(1 + i * 7 % 12), static_cast<char>('a' + i % 26));
            text += "\tKA1 ";
            text += tags[i % 6];
            text += "\r\n";
            for (char c : text) write_unit(static_cast<unit>(c), out);
        }
        close_stream(out);
        std::atexit([] { std::remove(name.c_str()); });
        return n;
    }();
    return name.c_str();
}

void read_in_runs(benchmark::State& st, mask_pass pass) {
    if (!token_lines_pass(pass)) {
        st.SkipWithError("the processor has not that vector pass");
        return;
    }
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        is_unicode_file(in);
        token_line_reader lines(in);
        token record;
        unsigned long units = 0;
        while (const token_line* line = lines.next(&record)) units += line->units;
        benchmark::DoNotOptimize(units);
        close_stream(in);
    }
    token_lines_wide(true);
}

void BM_token_line_reader(benchmark::State& st) { read_in_runs(st, mask_pass::narrow); }
BENCHMARK(BM_token_line_reader)->Unit(benchmark::kMillisecond);

void BM_token_line_reader_wide(benchmark::State& st) { read_in_runs(st, mask_pass::wide); }
BENCHMARK(BM_token_line_reader_wide)->Unit(benchmark::kMillisecond);

void BM_token_line_reader_widest(benchmark::State& st) { read_in_runs(st, mask_pass::widest); }
BENCHMARK(BM_token_line_reader_widest)->Unit(benchmark::kMillisecond);

// Every line read in place and then put into a record, as a stage does with
// the lines it has to change.
void BM_token_from_line(benchmark::State& st) {
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        is_unicode_file(in);
        token_line_reader lines(in);
        token record, line_record;
        unsigned long n = 0;
        while (const token_line* line = lines.next(&record)) {
            if (line->bytes) token_from_line(&line_record, *line);
            n += line_record.tags[0][0];
        }
        benchmark::DoNotOptimize(n);
        close_stream(in);
    }
}
BENCHMARK(BM_token_from_line)->Unit(benchmark::kMillisecond);

void BM_read_token(benchmark::State& st) {
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        is_unicode_file(in);
        token record;
        unsigned long n = 0;
        while (read_token(&record, in)) n += record.wordform[0];
        benchmark::DoNotOptimize(n);
        close_stream(in);
    }
}
BENCHMARK(BM_read_token)->Unit(benchmark::kMillisecond);

}  // namespace
