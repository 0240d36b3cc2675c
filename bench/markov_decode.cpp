// Timing of the Markov decision on a generated corpus: a million tokens, a
// third of them ambiguous with 2 to 10 tags, over a matrix of 1200 names (the
// longest look-up scans). Times the decoder in memory with the name index and
// with the plain scan (both look each token's tags up once per span), and then
// kelchain end to end on a token file.
//
//   bench_markov_decode [TOKENS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "markov/chain.h"
#include "markov/matrix.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void set_name(unit* slot, const std::string& s) {
    for (std::size_t k = 0; k < s.size(); ++k) slot[k] = static_cast<unsigned char>(s[k]);
}

// Decodes the tokens as kelchain does (window of 50, context rule); gives a
// checksum of the chosen tags so the two runs can be compared.
unsigned long decode(const std::vector<token>& corpus, const transition_matrix* m, const tag_index* index) {
    std::vector<token> work(corpus);
    token* window[window_size];
    std::size_t next = 0;
    for (auto& slot : window) slot = next < work.size() ? &work[next++] : nullptr;
    const token* context = nullptr;
    unsigned long sum = 0;
    chain_tables tables;
    while (window[0] != nullptr) {
        if (window[0]->tags[1][0] != 0) markovchain(context, window, m, tables, index);
        for (int k = 0; k < tag_width; ++k) sum = sum * 31 + window[0]->tags[0][k];
        if (!token_is_null(window[0])) context = window[0];
        for (int i = 0; i + 1 < window_size; ++i) window[i] = window[i + 1];
        window[window_size - 1] = next < work.size() ? &work[next++] : nullptr;
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const long n_tokens = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::mt19937 rng(42);

    transition_matrix* m = new_matrix();
    std::memset(m, 0, sizeof *m);
    for (int i = 0; i < matrix_tags; ++i) set_name(m->tag_name[i], "T" + std::to_string(i));
    for (int i = 0; i < matrix_tags; ++i)
        for (int j = 0; j < matrix_tags; ++j) m->prob[i][j] = (rng() % 1000 + 1) / 1000.0;

    std::vector<token> corpus(static_cast<std::size_t>(n_tokens));
    for (auto& t : corpus) {
        std::memset(&t, 0, sizeof t);
        set_name(t.wordform, "word");
        set_name(t.user_code, "KA1");
        int n = rng() % 3 == 0 ? 2 + static_cast<int>(rng() % 9) : 1;
        for (int k = 0; k < n; ++k) {
            set_name(t.tags[k], "T" + std::to_string(rng() % matrix_tags));
            t.probs[k] = static_cast<std::uint8_t>(rng() % 100);
        }
    }

    auto t0 = clock_type::now();
    const tag_index index(m);
    unsigned long a = decode(corpus, m, &index);
    std::printf("decode with the name index: %.2f s\n", seconds_since(t0));
    t0 = clock_type::now();
    unsigned long b = decode(corpus, m, nullptr);
    std::printf("decode with the plain scan: %.2f s\n", seconds_since(t0));
    if (a != b) {
        std::printf("the two decodings differ!\n");
        return 1;
    }

    // kelchain end to end, next to this program's build directory.
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    const std::string kelchain = dir + "../bin/kelchain";
    const char* in_name = "/tmp/bench_markov_in.txt";
    const char* out_name = "/tmp/bench_markov_out.txt";
    const char* matrix_name = "/tmp/bench_markov_matrix.bin";
    if (write_matrix(m, matrix_name) != 0) return 1;
    stream out = open_stream(in_name, "wb");
    write_unit(byte_order_mark, out);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        token& t = corpus[i];
        for (int k = 0; k < 5; ++k) t.sentence_no[k] = '0' + (i / 10000 >> k) % 10;
        for (int k = 0; k < 3; ++k) t.word_no[k] = '0' + (i >> k) % 10;
        if (write_token(&t, out) != 0) return 1;
    }
    close_stream(out);
    t0 = clock_type::now();
    std::string cmd = kelchain + " " + in_name + " " + out_name + " " + matrix_name;
    int status = std::system(cmd.c_str());
    std::printf("kelchain on %ld tokens: %.2f s (status %d)\n", n_tokens, seconds_since(t0), status);
    std::remove(in_name);
    if (std::getenv("KEEP") == nullptr) std::remove(out_name);
    std::remove(matrix_name);
    free_matrix(m);
    return 0;
}
