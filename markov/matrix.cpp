// markov/matrix.cpp: the transition matrix record, its file, its dump, the tag
// look-up and the builder that counts first-tag transitions over token files.
#include "markov/matrix.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corpus/token.h"
#include "markov/line_tags.h"
#include "platform/block.h"
#include "platform/process.h"
#include "platform/readat.h"
#include "platform/stream.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/textline.h"

// The file stores the record's bytes as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the matrix file is little-endian");

namespace {

// A name compared with a tag: the name's units up to its terminator, or all 10
// when the slot holds none, must equal the tag's units, and the tag must end there.
bool name_equals(const unit* name, const unit* tag) {
    for (int i = 0; i < matrix_name_width; ++i) {
        if (name[i] != tag[i]) return false;
        if (name[i] == 0) return true;
    }
    return tag[matrix_name_width] == 0;
}

bool name_empty(const unit* name) { return name[0] == 0; }

// The name of a slot as a ustring of its own (a full slot gets a terminator).
void name_copy(unit (&dst)[matrix_name_width + 1], const unit* name) {
    int i = 0;
    for (; i < matrix_name_width && name[i] != 0; ++i) dst[i] = name[i];
    dst[i] = 0;
}

}  // namespace

transition_matrix* new_matrix() {
    auto* m = static_cast<transition_matrix*>(allocate_block(sizeof(transition_matrix)));
    if (m == nullptr) {
        err_memory();
        fatal_stop();
    }
    return m;
}

void free_matrix(transition_matrix* m) { free_block(m); }

int read_matrix(transition_matrix* m, const char* name) {
    stream in = open_input(name);
    if (!in) return 1;
    if (stream_read(m, matrix_file_size, 1, in) != 1) {
        err_reading(name);
        close_all_streams();
        return 1;
    }
    return close_input(in, name);
}

int read_matrix_for_lookup(transition_matrix* m, const char* name) {
    if (is_regular_file(name) == 0) return read_matrix(m, name);
    const int fd = open_read_at(name);
    if (fd < 0) {
        err_opening(name);
        close_all_streams();
        return 1;
    }
    auto give_up = [&](void (*report)(const char*)) {
        report(name);
        close_all_streams();
        return 1;
    };
    constexpr std::size_t row_bytes = sizeof m->prob[0];
    // The names lie after the rows, so a file too short for the record is
    // found here, before any row is read.
    if (read_at(fd, m->tag_name, sizeof m->tag_name, sizeof m->prob) != 0) {
        close_read_at(fd);
        return give_up(err_reading);
    }
    // Each run of reachable rows in one read.
    const tag_index index(m);
    unit label[matrix_name_width + 1];
    auto reachable = [&](int slot) {
        name_copy(label, m->tag_name[slot]);
        return index.find(label) == slot;
    };
    for (int first = 0; first < matrix_tags;) {
        if (!reachable(first)) {
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < matrix_tags && reachable(end)) ++end;
        if (read_at(fd, m->prob[first], (end - first) * row_bytes, first * row_bytes) != 0) {
            close_read_at(fd);
            return give_up(err_reading);
        }
        first = end;
    }
    return close_read_at(fd) == 0 ? 0 : give_up(err_closing);
}

int write_matrix(const transition_matrix* m, const char* name, int used) {
    stream out = create_output(name);
    if (!out) return 1;
    static const double zero_row[matrix_tags] = {};
    const std::size_t rows = static_cast<std::size_t>(used < 0 ? 0 : used > matrix_tags ? matrix_tags : used);
    bool written = stream_write(m->prob, sizeof m->prob[0], rows, out) == rows;
    for (std::size_t r = rows; r < matrix_tags && written; ++r) written = stream_write(zero_row, sizeof zero_row, 1, out) == 1;
    written = written && stream_write(m->tag_name, sizeof m->tag_name[0], rows, out) == rows;
    for (std::size_t r = rows; r < matrix_tags && written; ++r)
        written = stream_write(zero_row, sizeof m->tag_name[0], 1, out) == 1;
    if (!written) {
        err_writing(name);
        close_all_streams();
        return 1;
    }
    return finish_output(out, name);
}

int matrix_name_count(const transition_matrix* m) {
    int n = 0;
    while (n < matrix_tags && !name_empty(m->tag_name[n])) ++n;
    return n;
}

int print_matrix(const transition_matrix* m, const char* name) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    auto fail = [&] {
        err_writing(name);
        close_all_streams();
        return 1;
    };
    static const unit crlf[] = {0x0D, 0x0A, 0};
    const int n = matrix_name_count(m);
    unit label[matrix_name_width + 1];

    for (int i = 0; i < n; ++i) {
        name_copy(label, m->tag_name[i]);
        if (write_unit(0x09, out) == end_of_file_unit || write_ustring(label, out) != 1) return fail();
    }
    // The rows go out in large pieces, each cell's text made by "\t%f" (room
    // for that of any double, so no value is cut short). A cell holding the
    // same bits as the one before has the same text, which is only copied:
    // most cells of a built matrix hold 0.000001.
    constexpr int cell_room = 400;
    unit piece[1 << 15];
    int used = 0;
    auto put = [&](const unit* s, int count) {
        if (used + count > static_cast<int>(std::size(piece))) {
            if (write_units(piece, static_cast<unsigned>(used), out) != 1) return false;
            used = 0;
        }
        std::memcpy(piece + used, s, count * sizeof(unit));
        used += count;
        return true;
    };
    char cell[cell_room];
    unit text[cell_room];
    int text_len = -1;  // none made yet
    std::uint64_t text_bits = 0;
    for (int i = 0; i < n; ++i) {
        name_copy(label, m->tag_name[i]);
        if (!put(crlf, 2) || !put(label, static_cast<int>(ustrlen(label)))) return fail();
        for (int j = 0; j < n; ++j) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(m->prob[i][j]);
            if (text_len < 0 || bits != text_bits) {
                int len = std::snprintf(cell, sizeof cell, "\t%f", m->prob[i][j]);
                if (len < 0) return fail();
                text_len = 0;
                for (int k = 0; k < len && cell[k] != 0; ++k) text[text_len++] = widen_byte(cell[k]);
                text_bits = bits;
            }
            if (!put(text, text_len)) return fail();
        }
    }
    if (used > 0 && write_units(piece, static_cast<unsigned>(used), out) != 1) return fail();
    return finish_output(out, name);
}

int find_tag_index(const unit* tag, const transition_matrix* m) {
    for (int i = 0; i < matrix_tags; ++i)
        if (name_equals(m->tag_name[i], tag)) return i;
    return -1;
}

bool tag_index::key_of(const unit* tag, key& k, std::uint32_t& hash) {
    // Built in registers: units stored one by one and read back as words
    // would stall the read.
    k = key{};
    for (int i = 0; tag[i] != 0; ++i) {
        if (i == matrix_name_width) return false;
        k.w[i >> 2] |= std::uint64_t{tag[i]} << (16 * (i & 3));
    }
    hash = hash_of(k);
    return true;
}

tag_index::tag_index(const transition_matrix* m) : m_(m) {
    std::memset(bucket_, 0xFF, sizeof bucket_);
    for (int i = 0; i < matrix_tags; ++i) add(i);
}

void tag_index::add(int slot) {
    unit name[matrix_name_width + 1];
    name_copy(name, m_->tag_name[slot]);
    std::uint32_t h = 0;
    key_of(name, key_[slot], h);
    for (std::uint32_t b = h & (bucket_count - 1);; b = (b + 1) & (bucket_count - 1)) {
        int s = bucket_[b];
        if (s < 0) {
            bucket_[b] = static_cast<std::int16_t>(slot);
            return;
        }
        if (same(key_[s], key_[slot])) return;  // the earlier slot keeps the name
    }
}

int tag_index::find(const unit* tag) const {
    key k;
    std::uint32_t h;
    if (!key_of(tag, k, h)) return -1;
    return probe(k, h);
}

int tag_index::find(const unsigned char* tag, unsigned units) const {
    if (units > static_cast<unsigned>(matrix_name_width)) return -1;
    key k{};
    for (unsigned i = 0; i < units; ++i) k.w[i >> 2] |= std::uint64_t{unit_at(tag + 2 * i)} << (16 * (i & 3));
    return probe(k, hash_of(k));
}

namespace {

struct builder {
    transition_matrix* m;
    tag_index index;
    int named = 0;
    token_ptr record{new_token()};  // every token of every file is read into this one
    // Transitions counted but not yet added to their cells. The cells lie
    // scattered over megabytes, so each addition is a cache miss; made in a
    // batch, the misses overlap instead of coming one after another. Every
    // addition is of 1.0 to a whole number, so their order changes nothing.
    static constexpr int batch_size = 4096;
    std::uint32_t pending[batch_size] = {};
    int n_pending = 0;

    void count(int row, int column) {
        if (n_pending == batch_size) add_pending();
        pending[n_pending++] = static_cast<std::uint32_t>(row * matrix_tags + column);
    }

    void add_pending() {
        double* cells = &m->prob[0][0];
        for (int k = 0; k < n_pending; ++k) cells[pending[k]] += 1.0;
        n_pending = 0;
    }

    // Row and column of a tag of `units` units (low byte first), the room of
    // a whole name readable from it, appending a tag not yet named; -1 when
    // all 1200 slots are named already.
    int slot_of(const unsigned char* tag, unsigned units) {
        int c = index.find_padded(tag, units);
        if (c >= 0 || named == matrix_tags) return c;
        unit* slot = m->tag_name[named];
        std::memset(slot, 0, sizeof m->tag_name[named]);
        for (unsigned i = 0; i < matrix_name_width - 1 && i < units; ++i) slot[i] = unit_at(tag + 2 * i);
        index.add(named);
        return named++;
    }

    // Counts the transitions of one token file; 0, or 1 when anything was reported.
    int count_file(const char* name) {
        stream in = open_stream(name, "rb");
        if (!in) {
            err_opening(name);
            return 1;
        }
        if (!is_unicode_file(in)) {
            err_not_unicode(name);
            if (close_stream(in) != 0) err_closing(name);
            return 1;
        }
        int result = 0;
        bool any = false, full_reported = false;
        int p = -1;  // row of the previous counted token; -1 after a break in the chain
        // Counts the token whose first tag has `units` units at `tag`, a
        // name's room readable from it.
        auto token_of = [&](const unsigned char* tag, unsigned units) {
            if (units_are_null(tag, units)) return;
            any = true;
            int c = -1;
            // An untagged token or a tag without room breaks the chain: neither
            // the transition into it nor the one out of it is known.
            if (units != 0) {
                c = slot_of(tag, units);
                if (c < 0 && !full_reported) {
                    err_printf("File %s holds more distinct tags than the transition matrix has room for (%d); "
                               "transitions of the further tags are not counted.\n",
                               name, matrix_tags);
                    full_reported = true;
                    result = 1;
                }
            }
            if (p >= 0 && c >= 0) count(p, c);
            p = c;
        };
        unsigned char padded[2 * matrix_name_width] = {};
        // The first tag of a line read in place. Mostly the stream's buffer
        // holds a name's room after the tag; else the tag is looked up from a copy.
        auto line_of = [&](const token_line& line) {
            const unsigned char* tag = first_tag_of(line);
            const unsigned units = line.first_tag_units;
            if (line.readable_end() - tag < static_cast<std::ptrdiff_t>(sizeof padded)) {
                std::memcpy(padded, tag, 2 * std::size_t{units});
                tag = padded;
            }
            token_of(tag, units);
        };
        token* t = record.get();
        token_line line;
        token_line_reader<256> lines(in);
        for (;;) {
            // The lines of a run one after another, where they lie.
            const token_line* run;
            if (const unsigned n = lines.rest(run)) {
                for (unsigned i = 0; i < n; ++i) line_of(run[i]);
                lines.take(n);
                continue;
            }
            if (!lines.next(t, &line)) break;
            if (line.bytes != nullptr) {
                line_of(line);
            } else {
                unsigned units = 0;
                while (units < tag_width - 1 && t->tags[0][units] != 0) ++units;
                token_of(reinterpret_cast<const unsigned char*>(t->tags[0]), units);
            }
        }
        if (!any) {
            err_printf("Unable to read any tokens from file %s !", name);
            result = 1;
        }
        if (close_stream(in) != 0) {
            err_closing(name);
            result = 1;
        }
        return result;
    }

    // Every named row becomes probabilities over the named columns; a cell
    // without a count gets 0.000001. A row without any count is left at 0
    // before that, so it holds 0.000001 throughout instead of 0 / 0.
    void normalise() {
        add_pending();
        const int n = matrix_name_count(m);
        for (int i = 0; i < n; ++i) {
            double* row = m->prob[i];
            double total = 0.0;
            for (int j = 0; j < n; ++j) total += row[j];
            if (total != 0.0)
                for (int j = 0; j < n; ++j) row[j] /= total;
            for (int j = 0; j < n; ++j)
                if (row[j] == 0.0) row[j] += 0.000001;
        }
    }
};

}  // namespace

int build_transition_matrix(transition_matrix* m, const char* listfile, bool* listfile_read,
                            std::vector<std::string>* listed) {
    if (listfile_read != nullptr) *listfile_read = false;
    stream list = open_input(listfile);
    if (!list) return 1;
    if (listfile_read != nullptr) *listfile_read = true;

    // Most of the record stays empty: cleared by giving its pages back, it
    // is neither faulted in nor filled before write_matrix reads it.
    clear_block(m, sizeof *m);
    builder b{m, tag_index(m)};
    int result = 0;
    char name[1024];
    while (read_text_line(name, sizeof name, list)) {
        if (listed != nullptr) listed->emplace_back(name);
        if (b.count_file(name) != 0) result = 1;
    }
    // A failed read of the listfile (not its end) leaves the list unknown: the
    // caller is told, as for a listfile that cannot be opened.
    if (stream_read_failed(list)) {
        err_reading(listfile);
        close_all_streams();
        if (listfile_read != nullptr) *listfile_read = false;
        return 1;
    }
    if (close_stream(list) != 0) {
        err_closing(listfile);
        close_all_streams();
        result = 1;
    }
    b.normalise();
    return result;
}
