// Transition matrix files through read_matrix, then the decoding of a fixed
// token chain with the loaded matrix, driven as kelchain drives it.
//
// A matrix file is one record of 11,544,000 bytes, too big to mutate as a
// whole, so the input overrides part of a valid file kept in the work
// directory between runs:
//   byte 0, bit 0     the rest of the input is the whole file (always short)
//           bit 1     the base file names all 1200 slots, not only the first 30
//           bits 2-4  the pattern of the probabilities of rows and columns 0-63
//           bit 5     the chain ends with a token tagged "NULL" that has further tags
//           bits 6-7  a seed for the pattern
//   bytes 1 ...       laid over the 1200 names from slot 0 (20 bytes a slot);
//                     bytes past the 24,000 of the names make the file longer
// The chain is decoded three times: with the tag index, with the plain
// look-up, and with the index over the record as read_matrix_for_lookup reads
// it (only the rows a look-up can give); all must leave the tokens alike, and
// the index must find what the scan finds.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "fuzz/support/fuzz_file.h"
#include "markov/chain.h"
#include "markov/matrix.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

struct fatal_stopped {};
void throw_stop() { throw fatal_stopped{}; }

constexpr std::size_t names_offset = sizeof(double) * matrix_tags * matrix_tags;
constexpr std::size_t names_size = sizeof(unit) * matrix_tags * matrix_name_width;
constexpr int block = 64;  // rows and columns whose probabilities the pattern sets
constexpr int base_names = 30;

const char* const real_names[] = {"DT", "JJ", "NN", "NNS", "VB", "VBZ", "IN", "RB", "CC", "PUNC", "NNP", "PRP"};

transition_matrix* matrix = nullptr;
transition_matrix* sparse = nullptr;  // read by read_matrix_for_lookup
std::string matrix_path;
int matrix_fd = -1;
int written_pattern = -1;  // pattern and seed now in the file's block
std::uint8_t base_sparse[names_size], base_full[names_size];
std::vector<token*> templates;

void put_name(std::uint8_t* names, int slot, const std::string& s) {
    for (std::size_t k = 0; k < s.size() && k < matrix_name_width; ++k) {
        names[(slot * matrix_name_width + k) * 2] = static_cast<std::uint8_t>(s[k]);
        names[(slot * matrix_name_width + k) * 2 + 1] = 0;
    }
}

std::string name_of(int i) { return i < 12 ? real_names[i] : "T" + std::to_string(i); }

void make_base_names() {
    std::memset(base_sparse, 0, names_size);
    std::memset(base_full, 0, names_size);
    for (int i = 0; i < base_names; ++i) put_name(base_sparse, i, name_of(i));
    for (int i = 0; i < matrix_tags; ++i) put_name(base_full, i, name_of(i));
}

double pattern_value(int pattern, int seed, int r, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(r * 7919 + c * 104729 + seed * 15485863) * 2654435761u;
    double unit_value = ((h >> 8) + 1) / 16777217.0;  // in (0, 1)
    switch (pattern) {
    case 0: return 0.5;
    case 1: return unit_value;
    case 2: return 0.0;
    case 3: return h % 5 == 0 ? std::numeric_limits<double>::quiet_NaN() : unit_value;
    case 4: return h % 3 == 0 ? std::numeric_limits<double>::infinity() : 1e308;
    case 5: return h % 2 == 0 ? std::numeric_limits<double>::denorm_min() : 1e-300;
    case 6: return -unit_value;
    default: {
        const double mix[] = {0.0, 1.0, -0.0, 1e-6, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
        return mix[h % 8];
    }
    }
}

void write_block(int pattern, int seed) {
    int key = pattern * 4 + seed;
    if (key == written_pattern) return;
    double row[block];
    for (int r = 0; r < block; ++r) {
        for (int c = 0; c < block; ++c) row[c] = pattern_value(pattern, seed, r, c);
        off_t at = static_cast<off_t>(sizeof(double)) * r * matrix_tags;
        if (::pwrite(matrix_fd, row, sizeof row, at) != static_cast<ssize_t>(sizeof row)) std::abort();
    }
    written_pattern = key;
}

// A token with the given tags and probabilities ("NN/60 JJ").
token* make_token(const char* word, const std::vector<std::pair<std::string, int>>& tags) {
    token* t = new_token();
    for (int k = 0; word[k] && k < wordform_width - 1; ++k) t->wordform[k] = static_cast<unsigned char>(word[k]);
    const char code[] = "KA1";
    for (int k = 0; k < 3; ++k) t->user_code[k] = static_cast<unsigned char>(code[k]);
    for (std::size_t j = 0; j < tags.size() && j < tag_slots; ++j) {
        for (std::size_t k = 0; k < tags[j].first.size() && k < tag_width - 1; ++k)
            t->tags[j][k] = static_cast<unsigned char>(tags[j].first[k]);
        t->probs[j] = static_cast<std::uint8_t>(tags[j].second);
    }
    return t;
}

void make_chain() {
    auto& c = templates;
    c.push_back(make_token("old", {{"JJ", 60}, {"NN", 40}}));  // decided without a context token
    c.push_back(make_token("market", {{"NN", 0}, {"VB", 1}, {"JJ", 99}}));
    c.push_back(make_token("<p>", {{"NULL", 0}}));
    c.push_back(make_token("opens", {{"VBZ", 50}, {"NNS", 50}}));
    c.push_back(make_token("on", {{"IN", 0}}));  // the anchor
    c.push_back(make_token("The", {{"DT", 100}}));
    c.push_back(make_token("xyz", {}));  // untagged: the context of the next span has an empty tag
    c.push_back(make_token("Saturday", {{"NNP", 70}, {"NN", 30}}));
    c.push_back(make_token(".", {{"PUNC", 0}}));
    // Two tokens of 25 tags: 625 extensions in one step.
    for (int n = 0; n < 2; ++n) {
        std::vector<std::pair<std::string, int>> all;
        for (int i = 0; i < tag_slots; ++i) all.push_back({name_of(i), (i * 37 + n) % 101});
        c.push_back(make_token("many", all));
    }
    // A span of more than 50 ambiguous tokens: it ends at the window's end.
    for (int i = 0; i < 55; ++i) {
        if (i % 9 == 4) {
            c.push_back(make_token("<s>", {{"NULL", 0}}));
            continue;
        }
        c.push_back(make_token("w", {{name_of(i % 12), i % 3 == 0 ? 0 : 30},
                                     {name_of((i + 5) % 12), 20},
                                     {name_of(12 + i % 18), 0}}));
    }
    c.push_back(make_token("end", {{"RB", 0}}));
}

// Decodes copies of the template chain as kelchain does; the copies stay in
// `owned` (the decoder never frees tokens). True when a fatal stop ended it.
bool decode(std::vector<token*>& owned, bool with_null_multi, const transition_matrix* m, const tag_index* index) {
    owned.clear();
    for (const token* t : templates) owned.push_back(copy_token(t));
    if (with_null_multi) owned.push_back(make_token("odd", {{"NULL", 0}, {"NN", 10}}));
    std::size_t next = 0;
    token* window[window_size];
    for (auto& slot : window) slot = next < owned.size() ? owned[next++] : nullptr;
    const token* context = nullptr;
    chain_tables tables;
    try {
        while (window[0] != nullptr) {
            token* t = window[0];
            if (t->tags[1][0] != 0) markovchain(context, window, m, tables, index);
            if (!token_is_null(t)) context = t;
            for (int i = 0; i + 1 < window_size; ++i) window[i] = window[i + 1];
            window[window_size - 1] = next < owned.size() ? owned[next++] : nullptr;
        }
    } catch (const fatal_stopped&) {
        return true;
    }
    return false;
}

void release(std::vector<token*>& owned) {
    for (token* t : owned) std::free(t);
    owned.clear();
}

// The index must find what the scan finds: for the distinct tags of the chain
// and for the names of the file.
void check_index(const tag_index& index) {
    static std::vector<std::array<unit, tag_width>> chain_tags;
    if (chain_tags.empty()) {
        for (const token* t : templates)
            for (int j = 0; j < tag_slots; ++j) {
                std::array<unit, tag_width> tag;
                std::memcpy(tag.data(), t->tags[j], sizeof t->tags[j]);
                bool seen = false;
                for (const auto& s : chain_tags) seen = seen || s == tag;
                if (!seen) chain_tags.push_back(tag);
            }
    }
    auto probe = [&](const unit* tag) {
        if (index.find(tag) != find_tag_index(tag, matrix)) std::abort();
    };
    for (const auto& tag : chain_tags) probe(tag.data());
    // The names of the file's first slots cut to 9, 10 and 11 units: a slot
    // without a terminator is a name of 10 units, and no name is longer.
    for (int i = 0; i < 40; ++i) {
        for (int width = matrix_name_width - 1; width <= matrix_name_width + 1; ++width) {
            unit tag[matrix_name_width + 2] = {};
            for (int k = 0; k < width; ++k) tag[k] = k < matrix_name_width ? matrix->tag_name[i][k] : 'X';
            probe(tag);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fatal_stop_hook(throw_stop);
    matrix = new_matrix();
    sparse = new_matrix();
    make_base_names();
    make_chain();
    matrix_path = fz::work_dir() + "/matrix.bin";
    matrix_fd = ::open(matrix_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (matrix_fd < 0 || ::ftruncate(matrix_fd, static_cast<off_t>(matrix_file_size)) != 0) std::abort();
    std::atexit([] {  // before the globals go: what they own is released, not leaked
        ::close(matrix_fd);
        ::unlink(matrix_path.c_str());
        release(templates);
        free_matrix(matrix);
        free_matrix(sparse);
        matrix = sparse = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int ctrl = data[0];
    ++data;
    --size;

    if (ctrl & 1) {
        // A short file: at most the names' worth of bytes, never a whole record.
        std::string name = fz::write_file("short.bin", data, size);
        if (read_matrix(matrix, name.c_str()) != 1) std::abort();
        if (read_matrix_for_lookup(sparse, name.c_str()) != 1) std::abort();
        if (open_stream_count() != 0) std::abort();
        return 0;
    }

    write_block((ctrl >> 2) & 7, (ctrl >> 6) & 3);
    std::size_t over = size < names_size ? size : names_size;
    std::uint8_t names[names_size];
    std::memcpy(names, (ctrl & 2) ? base_full : base_sparse, names_size);
    std::memcpy(names, data, over);
    std::size_t extra = size - over;
    if (::ftruncate(matrix_fd, static_cast<off_t>(matrix_file_size + extra)) != 0) std::abort();
    if (::pwrite(matrix_fd, names, names_size, names_offset) != static_cast<ssize_t>(names_size)) std::abort();
    if (extra > 0 && ::pwrite(matrix_fd, data + over, extra, matrix_file_size) != static_cast<ssize_t>(extra))
        std::abort();

    if (read_matrix(matrix, matrix_path.c_str()) != 0) std::abort();
    if (read_matrix_for_lookup(sparse, matrix_path.c_str()) != 0) std::abort();
    if (open_stream_count() != 0) std::abort();
    if (std::memcmp(matrix->tag_name, names, names_size) != 0) std::abort();

    const tag_index index(matrix);
    check_index(index);
    const tag_index sparse_index(sparse);
    std::vector<token*> fast, plain, rows;
    bool fast_stopped = decode(fast, ctrl & 32, matrix, &index);
    bool plain_stopped = decode(plain, ctrl & 32, matrix, nullptr);
    bool rows_stopped = decode(rows, ctrl & 32, sparse, &sparse_index);
    if (fast_stopped != plain_stopped || fast.size() != plain.size()) std::abort();
    if (rows_stopped != plain_stopped || rows.size() != plain.size()) std::abort();
    for (std::size_t i = 0; i < fast.size(); ++i)
        if (std::memcmp(fast[i], plain[i], sizeof(token)) != 0 || std::memcmp(rows[i], plain[i], sizeof(token)) != 0)
            std::abort();
    release(fast);
    release(plain);
    release(rows);
    return 0;
}
