// markov/chain.cpp: the Markov span decoder and the window over a token file.
//
// Every step keeps one path per tag of the token it decides: the best of the
// extensions that end in that tag (the earliest of equal scores), which is
// what pruning keeps, and what an anchor's single tag or a step from a single
// path gives as well. So a step needs only a score per tag and the tag of the
// token before, and the best path is read back once the span has ended. Each
// token's tags are looked up in the matrix once per call, in the order in
// which the paths first ask for them, so the first failing look-up is the one
// a plain walk over the paths would meet first.
#include "markov/chain.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "markov/line_tags.h"
#include "platform/block.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/files.h"
#include "text/messages.h"

path* new_path() {
    auto* p = static_cast<path*>(std::malloc(sizeof(path)));
    if (p == nullptr) {
        err_memory();
        fatal_stop();
    }
    p->score = 1.0;
    for (auto& c : p->choice) c = -1;
    return p;
}

namespace {

// Leaves t with its tag in slot c alone, no probability, and the user code "KCH".
void decide(token* t, int c) {
    static const unit kch[user_code_width] = {'K', 'C', 'H', 0};
    unit chosen[tag_width];
    std::memcpy(chosen, t->tags[c], sizeof chosen);
    clear_token_tags(t);
    std::memcpy(t->tags[0], chosen, sizeof chosen);
    std::memcpy(t->user_code, kch, sizeof kch);
}

}  // namespace

void apply_path(const path* p, token* const window[window_size]) {
    int slot = 0;
    for (int taken = 0; taken < window_size && p->choice[taken] != -1; ++taken) {
        // Tokens tagged "NULL" after the first take no choice and stay as they are.
        while (slot < window_size && window[slot] != nullptr && slot > 0 && token_is_null(window[slot])) ++slot;
        if (slot >= window_size || window[slot] == nullptr) return;
        int c = p->choice[taken];
        if (c < 0 || c >= tag_slots) return;
        decide(window[slot], c);
        ++slot;
    }
}

namespace {

[[noreturn]] void invalid_tag_stop(const unsigned char* tag, unsigned units) {
    unit text[tag_width] = {};  // the units after the tag's end print as the terminator
    for (unsigned i = 0; i < units && i < tag_width - 1; ++i) text[i] = unit_at(tag + 2 * i);
    std::printf("Invalid tag encountered. Kelchain aborts.\n");
    std::printf("The invalid tag begins [%c%c%c%c%c%c] .\n", narrow_unit(text[0]), narrow_unit(text[1]),
                narrow_unit(text[2]), narrow_unit(text[3]), narrow_unit(text[4]), narrow_unit(text[5]));
    fatal_stop();
}

[[noreturn]] void path_limit_stop() {
    std::printf("A markov span has requested more paths than the program can handle!\n");
    std::printf("Kelchain aborts!\n");
    fatal_stop();
}

[[noreturn]] void null_path_stop() {
    std::printf("Error! markovchain() has tried to execute a NULL pointer to a path!\n\n");
    std::printf("Kelchain aborts.\n\n");
    fatal_stop();
}

int tag_count(const token* t) {
    int n = 0;
    while (n < tag_slots && t->tags[n][0] != 0) ++n;
    return n;
}

// The weight of every probability, computed once: a division per tag would
// cost more than the rest of a step.
constexpr auto weights = [] {
    std::array<double, 256> w{};
    w[0] = 0.001;
    for (int p = 1; p < 256; ++p) w[p] = p / 100.0;
    return w;
}();

double weight(const chain_token* t, int j) { return weights[t->prob[j]]; }

// Leaves t with its tag in slot c alone and no probability, as decide leaves a record.
void choose_tag(chain_token* t, int c) {
    t->chosen = c;
    t->tag[0] = t->tag[c];
    t->tag_units[0] = t->tag_units[c];
    t->index[0] = t->index[c];
    t->prob[0] = 0;
    t->n_tags = 1;
    t->null = units_are_null(t->tag[0], t->tag_units[0]);
}

// The best extension of the n current paths (their scores, and the matrix
// indices of their last tags in from) into the tag of index `to` and weight
// w: the earliest of equal scores. Sets its score and its path.
template <class Index>
[[gnu::always_inline]] inline void extend_into(const transition_matrix* m, const double* score, const Index* from,
                                               int n, int to, double w, double& next, std::int8_t& parent) {
    int best = 0;
    double best_score = 0.0;
    for (int i = 0; i < n; ++i) {
        double x = score[i] * m->prob[from[i]][to];
        x = x * w;
        if (i == 0 || x > best_score) {
            best = i;
            best_score = x;
        }
    }
    next = best_score;
    parent = static_cast<std::int8_t>(best);
}

// The first of the n final paths (scored in tb.score[side]) unless a later
// one scores strictly higher, read back from the last of the depth decided
// tokens and written into them, as apply_path would write it.
void choose_path(chain_tables& tb, int side, int n, int depth) {
    const double* score = tb.score[side];
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (score[i] > score[k]) k = i;
    for (int d = depth - 1; d >= 0; --d) {
        const int c = k;
        if (d > 0) k = tb.parent[d][k];
        choose_tag(tb.decided[d], c);
    }
}

// One call of the decoder. After each step the current paths are n_current,
// path k having chosen tag k of the token decided last (decided[depth - 1]).
struct span {
    chain_token* const* window;
    const transition_matrix* m;
    const tag_index* index;
    chain_tables& tb;
    int slot = 0;       // window slot of the token decided last
    int depth = 0;      // tokens decided so far
    int n_current = 0;  // current paths
    int side = 0;       // tb.score[side] holds the current paths' scores

    // Matrix index of tag j of t, looked up on first use.
    int index_of(chain_token* t, int j) const {
        std::int16_t& r = t->index[j];
        if (r == -2) {
            if (index != nullptr) {
                r = static_cast<std::int16_t>(index->find_padded(t->tag[j], t->tag_units[j]));
            } else {
                unit name[tag_width] = {};
                for (unsigned i = 0; i < t->tag_units[j] && i < tag_width - 1; ++i) name[i] = unit_at(t->tag[j] + 2 * i);
                r = static_cast<std::int16_t>(find_tag_index(name, m));
            }
        }
        if (r < 0) invalid_tag_stop(t->tag[j], t->tag_units[j]);
        return r;
    }

    int take(chain_token* t) {
        tb.decided[depth] = t;
        return depth++;
    }

    // The first token: one path per tag. With a context token the transition
    // into each tag and the tag's weight count (the context's tag looked up
    // first), without one neither does.
    void first_step(chain_token* context) {
        chain_token* first = window[0];
        take(first);
        n_current = first->n_tags;
        double* score = tb.score[side];
        int from = -1;
        for (int j = 0; j < n_current; ++j) {
            score[j] = 1.0;
            if (context == nullptr) continue;
            if (from < 0) from = index_of(context, 0);
            score[j] = score[j] * m->prob[from][index_of(first, j)];
            score[j] = score[j] * weight(first, j);
        }
    }

    // Extends the paths by the next token not tagged "NULL": per tag of it the
    // best extension, the earliest of equal scores. false when the span has
    // ended: no such token within the window (the current paths are final), or
    // the new token is the anchor (its paths are final).
    bool extend() {
        int s = slot + 1;
        while (s < window_size && window[s] != nullptr && window[s]->null) ++s;
        if (s >= window_size || window[s] == nullptr) return false;
        slot = s;
        chain_token* cur = window[s];
        chain_token* before = tb.decided[depth - 1];
        take(cur);
        const int n_tags = cur->n_tags;
        // With at most 25 tags a token and one path per tag this cannot happen.
        if (n_current * n_tags > path_table_size) path_limit_stop();

        int from[tag_slots], to[tag_slots];
        for (int i = 0; i < n_current && n_tags > 0; ++i) {
            from[i] = index_of(before, i);
            if (i == 0)
                for (int t = 0; t < n_tags; ++t) to[t] = index_of(cur, t);
        }
        const double* score = tb.score[side];
        double* next = tb.score[side ^ 1];
        std::int8_t* parent = tb.parent[depth - 1];
        for (int t = 0; t < n_tags && n_current > 0; ++t)
            extend_into(m, score, from, n_current, to[t], weight(cur, t), next[t], parent[t]);
        n_current = n_current > 0 ? n_tags : 0;
        side ^= 1;
        return n_tags >= 2;
    }

    // The first of the final paths unless a later one scores strictly higher,
    // read back from the last decided token and written into its tokens, as
    // apply_path would write it: the decided tokens are the ones its walk over
    // the window meets.
    void choose() {
        if (n_current == 0) null_path_stop();
        choose_path(tb, side, n_current, depth);
    }
};

}  // namespace

void chain_token_of(const token* t, chain_token& c) {
    c.n_tags = tag_count(t);
    c.null = token_is_null(t) != 0;
    c.chosen = -1;
    c.named = false;
    for (int j = 0; j < c.n_tags || j == 0; ++j) {
        const unit* tag = t->tags[j];
        unsigned units = 0;
        while (units < tag_width - 1 && tag[units] != 0) ++units;
        c.tag[j] = reinterpret_cast<const unsigned char*>(tag);
        c.tag_units[j] = static_cast<std::uint8_t>(units);
        c.prob[j] = t->probs[j];
        c.index[j] = -2;
    }
}

void decide_span(chain_token* context, chain_token* const window[window_size], const transition_matrix* m,
                 chain_tables& tables, const tag_index* index) {
    if (window[0] == nullptr) return;
    span s{window, m, index, tables};
    s.first_step(context);
    while (s.extend()) {
    }
    s.choose();
}

void markovchain(const token* context, token* const window[window_size], const transition_matrix* m,
                 chain_tables& tables, const tag_index* index) {
    chain_token* views[window_size] = {};
    for (int s = 0; s < window_size && window[s] != nullptr; ++s) {
        chain_token_of(window[s], tables.held[s]);
        views[s] = &tables.held[s];
    }
    chain_token* held_context = nullptr;
    if (context != nullptr) {
        held_context = &tables.held[window_size];
        chain_token_of(context, *held_context);
    }
    decide_span(held_context, views, m, tables, index);
    for (int s = 0; s < window_size && views[s] != nullptr; ++s)
        if (views[s]->chosen >= 0) decide(window[s], views[s]->chosen);
}

namespace {

// decide_span on a span that can meet no look-up and no stop: every tag of
// each token that it decides and of the context is looked up already, and
// none of those tokens is untagged. The same steps and the same arithmetic,
// without the look-ups.
void decide_named(const chain_token* context, chain_token* const window[window_size], const transition_matrix* m,
                  chain_tables& tb) {
    chain_token* first = window[0];
    int depth = 0;
    tb.decided[depth++] = first;
    int n_current = first->n_tags;
    int side = 0;
    double* score = tb.score[side];
    if (context == nullptr) {
        for (int j = 0; j < n_current; ++j) score[j] = 1.0;
    } else {
        const double* row = m->prob[context->index[0]];
        for (int j = 0; j < n_current; ++j) score[j] = 1.0 * row[first->index[j]] * weights[first->prob[j]];
    }
    // Most spans are a token and, right after it, its anchor: one step, whose
    // single path is read back at once.
    if (chain_token* anchor = window[1]; anchor != nullptr && !anchor->null && anchor->n_tags == 1) {
        double best_score;
        std::int8_t best;
        extend_into(m, score, first->index, n_current, anchor->index[0], weights[anchor->prob[0]], best_score, best);
        choose_tag(anchor, 0);
        choose_tag(first, best);
        return;
    }
    const chain_token* before = first;
    for (int s = 1; s < window_size && window[s] != nullptr; ++s) {
        chain_token* cur = window[s];
        if (cur->null) continue;
        tb.decided[depth++] = cur;
        const double* from = tb.score[side];
        double* next = tb.score[side ^ 1];
        std::int8_t* parent = tb.parent[depth - 1];
        const int n_tags = cur->n_tags;
        for (int t = 0; t < n_tags; ++t)
            extend_into(m, from, before->index, n_current, cur->index[t], weights[cur->prob[t]], next[t], parent[t]);
        n_current = n_tags;
        side ^= 1;
        before = cur;
        if (n_tags < 2) break;
    }
    choose_path(tb, side, n_current, depth);
}

int fail_closing_all() {
    close_all_streams();
    return 1;
}

// Puts lines straight into the buffer of the output stream: the room of a
// piece of it is asked for at a time, so that a line costs a test against
// the piece's end, a copy and the stream's commit. Each line is committed at
// once, so the stream holds every line written (a fatal stop writes them
// out). Where a piece cannot be had (the buffer is nearly full, or the bytes
// are more than a piece), they go through stream_write, so the stream writes
// out at the same places as it would for stream_write of every line.
class line_writer {
public:
    explicit line_writer(stream out) : out_(out) {}
    // Room for n bytes (at most a piece) in the stream's buffer, or null.
    unsigned char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) >= n) return at_;
        release();
        unsigned char* p = n <= piece ? stream_room(out_, piece) : nullptr;
        if (p == nullptr) return nullptr;
        at_ = p;
        end_ = p + piece;
        return at_;
    }
    // The first n bytes put at room() are written.
    void commit(std::size_t n) {
        at_ += n;
        stream_commit(out_, n);
    }
    // Writes n bytes: 0, or 1 after the message of a token line that could
    // not be written (all streams then closed).
    int put(const unsigned char* bytes, std::size_t n) {
        if (unsigned char* p = room(n)) {
            std::memcpy(p, bytes, n);
            commit(n);
            return 0;
        }
        return stream_write(bytes, 2, n / 2, out_) == n / 2 ? 0 : token_line_failed();
    }
    // Writes a decided line: the first prefix_bytes of `line` (through the
    // TAB after its word form), "KCH", a blank, the tag of `units` units at
    // `tag` and CR LF. A name's room (20 bytes) can be read from the tag,
    // and 16 bytes after the prefix from the line (its tags and CR LF lie
    // there, and line_view_room bytes are readable after it).
    // 0, or 1 as put gives it.
    int put_decided(const unsigned char* line, std::size_t prefix_bytes, const unsigned char* tag, unsigned units) {
        // Put together straight in the stream's buffer where the line fits
        // there; else aside, and written. The tag is moved as a whole name's
        // room and the line end put over what follows the tag: room for both
        // is asked.
        const std::size_t tag_bytes = 2 * std::size_t{units};
        const std::size_t bytes = prefix_bytes + 8 + tag_bytes + 4;
        unsigned char text[2 * (token_line_max + 4 + tag_width)];
        unsigned char* at = room(prefix_bytes + 8 + 2 * tag_width + 4);
        unsigned char* p = at != nullptr ? at : text;
        static const unsigned char kch_crlf[] = {'K', 0, 'C', 0, 'H', 0, ' ', 0, '\r', 0, '\n', 0};
#if defined(__SSE2__)
        // The prefix in whole pieces of 16 bytes, without a call: what they
        // put after it is overwritten below, within the room asked.
        for (std::size_t i = 0; i < prefix_bytes; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
#else
        std::memcpy(p, line, prefix_bytes);
#endif
        std::memcpy(p + prefix_bytes, kch_crlf, 8);
        std::memcpy(p + prefix_bytes + 8, tag, 2 * tag_width);
        std::memcpy(p + prefix_bytes + 8 + tag_bytes, kch_crlf + 8, 4);
        if (at == nullptr) return put(text, bytes);
        commit(bytes);
        return 0;
    }
    // Gives the rest of the piece up: before the stream is written otherwise.
    void release() { at_ = end_ = nullptr; }
    stream out() const { return out_; }

private:
    static constexpr std::size_t piece = 4096;  // bytes; more than the longest line
    stream out_;
    unsigned char *at_ = nullptr, *end_ = nullptr;  // the rest of the piece
};

// The decoder's view of a plain line that lies at `bytes` (read in place as
// l, or a copy of it), a name's room readable after any of its tags: the
// reader has found the first tag and the number of tags, so a line with more
// than one is split from the blank after the first one's probability.
void split_line(const unsigned char* bytes, const token_line& l, chain_token& c) {
    c.chosen = -1;
    c.named = false;
    c.n_tags = l.n_tags;
    c.tag[0] = bytes + 2 * std::size_t{l.tags_at};
    c.tag_units[0] = l.first_tag_units;
    c.index[0] = -2;
    c.prob[0] = 0;
    c.null = units_are_null(c.tag[0], c.tag_units[0]);
    if (c.n_tags == 0) return;
    const unsigned char* after = c.tag[0] + 2 * std::size_t{c.tag_units[0]};
    c.prob[0] = line_tags::probability_at(after);
    if (c.n_tags == 1) return;
    line_tags tags(after + 2);
    unsigned tag_units = 0;
    const unsigned char* tag = nullptr;
    for (int n = 1; tags.next(tag, tag_units, c.prob[n]); ++n) {
        c.tag[n] = tag;
        c.tag_units[n] = static_cast<std::uint8_t>(tag_units);
        c.index[n] = -2;
    }
}

// Bytes that must be readable after the end of a line that line_views sees.
inline constexpr std::size_t line_view_room = 48;

// The decoder's views of plain lines. A tagged line has its tags (the bytes
// from its first tag to its CR) split and looked up once: such lines mostly
// carry one of a few hundred fields ("CC/99 NNP", or the single tag of a
// span's anchor), which are kept here as they were found, in a slot chosen
// by their bytes.
class line_views {
public:
    explicit line_views(const tag_index& index) : index_(index) {}

    // c for the plain line at `bytes` (read in place as l, or a copy of it),
    // with line_view_room bytes readable after its end. The tags of a field
    // kept are looked up; a tag that the matrix does not name is left to the
    // decoder, which stops where it meets it.
    void view(const unsigned char* bytes, const token_line& l, chain_token& c) {
#if defined(__SSE2__)
        const unsigned char* field = bytes + 2 * std::size_t{l.tags_at};
        const unsigned field_bytes = 2 * (l.units - 2 - l.tags_at);
        if (l.n_tags == 0 || l.n_tags > most_tags || field_bytes > most_bytes) {
            split_line(bytes, l, c);
            return;
        }
        key k;
        for (int w = 0; w < key_vectors; ++w)
            k.v[w] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field + 16 * w)),
                                   masks[field_bytes].v[w]);
        const __m128i folded = _mm_xor_si128(k.v[0], _mm_add_epi64(k.v[1], k.v[2]));
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded));
        const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
        const std::uint64_t h = (low * 0x9E3779B97F4A7C15u) ^ (high * 0xC2B2AE3D27D4EB4Fu);
        entry& e = slots_[h >> (64 - slot_bits)];
        if (e.bytes == field_bytes && e.holds(k)) {
            c.chosen = -1;
            c.named = true;
            c.n_tags = e.n_tags;
            c.null = e.null;
            for (int j = 0; j < e.n_tags; ++j) {
                c.tag[j] = field + e.at[j];
                c.tag_units[j] = e.units[j];
                c.prob[j] = e.prob[j];
                c.index[j] = e.index[j];
            }
            return;
        }
        split_line(bytes, l, c);
        bool named = true;
        for (int j = 0; j < c.n_tags; ++j) {
            const int found = index_.find_padded(c.tag[j], c.tag_units[j]);
            if (found < 0) {
                named = false;
                continue;
            }
            c.index[j] = static_cast<std::int16_t>(found);
        }
        if (!named) return;
        c.named = true;
        e.keep(k);
        e.bytes = static_cast<std::uint8_t>(field_bytes);
        e.n_tags = static_cast<std::uint8_t>(c.n_tags);
        e.null = c.null;
        for (int j = 0; j < c.n_tags; ++j) {
            e.at[j] = static_cast<std::uint8_t>(c.tag[j] - field);
            e.units[j] = c.tag_units[j];
            e.prob[j] = c.prob[j];
            e.index[j] = c.index[j];
        }
#else
        split_line(bytes, l, c);
#endif
    }

private:
#if defined(__SSE2__)
    // A field kept has at most 40 bytes and 4 tags (nearly every one of a
    // span has), so that a slot fills one cache line.
    static constexpr unsigned most_bytes = 40;
    static constexpr int most_tags = 4;
    static constexpr int key_vectors = 3;  // the key is read in 48 bytes, the last 8 of them always zeros
    static_assert(16 * key_vectors <= line_view_room);
    static constexpr int slot_bits = 10;
    struct key {
        __m128i v[key_vectors];  // the field's bytes, zeros after them
    };
    // Per number of bytes, the bytes of a key that they fill.
    struct mask_table {
        key m[most_bytes + 1];
        mask_table() {
            for (unsigned n = 0; n <= most_bytes; ++n) {
                unsigned char bytes[16 * key_vectors] = {};
                for (unsigned b = 0; b < n; ++b) bytes[b] = 0xFF;
                for (int w = 0; w < key_vectors; ++w)
                    m[n].v[w] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * w));
            }
        }
        const key& operator[](unsigned n) const { return m[n]; }
    };
    static inline const mask_table masks;
    struct alignas(64) entry {
        __m128i text[2];               // the key's first 32 bytes
        std::uint64_t text_tail = 0;   // and the 8 after them, the rest being zeros
        std::uint8_t bytes = 0;  // of the field; 0: a free slot
        std::uint8_t n_tags = 0;
        bool null = false;
        std::uint8_t at[most_tags];  // where each tag begins, in bytes from the field's start
        std::uint8_t units[most_tags];
        std::uint8_t prob[most_tags];
        std::int16_t index[most_tags];
        bool holds(const key& k) const {
            const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(text[0], k.v[0]), _mm_cmpeq_epi8(text[1], k.v[1]));
            return _mm_movemask_epi8(eq) == 0xFFFF && static_cast<std::uint64_t>(_mm_cvtsi128_si64(k.v[2])) == text_tail;
        }
        void keep(const key& k) {
            text[0] = k.v[0];
            text[1] = k.v[1];
            text_tail = static_cast<std::uint64_t>(_mm_cvtsi128_si64(k.v[2]));
        }
    };
    static_assert(sizeof(entry) == 64);
    entry slots_[1 << slot_bits] = {};
#endif
    const tag_index& index_;
};

// A token of the window. Its line, read in place, is copied here, or, when it
// is not plain (or too long to copy), the token is held as a record; the
// decoder sees it through c. A decided line is written from its own units
// up to the user code, then "KCH", a blank and the chosen tag.
struct held_token {
    static constexpr unsigned line_room = 480;  // units; a plain line has at most 473
    chain_token c;
    bool ambiguous = false;  // a second tag slot is filled: a span may begin here
    bool in_record = false;
    unsigned units = 0;      // of the line
    unsigned prefix = 0;     // units of the line before its user code
    token record;
    unsigned char line[2 * line_room + line_view_room] = {};  // with the room line_views reads after it, always set

    // Takes the token just read by the reader into `record` and l, and
    // copies a line read in place, before the stream is read again, where
    // line_views can read after the line's end.
    void keep(const token_line& l, line_views& views) {
        in_record = l.bytes == nullptr || l.units > line_room;
        if (in_record) {
            if (l.bytes != nullptr) token_from_line(&record, l);
            chain_token_of(&record, c);
            ambiguous = record.tags[1][0] != 0;
            return;
        }
        units = l.units;
        prefix = line_prefix_units(l);
        ambiguous = l.n_tags >= 2;
        std::memcpy(line, l.bytes, 2 * std::size_t{units});
        views.view(line, l, c);
    }

    // Writes the token as held.
    int write(line_writer& w) const {
        if (in_record) {
            w.release();
            if (c.chosen < 0) return write_token(&record, w.out());
            token decided = record;
            decide(&decided, static_cast<int>((c.tag[0] - reinterpret_cast<const unsigned char*>(record.tags)) /
                                              sizeof record.tags[0]));
            return write_token(&decided, w.out());
        }
        if (c.chosen < 0) return w.put(line, 2 * std::size_t{units});
        return w.put_decided(line, 2 * std::size_t{prefix}, c.tag[0], c.tag_units[0]);
    }
};

// The window over the input in file order: slot 0 is the next token to
// write, the rest are read ahead; a slot after the last one filled is empty.
// The decoder reads the window only up to the anchor of its span, so the
// window is read ahead only that far. Every pointer is kept twice, so that
// the 50 slots from the ring's head are always one plain array for the decoder.
class token_window {
public:
    chain_token* const* views() const { return view_ + head_; }
    held_token* at(int slot) const { return held_[head_ + slot]; }
    int size() const { return size_; }
    // Takes the token out of slot 0; the others move up a slot.
    held_token* pop_front() {
        held_token* t = held_[head_];
        held_[head_] = held_[head_ + window_size] = nullptr;
        view_[head_] = view_[head_ + window_size] = nullptr;
        head_ = head_ + 1 == window_size ? 0 : head_ + 1;
        --size_;
        return t;
    }
    // Puts t into the first empty slot; the window holds fewer than 50.
    void push_back(held_token* t) {
        int k = head_ + size_;
        if (k >= window_size) k -= window_size;
        held_[k] = held_[k + window_size] = t;
        view_[k] = view_[k + window_size] = &t->c;
        ++size_;
    }

private:
    held_token* held_[2 * window_size] = {};  // held_[k] and held_[k + 50] name the same token
    chain_token* view_[2 * window_size] = {};
    int head_ = 0;
    int size_ = 0;
};

// The tokens of a run, in one block: one per window slot and one more for
// the token read while the window is full; those not in use wait on a stack.
struct chain_records {
    held_token held[window_size + 1];
    held_token* unused[window_size + 1];
    int n_free = 0;
    chain_records() {
        for (held_token& t : held) unused[n_free++] = &t;
    }
    held_token* take() { return unused[--n_free]; }
    void give(held_token* t) { unused[n_free++] = t; }
};

// The last written token not tagged "NULL", as the decoder asks for it: its
// first tag, copied, and that tag's look-up.
struct chain_context {
    static constexpr std::size_t tail = 32;  // bytes of a line's end moved whole
    chain_token c;
    unsigned char text[tail + 2 * tag_width] = {};  // with a name's room after a tag anywhere in a tail
    bool present = false;
    // The units of t's first tag are copied; they lie in [from, to), bytes
    // that can all be read. Mostly in one move of fixed size, with no call:
    // the tail of a line, which holds the only tag of most lines, else a
    // whole name's room.
    void set(const unsigned char* tag, unsigned units, std::int16_t index, const unsigned char* from,
             const unsigned char* to) {
        if (to - from >= static_cast<std::ptrdiff_t>(tail) && to - tag <= static_cast<std::ptrdiff_t>(tail)) {
            std::memcpy(text, to - tail, tail);
            c.tag[0] = text + (tag - (to - tail));
        } else {
            if (to - tag >= 2 * tag_width)
                std::memcpy(text, tag, 2 * tag_width);
            else
                std::memcpy(text, tag, 2 * std::size_t{units});
            c.tag[0] = text;
        }
        c.tag_units[0] = static_cast<std::uint8_t>(units);
        c.index[0] = index;
        present = true;
    }
    // From a line read in place, as it stands.
    void set(const token_line& l) {
        set(first_tag_of(l), l.first_tag_units, -2, l.bytes, l.bytes + 2 * std::size_t{l.units});
    }
    chain_token* get() { return present ? &c : nullptr; }
};

// Whether the decoder ends its span at a token after the first: the first
// one not tagged "NULL" with fewer than two tags.
bool ends_span(const chain_token& c) { return !c.null && c.n_tags < 2; }
bool ends_span(const token_line& l) { return l.n_tags < 2 && !units_are_null(first_tag_of(l), l.first_tag_units); }

// One run of kelchain over a file.
class file_chain {
public:
    file_chain(stream in, stream out, const char* out_name, const transition_matrix* m, chain_records& records,
               chain_tables& tables)
        : m_(m), out_name_(out_name), records_(records), tables_(tables), index_(m), views_(index_), lines_(in),
          writer_(out) {}

    // Every token of the input, decided and written: true, or false once
    // writing failed (reported); any_ tells whether any token was read.
    bool run() {
        while (!input_ended_) {
            // The window is empty here.
            const token_line* run;
            if (const unsigned n = lines_.rest(run)) {
                any_ = true;
                unsigned taken = 0;
                if (!chain_in_place(run, n, taken)) return false;
                lines_.take(taken);
                if (window_.size() > 0 && !run_window()) return false;
                continue;
            }
            // A line that is not in a run: a token that begins no span is
            // written as it was read, else the window is run until it is
            // empty again.
            held_token* t = records_.take();
            token_line line;
            if (!lines_.next(&t->record, &line)) {
                records_.give(t);
                break;
            }
            any_ = true;
            t->keep(line, views_);
            window_.push_back(t);
            if (!run_window()) return false;
        }
        return true;
    }
    bool any() const { return any_; }

private:
    bool failed() {
        err_writing(out_name_);
        return false;
    }

    // The lines of a run, read in place, while the window is empty: the lines
    // between spans are written as they lie, a stretch at a time, and a span
    // that ends within the run is decided there; one that may run past it
    // goes into the window, where `taken` ends.
    bool chain_in_place(const token_line* run, unsigned n, unsigned& taken) {
        const unsigned char* stretch = run[0].bytes;  // lines from here on are written as they stand
        unsigned between = 0;                         // lines from here on lie between spans: none has two tags
        unsigned i = 0;
        auto write_stretch = [&](const unsigned char* to) {
            return to == stretch || writer_.put(stretch, static_cast<std::size_t>(to - stretch)) == 0;
        };
        // The last line before `to` and from `between` on that is not tagged
        // "NULL" becomes the context, looked for only where it is asked.
        auto set_context = [&](unsigned to) {
            for (unsigned k = to; k > between; --k) {
                const token_line& l = run[k - 1];
                if (!units_are_null(first_tag_of(l), l.first_tag_units)) {
                    context_.set(l);
                    return;
                }
            }
        };
        while (i < n) {
            const token_line& l = run[i];
            if (l.n_tags < 2) {
                ++i;
                continue;
            }
            if (!write_stretch(l.bytes)) return failed();
            set_context(i);
            // The span ends at its anchor or at the window's end.
            unsigned end = i + 1;
            bool whole = false;
            for (; end < n && end - i < window_size; ++end) {
                if (ends_span(run[end])) {
                    whole = true;
                    ++end;
                    break;
                }
            }
            if (end - i == window_size) whole = true;
            // In place, the buffer must hold what line_views reads after
            // the span's last line.
            if (!whole || run[end - 1].after < line_view_room) {
                for (unsigned k = i; k < end; ++k) {
                    held_token* t = records_.take();
                    t->keep(run[k], views_);
                    window_.push_back(t);
                }
                taken = end;
                return true;
            }
            if (!decide_in_place(run + i, end - i)) return false;
            i = between = end;
            stretch = i < n ? run[i].bytes : nullptr;
        }
        const token_line& final = run[n - 1];
        if (stretch != nullptr && !write_stretch(final.bytes + 2 * std::size_t{final.units})) return failed();
        // The lines are read no more: the context is copied.
        set_context(n);
        taken = n;
        return true;
    }

    // Decides the span of the `count` lines at `span`, which lie in place,
    // and writes them.
    bool decide_in_place(const token_line* span, unsigned count) {
        // The decoder reads no slot after the anchor, nor after the first empty one.
        chain_token* views[window_size];
        for (unsigned s = 0; s < count; ++s) {
            views_.view(span[s].bytes, span[s], tables_.held[s]);
            views[s] = &tables_.held[s];
        }
        if (count < window_size) views[count] = nullptr;
        decode(views);
        int last = -1;
        for (unsigned s = 0; s < count; ++s) {
            const token_line& l = span[s];
            const chain_token& c = *views[s];
            const int r = c.chosen < 0 ? writer_.put(l.bytes, 2 * std::size_t{l.units})
                                       : writer_.put_decided(l.bytes, 2 * std::size_t{line_prefix_units(l)}, c.tag[0],
                                                             c.tag_units[0]);
            if (r != 0) return failed();
            if (!c.null) last = static_cast<int>(s);
        }
        if (last >= 0) {
            const token_line& l = span[last];
            const chain_token& c = *views[last];
            context_.set(c.tag[0], c.tag_units[0], c.index[0], l.bytes, l.bytes + 2 * std::size_t{l.units});
        }
        return true;
    }

    // Decides the span that begins in window slot 0: where every tag of each
    // token that the decoder decides and of the context is named in the
    // matrix (looked up here where it was not yet) and none of those tokens
    // is untagged, without the decoder's look-ups and stops.
    void decode(chain_token* const* window) {
        auto named = [&](chain_token* t) {
            if (t->named) return true;
            if (t->n_tags == 0) return false;
            for (int j = 0; j < t->n_tags; ++j) {
                if (t->index[j] >= 0) continue;
                const int found = index_.find_padded(t->tag[j], t->tag_units[j]);
                if (found < 0) return false;
                t->index[j] = static_cast<std::int16_t>(found);
            }
            t->named = true;
            return true;
        };
        bool safe = named(window[0]);
        // The context's first tag alone is asked for.
        chain_token* c = context_.get();
        if (safe && c != nullptr && c->index[0] < 0) {
            const int found = index_.find_padded(c->tag[0], c->tag_units[0]);
            safe = found >= 0;
            if (safe) c->index[0] = static_cast<std::int16_t>(found);
        }
        for (int s = 1; safe && s < window_size && window[s] != nullptr; ++s) {
            if (window[s]->null) continue;
            safe = named(window[s]);
            if (window[s]->n_tags < 2) break;
        }
        if (safe)
            decide_named(context_.get(), window, m_, tables_);
        else
            decide_span(context_.get(), window, m_, tables_, &index_);
    }

    // Reads the next token into the window; false once the data has ended
    // (the reader is not asked again) or the window is full.
    bool read_ahead() {
        if (input_ended_ || window_.size() == window_size) return false;
        held_token* t = records_.take();
        token_line line;
        if (lines_.next(&t->record, &line)) {
            t->keep(line, views_);
            window_.push_back(t);
            return true;
        }
        records_.give(t);
        input_ended_ = true;
        return false;
    }

    // Writes the tokens of the window, deciding each span that begins in slot
    // 0, until the window is empty.
    bool run_window() {
        while (window_.size() > 0) {
            held_token* t = window_.at(0);
            // The decoder decides the span that begins here, this token
            // included, once the window holds the span's end.
            if (t->ambiguous && t->c.chosen < 0) {
                for (int slot = 1;; ++slot) {
                    if (slot == window_.size() && !read_ahead()) break;
                    if (ends_span(window_.at(slot)->c)) break;
                }
                decode(window_.views());
            }
            window_.pop_front();
            if (t->write(writer_) != 0) return failed();
            // A record or a copied line has a name's room after any tag.
            if (!t->c.null)
                context_.set(t->c.tag[0], t->c.tag_units[0], t->c.index[0], t->c.tag[0], t->c.tag[0] + 2 * tag_width);
            records_.give(t);
        }
        return true;
    }

    const transition_matrix* m_;
    const char* out_name_;
    chain_records& records_;
    chain_tables& tables_;
    const tag_index index_;
    line_views views_;
    // Runs of 256 lines: a span is decided in place when it ends within the
    // run, and the lines between spans are written a stretch at a time.
    token_line_reader<256> lines_;
    line_writer writer_;
    token_window window_;
    chain_context context_;
    bool input_ended_ = false;
    bool any_ = false;
};

// The window's tokens, the decoder's tables and a run over a file with its
// caches, some hundreds of kilobytes, in one block: it is marked for huge
// pages, so that it faults in at once rather than page by page.
struct chain_parts {
    chain_records records;
    chain_tables tables;
    file_chain chain;
    chain_parts(stream in, stream out, const char* out_name, const transition_matrix* m)
        : chain(in, out, out_name, m, records, tables) {}
    struct release {
        void operator()(chain_parts* p) const {
            p->~chain_parts();
            free_block(p);
        }
    };
};

}  // namespace

int chain_file(const char* in_name, const char* out_name, const transition_matrix* m) {
    stream in = open_unicode_input(in_name);
    if (!in) return 1;
    stream out = create_unicode_output(out_name);
    if (!out) return 1;

    void* block = allocate_block(sizeof(chain_parts));
    if (block == nullptr) {
        err_memory();
        fatal_stop();
    }
    const std::unique_ptr<chain_parts, chain_parts::release> parts(new (block) chain_parts(in, out, out_name, m));
    file_chain* const chain = &parts->chain;
    if (!chain->run()) return fail_closing_all();
    if (!chain->any()) {
        err_printf("Unable to read any tokens from file %s !", in_name);
        return fail_closing_all();
    }

    if (close_input(in, in_name) != 0) return 1;
    return finish_output(out, out_name);
}
