// Unit input and output on a file of a few million units: read_unit,
// read_uline, write_unit and write_ustring, against two byte reads per unit
// and a plain block read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/ustring.h"

namespace {

// Builds the input once per process, on the first call, through the static's initialiser; later
// calls return the same name. The process id in the name keeps runs that overlap from sharing a
// file, and the atexit handler deletes the file when the process ends.
const char* bench_file() {
    static std::string name = [] {
        std::string n = "/tmp/kel_unit_io_bench_" + std::to_string(::getpid()) + ".txt";
        stream out = open_stream(n.c_str(), "wb");
        std::vector<unit> line;
        for (int i = 0; i < 40; ++i) line.push_back(static_cast<unit>('a' + i % 26));
        line.push_back(0x000D);
        line.push_back(0x000A);
        // The zero ends the string for write_ustring, and file_units counts only 42 units per
        // line.
        line.push_back(0);
        write_unit(byte_order_mark, out);
        for (int i = 0; i < 100000; ++i) write_ustring(line.data(), out);
        close_stream(out);
        std::atexit([] { std::remove(name.c_str()); });
        return n;
    }();
    return name.c_str();
}

// One byte order mark plus 100000 lines of 42 units (40 letters, CR, LF): 4,200,001 units. Every
// benchmark reports its rate against this count, so the rates can be compared directly.
constexpr long file_units = 1 + 100000L * 42;

void BM_read_unit(benchmark::State& st) {
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        unsigned sum = 0;
        // Reads until end_of_file_unit. The sum goes to DoNotOptimize so that the compiler cannot
        // drop the reads.
        for (unit u = read_unit(in); u != end_of_file_unit; u = read_unit(in)) sum += u;
        benchmark::DoNotOptimize(sum);
        close_stream(in);
    }
    st.SetItemsProcessed(st.iterations() * file_units);
}
BENCHMARK(BM_read_unit)->Unit(benchmark::kMillisecond);

// The same units through two byte reads each, for comparison with read_unit.
void BM_two_getc(benchmark::State& st) {
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        unsigned sum = 0;
        for (;;) {
            int lo = stream_getc(in);
            if (lo < 0) break;
            int hi = stream_getc(in);
            if (hi < 0) break;
            // Pairs the bytes low byte first, so each pair matches the unit that read_unit would
            // give. An odd byte left at the end is dropped.
            sum += static_cast<unsigned>(lo | (hi << 8));
        }
        benchmark::DoNotOptimize(sum);
        close_stream(in);
    }
    st.SetItemsProcessed(st.iterations() * file_units);
}
BENCHMARK(BM_two_getc)->Unit(benchmark::kMillisecond);

void BM_read_block(benchmark::State& st) {
    std::vector<unit> buf(1 << 15);
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        unsigned sum = 0;
        std::size_t n;
        // With an element size of 2, stream_read returns whole units. The buffer holds 32768
        // units, so 4,200,001 units take 129 reads that return more than zero.
        while ((n = stream_read(buf.data(), 2, buf.size(), in)) > 0)
            for (std::size_t i = 0; i < n; ++i) sum += buf[i];
        benchmark::DoNotOptimize(sum);
        close_stream(in);
    }
    st.SetItemsProcessed(st.iterations() * file_units);
}
BENCHMARK(BM_read_block)->Unit(benchmark::kMillisecond);

void BM_read_uline(benchmark::State& st) {
    unit buf[256];
    for (auto _ : st) {
        stream in = open_stream(bench_file(), "rb");
        long lines = 0;
        while (read_uline(buf, in) != nullptr) ++lines;
        benchmark::DoNotOptimize(lines);
        close_stream(in);
    }
    st.SetItemsProcessed(st.iterations() * file_units);
}
BENCHMARK(BM_read_uline)->Unit(benchmark::kMillisecond);

void BM_write_unit(benchmark::State& st) {
    std::string name = std::string(bench_file()) + ".out";
    for (auto _ : st) {
        stream out = open_stream(name.c_str(), "wb");
        // The unit values wrap around as i grows; only the number of units written matters here.
        for (long i = 0; i < file_units; ++i) write_unit(static_cast<unit>(i), out);
        close_stream(out);
    }
    std::remove(name.c_str());
    st.SetItemsProcessed(st.iterations() * file_units);
}
BENCHMARK(BM_write_unit)->Unit(benchmark::kMillisecond);

void BM_write_ustring(benchmark::State& st) {
    std::string name = std::string(bench_file()) + ".out";
    std::vector<unit> word(12, u'w');
    word.push_back(0);
    for (auto _ : st) {
        stream out = open_stream(name.c_str(), "wb");
        // 4,200,001 / 12 gives 350000 words, so this benchmark reports 4,200,000 units.
        for (long i = 0; i < file_units / 12; ++i) write_ustring(word.data(), out);
        close_stream(out);
    }
    std::remove(name.c_str());
    st.SetItemsProcessed(st.iterations() * (file_units / 12) * 12);
}
BENCHMARK(BM_write_ustring)->Unit(benchmark::kMillisecond);

}  // namespace
