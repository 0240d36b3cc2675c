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
#include <utility>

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

[[noreturn]] void invalid_tag_stop(const unit* tag) {
    std::printf("Invalid tag encountered. Kelchain aborts.\n");
    std::printf("The invalid tag begins [%c%c%c%c%c%c] .\n", narrow_unit(tag[0]), narrow_unit(tag[1]),
                narrow_unit(tag[2]), narrow_unit(tag[3]), narrow_unit(tag[4]), narrow_unit(tag[5]));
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

double weight(const token* t, int j) { return weights[t->probs[j]]; }

// One call of the decoder. After each step the current paths are n_current,
// path k having chosen tag k of the token decided last (decided[depth - 1]).
struct span {
    token* const* window;
    const transition_matrix* m;
    const tag_index* index;
    chain_tables& tb;
    int slot = 0;       // window slot of the token decided last
    int depth = 0;      // tokens decided so far
    int n_current = 0;  // current paths
    int side = 0;       // tb.score[side] holds the current paths' scores

    int find(const unit* tag) const { return index != nullptr ? index->find(tag) : find_tag_index(tag, m); }

    int checked(const unit* tag) const {
        int r = find(tag);
        if (r < 0) invalid_tag_stop(tag);
        return r;
    }

    // Matrix index of tag j of decided token d, looked up on first use.
    int index_of(int d, int j) {
        std::int16_t& r = tb.index[d][j];
        if (r < 0) r = static_cast<std::int16_t>(checked(tb.decided[d]->tags[j]));
        return r;
    }

    int take(token* t) {
        tb.decided[depth] = t;
        std::memset(tb.index[depth], 0xFF, sizeof tb.index[depth]);
        return depth++;
    }

    // The first token: one path per tag. With a context token the transition
    // into each tag and the tag's weight count (the context's tag looked up
    // first), without one neither does.
    void first_step(const token* context) {
        token* first = window[0];
        take(first);
        n_current = tag_count(first);
        double* score = tb.score[side];
        int from = -1;
        for (int j = 0; j < n_current; ++j) {
            score[j] = 1.0;
            if (context == nullptr) continue;
            if (from < 0) from = checked(context->tags[0]);
            score[j] = score[j] * m->prob[from][index_of(0, j)];
            score[j] = score[j] * weight(first, j);
        }
    }

    // Extends the paths by the next token not tagged "NULL": per tag of it the
    // best extension, the earliest of equal scores. false when the span has
    // ended: no such token within the window (the current paths are final), or
    // the new token is the anchor (its paths are final).
    bool extend() {
        int s = slot + 1;
        while (s < window_size && window[s] != nullptr && token_is_null(window[s])) ++s;
        if (s >= window_size || window[s] == nullptr) return false;
        slot = s;
        token* cur = window[s];
        const int d = take(cur);
        const int n_tags = tag_count(cur);
        // With at most 25 tags a token and one path per tag this cannot happen.
        if (n_current * n_tags > path_table_size) path_limit_stop();

        int from[tag_slots], to[tag_slots];
        for (int i = 0; i < n_current && n_tags > 0; ++i) {
            from[i] = index_of(d - 1, i);
            if (i == 0)
                for (int t = 0; t < n_tags; ++t) to[t] = index_of(d, t);
        }
        const double* score = tb.score[side];
        double* next = tb.score[side ^ 1];
        std::int8_t* parent = tb.parent[d];
        for (int t = 0; t < n_tags && n_current > 0; ++t) {
            const double w = weight(cur, t);
            int best = 0;
            double best_score = 0.0;
            for (int i = 0; i < n_current; ++i) {
                double x = score[i] * m->prob[from[i]][to[t]];
                x = x * w;
                if (i == 0 || x > best_score) {
                    best = i;
                    best_score = x;
                }
            }
            next[t] = best_score;
            parent[t] = static_cast<std::int8_t>(best);
        }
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
        const double* score = tb.score[side];
        int k = 0;
        for (int i = 1; i < n_current; ++i)
            if (score[i] > score[k]) k = i;
        for (int d = depth - 1; d >= 0; --d) {
            decide(tb.decided[d], k);
            if (d > 0) k = tb.parent[d][k];
        }
    }
};

}  // namespace

void markovchain(const token* context, token* const window[window_size], const transition_matrix* m,
                 chain_tables& tables, const tag_index* index) {
    if (window[0] == nullptr) return;
    span s{window, m, index, tables};
    s.first_step(context);
    while (s.extend()) {
    }
    s.choose();
}

namespace {

int fail_closing_all() {
    close_all_streams();
    return 1;
}

// The window over the input in file order: slot 0 is the next token to
// write, the rest are read ahead; a slot after the last one filled is empty.
// The decoder reads the window only up to the anchor of its span, so the
// window is read ahead only that far, and the few records in use stay in the
// cache. Every pointer is kept twice, so that the 50 slots from the ring's
// head are always one plain array for the decoder.
class token_window {
public:
    token* const* slots() const { return view_ + head_; }
    token* at(int slot) const { return view_[head_ + slot]; }
    int size() const { return size_; }
    // Takes the token out of slot 0; the others move up a slot.
    token* pop_front() {
        token* t = view_[head_];
        view_[head_] = view_[head_ + window_size] = nullptr;
        head_ = head_ + 1 == window_size ? 0 : head_ + 1;
        --size_;
        return t;
    }
    // Puts t into the first empty slot; the window holds fewer than 50.
    void push_back(token* t) {
        int k = head_ + size_;
        if (k >= window_size) k -= window_size;
        view_[k] = view_[k + window_size] = t;
        ++size_;
    }

private:
    token* view_[2 * window_size] = {};  // view_[k] and view_[k + 50] name the same record
    int head_ = 0;
    int size_ = 0;
};

// The records of a run, in one block: one per window slot and one for the
// context token; those not in use wait on a stack.
struct chain_records {
    token record[window_size + 1];
    token* unused[window_size + 1];
    int n_free = 0;
    chain_records() {
        for (token& t : record) unused[n_free++] = &t;
    }
    token* take() { return unused[--n_free]; }
    void give(token* t) { unused[n_free++] = t; }
};

// Whether the decoder ends its span at t, a token after the first: the first
// one not tagged "NULL" with fewer than two tags.
bool ends_span(const token* t) { return !token_is_null(t) && tag_count(t) < 2; }

}  // namespace

int chain_file(const char* in_name, const char* out_name, const transition_matrix* m) {
    stream in = open_unicode_input(in_name);
    if (!in) return 1;
    stream out = create_unicode_output(out_name);
    if (!out) return 1;

    const std::unique_ptr<chain_records> records(new (std::nothrow) chain_records);
    if (records == nullptr) {
        err_memory();
        fatal_stop();
    }
    token_window window;
    // Reads the next token into the window; false once the data has ended
    // (read_token is not asked again) or the window is full.
    bool input_ended = false;
    auto read_ahead = [&]() {
        if (input_ended || window.size() == window_size) return false;
        token* t = records->take();
        if (read_token(t, in)) {
            window.push_back(t);
            return true;
        }
        records->give(t);
        input_ended = true;
        return false;
    };
    if (!read_ahead()) {
        err_printf("Unable to read any tokens from file %s !", in_name);
        return fail_closing_all();
    }

    const tag_index index(m);
    chain_tables tables;
    token* context = nullptr;  // the last written token not tagged "NULL"
    while (window.size() > 0) {
        token* t = window.at(0);
        // The decoder decides the span that begins here, this token included,
        // once the window holds the span's end.
        if (t->tags[1][0] != 0) {
            for (int slot = 1;; ++slot) {
                if (slot == window.size() && !read_ahead()) break;
                if (ends_span(window.at(slot))) break;
            }
            markovchain(context, window.slots(), m, tables, &index);
        }
        if (write_token(t, out) != 0) {
            err_writing(out_name);
            return fail_closing_all();
        }
        window.pop_front();
        if (!token_is_null(t)) {
            if (context != nullptr) records->give(context);
            context = t;
        } else {
            records->give(t);
        }
        if (window.size() == 0) read_ahead();
    }

    if (close_input(in, in_name) != 0) return 1;
    return finish_output(out, out_name);
}
