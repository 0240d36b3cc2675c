// markov/matrix.h: the transition matrix, its binary file and its text dump.
//
// For up to 1200 tags the matrix holds the probability that a token whose
// first tag is one tag is followed by a token whose first tag is another: the
// row belongs to the earlier token, the column to the next one. Slot i of
// tag_name names row and column i; the names in use fill the slots from 0
// without a gap, and the first empty name ends the list.
//
// Transition matrix file: exactly the bytes of the record (11,544,000), the
// doubles little-endian row after row, then the 1200 names of 10 units, each
// unit low byte first. No mark, no header, no trailer.
//
// Ownership: new_matrix gives a heap block that its maker releases with
// free_matrix. The file operations report with the standard messages and close
// every open stream of the process before they give 1.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/ustring.h"

inline constexpr int matrix_tags = 1200;       // rows, columns and name slots
inline constexpr int matrix_name_width = 10;   // units per name slot, terminator included

struct transition_matrix {
    double prob[matrix_tags][matrix_tags];          // prob[row][column]
    unit tag_name[matrix_tags][matrix_name_width];  // names of rows and columns
};

inline constexpr std::size_t matrix_file_size = 11544000;
static_assert(sizeof(transition_matrix) == matrix_file_size, "the record is the file");

// A new record, contents not set. Exhausted memory: err_memory and the fatal stop.
transition_matrix* new_matrix();
void free_matrix(transition_matrix* m);

// Owns a record from new_matrix, so that a program's every exit path releases it.
struct matrix_release {
    void operator()(transition_matrix* m) const { free_matrix(m); }
};
using owned_matrix = std::unique_ptr<transition_matrix, matrix_release>;

// Fills the whole record from a matrix file in one read; bytes after the
// record are not read. 0, or 1 after err_opening / err_reading / err_closing.
int read_matrix(transition_matrix* m, const char* name);
// As read_matrix for a program that reaches the record only through
// find_tag_index (or a tag_index): it reads the names, and of the rows only
// those of slots that are the first of their name, the only rows a look-up
// can give; the other rows stay unset. A file that is not a regular file is
// read whole by read_matrix. The same messages and results as read_matrix.
int read_matrix_for_lookup(transition_matrix* m, const char* name);
// Writes the whole record as a matrix file (created or emptied). The rows
// and the name slots from `used` on are written as zeros without being read,
// for a record known to hold only zeros there (as build_transition_matrix
// leaves it beyond the names in use): its untouched pages are never faulted in.
// 0, or 1 after err_opening / err_writing / err_closing.
int write_matrix(const transition_matrix* m, const char* name, int used = matrix_tags);
// Writes the text dump: the mark, a TAB and the name of every name in use,
// then per named row CR LF, its name and "\t%f" of each named column. The file
// does not end with CR LF. 0, or 1 after err_opening / err_writing /
// err_closing (the file keeps what was written).
int print_matrix(const transition_matrix* m, const char* name);

// The first of the 1200 slots whose name equals tag exactly (case-sensitive);
// -1 when none does. Empty slots take part: "" finds the first empty slot. A
// slot whose 10 units hold no terminator is read as a name of 10 units.
int find_tag_index(const unit* tag, const transition_matrix* m);

// Empties the matrix, counts first-tag transitions over the token files that
// the listfile names (one per line; tokens tagged "NULL" passed over, no
// transition from one file into the next) and turns every named row into
// probabilities. 0 when every listed file was read and closed; 1 when anything
// was reported. A listfile that cannot be opened leaves the matrix untouched;
// *listfile_read (when given) tells whether it was opened and read to its end
// (a failed read of it is reported with err_reading, all streams closed).
// *listed (when given) receives every name read from the listfile, in order.
int build_transition_matrix(transition_matrix* m, const char* listfile, bool* listfile_read = nullptr,
                            std::vector<std::string>* listed = nullptr);

// The number of names in use: slots from 0 up to the first empty name.
int matrix_name_count(const transition_matrix* m);

// An index over the names of one matrix, giving exactly what find_tag_index
// gives without its linear scan. It reads the names when it is made (or as
// they are added) and is stale once they change otherwise.
class tag_index {
public:
    explicit tag_index(const transition_matrix* m);
    // As find_tag_index(tag, m).
    int find(const unit* tag) const;
    // The same for a tag of `units` units (low byte first) without a terminator.
    int find(const unsigned char* tag, unsigned units) const;
    // The same where the whole room of a name (20 bytes) from tag can be
    // read, whatever lies after the tag's end: its key is then three loads.
    int find_padded(const unsigned char* tag, unsigned units) const;
    // Records that the slot now holds a name; an earlier slot of the same name wins.
    void add(int slot);

private:
    static constexpr int bucket_count = 4096;  // a power of two, well above 2 x 1200
    // A name as the index compares it: its units up to its terminator (all 10
    // when the slot holds none), zeros after them and in the two units of
    // padding, so two keys compare whole, a word at a time.
    struct key {
        std::uint64_t w[3];  // units 0-3, 4-7, 8-9 and the padding
    };
    // The key and hash of a tag; false when the tag is longer than any name can be.
    static bool key_of(const unit* tag, key& k, std::uint32_t& hash);
    static std::uint32_t hash_of(const key& k);
    int probe(const key& k, std::uint32_t hash) const;
    static bool same(const key& a, const key& b);

    const transition_matrix* m_;
    std::int16_t bucket_[bucket_count];        // slot numbers, -1 for a free bucket
    key key_[matrix_tags];                     // per slot, as it was when added
};

// Inline: kelchain and build_matrix look up tags token by token.

// The bucket where the probe for a key starts: the top bits of its three
// words, each times its own odd constant, xored together.
inline std::uint32_t tag_index::hash_of(const key& k) {
    const std::uint64_t h = k.w[0] * 0x9E3779B97F4A7C15u ^ k.w[1] * 0xC2B2AE3D27D4EB4Fu ^ k.w[2] * 0x165667B19E3779F9u;
    static_assert(std::has_single_bit(static_cast<unsigned>(bucket_count)));
    return static_cast<std::uint32_t>(h >> (64 - std::countr_zero(static_cast<unsigned>(bucket_count))));
}

inline bool tag_index::same(const key& a, const key& b) {
    return ((a.w[0] ^ b.w[0]) | (a.w[1] ^ b.w[1]) | (a.w[2] ^ b.w[2])) == 0;
}

inline int tag_index::probe(const key& k, std::uint32_t hash) const {
    for (std::uint32_t b = hash & (bucket_count - 1);; b = (b + 1) & (bucket_count - 1)) {
        int s = bucket_[b];
        if (s < 0) return -1;
        if (same(key_[s], k)) return s;
    }
}

inline int tag_index::find_padded(const unsigned char* tag, unsigned units) const {
    if (units > static_cast<unsigned>(matrix_name_width)) return -1;
    // Per length, the bits of each word that hold the tag's units.
    static constexpr auto masks = [] {
        std::array<key, matrix_name_width + 1> m{};
        for (int n = 0; n <= matrix_name_width; ++n)
            for (int i = 0; i < n; ++i) m[n].w[i >> 2] |= std::uint64_t{0xFFFF} << (16 * (i & 3));
        return m;
    }();
    // Units lie low byte first, as the words of a key hold them on this host.
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t w0, w1;
    std::uint32_t w2;
    std::memcpy(&w0, tag, sizeof w0);
    std::memcpy(&w1, tag + 8, sizeof w1);
    std::memcpy(&w2, tag + 16, sizeof w2);
    const key& mask = masks[units];
    const key k{{w0 & mask.w[0], w1 & mask.w[1], w2 & mask.w[2]}};
    return probe(k, hash_of(k));
}
