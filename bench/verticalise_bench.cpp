// Verticalising a generated raw text against copying the same bytes.
//
// The text (KEL_BENCH_MB megabytes, 100 by default) mixes words of several
// lengths and scripts, punctuation, line ends, markup with blanks inside and
// now and then a long markup span, so every path of the cutter is taken. The
// copies give the floor: a block copy, and a unit-by-unit copy through the
// same buffered streams the verticaliser uses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/stream.h"
#include "text/ustring.h"
#include "tokenise/verticalise.h"

namespace {

// Uses TMPDIR when it is set and not empty, and /tmp otherwise.
std::string bench_dir() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp");
}

// The text is generated once per process and stays on disk afterwards. Its name includes the size,
// so inputs of different sizes sit side by side.
const std::string& input_name() {
    static std::string name = [] {
        long mb = 100;
        // atol turns a value that is not a number into 0. The target is then 0, and the file holds
        // only the byte order mark.
        if (const char* v = std::getenv("KEL_BENCH_MB")) mb = std::atol(v);
        std::string path = bench_dir() + "/kel_vert_bench_" + std::to_string(mb) + "mb.txt";
        stream out = open_stream(path.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        const std::vector<std::u16string> pieces = {
            u"the",     u"quick",  u"brown", u"fox",       u"jumps",   u"over",   u"lazy",
            u"dog",     u",",      u".",     u"well-known", u"x->y",   u"\u0915\u093F\u0924\u093E\u092C",
            u"\u0964",  u"\u6F22", u"(",     u")",          u"<p class=a>", u"</p>", u"\r\n",
            u"\u043A\u043D\u0438\u0433\u0430", u"?",        u"!",      u"1999",   u"ab>"};
        std::uint32_t seed = 12345;
        // A linear congruential step. The comma operator updates the seed first, then yields bits
        // 16 to 30 (0 to 32767). The fixed seed makes every run produce the same text.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        std::vector<unit> buf;
        buf.push_back(byte_order_mark);
        // The target is in units of 2 bytes: 100 MB gives 52,428,800 units.
        long long target = mb * 1024LL * 1024LL / 2;
        long long units = 0;
        while (units < target) {
            // About one draw in 5000 adds a markup span of 20000 units between the brackets. Every
            // 80th unit in it is a line feed.
            if (next() % 5000 == 0) {
                // A long markup span, with line ends inside.
                buf.push_back(u'<');
                for (int i = 0; i < 20000; ++i) buf.push_back(i % 80 == 79 ? u'\n' : u'm');
                buf.push_back(u'>');
            } else {
                for (char16_t u : pieces[next() % pieces.size()]) buf.push_back(u);
            }
            buf.push_back(u' ');
            // Units are counted only when the buffer is flushed. The loop therefore stops after
            // the flush that reaches the target, and the file can run past the target by up to one
            // buffer of just over 65536 units.
            if (buf.size() > (1 << 16)) {
                stream_write(buf.data(), 2, buf.size(), out);
                units += static_cast<long long>(buf.size());
                buf.clear();
            }
        }
        // Writes what is left in the buffer, which may hold only the byte order mark.
        stream_write(buf.data(), 2, buf.size(), out);
        close_stream(out);
        return path;
    }();
    return name;
}

std::string output_name() { return bench_dir() + "/kel_vert_bench_out.txt"; }

// Measures a file's size by reading it through. It is called outside the timed loops, so it adds
// nothing to the times.
long long file_bytes(const std::string& name) {
    stream in = open_stream(name.c_str(), "rb");
    long long n = 0;
    char block[1 << 16];
    for (std::size_t got; (got = stream_read(block, 1, sizeof block, in)) > 0;) n += static_cast<long long>(got);
    close_stream(in);
    return n;
}

void BM_BlockCopy(benchmark::State& state) {
    const std::string& in_name = input_name();
    std::string out_name = output_name();
    std::vector<char> block(1 << 16);
    for (auto _ : state) {
        stream in = open_stream(in_name.c_str(), "rb");
        stream out = open_stream(out_name.c_str(), "wb");
        for (std::size_t got; (got = stream_read(block.data(), 1, block.size(), in)) > 0;)
            stream_write(block.data(), 1, got, out);
        close_stream(in);
        close_stream(out);
    }
    // Rates are given in input bytes, so the copies and the verticaliser can be compared.
    state.SetBytesProcessed(state.iterations() * file_bytes(in_name));
}

void BM_UnitCopy(benchmark::State& state) {
    const std::string& in_name = input_name();
    std::string out_name = output_name();
    for (auto _ : state) {
        stream in = open_stream(in_name.c_str(), "rb");
        stream out = open_stream(out_name.c_str(), "wb");
        // Goes through the same per-unit read and write calls as the verticaliser, setting a floor
        // that includes the cost of each call.
        for (unit u; (u = read_unit(in)) != end_of_file_unit;) write_unit(u, out);
        close_stream(in);
        close_stream(out);
    }
    state.SetBytesProcessed(state.iterations() * file_bytes(in_name));
}

void BM_Verticalise(benchmark::State& state) {
    const std::string& in_name = input_name();
    std::string out_name = output_name();
    for (auto _ : state) {
        vert_result r = verticalise_file(in_name.c_str(), out_name.c_str(), "*KD");
        // On a failure the run is marked as an error, but the remaining iterations still run.
        if (r != vert_result::done) state.SkipWithError("verticalise_file failed");
    }
    state.SetBytesProcessed(state.iterations() * file_bytes(in_name));
    // The size reported is that of the output left by the last iteration; the output file is then
    // deleted.
    state.counters["output_MB"] = static_cast<double>(file_bytes(out_name)) / (1024.0 * 1024.0);
    remove_file(out_name.c_str());
}

// Each benchmark is fixed at three iterations, because each iteration processes the whole input,
// 100 MB by default.
BENCHMARK(BM_BlockCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnitCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Verticalise)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
