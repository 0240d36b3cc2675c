// markov/chain.cpp: the Markov span decoder.
//
// The decoder keeps its paths in fixed tables. A step first scores every
// extension (current path x tag of the new token) as a small candidate record
// and writes out the choices only of the candidates that survive pruning, so
// the work per step stays at a few hundred multiplications. Each token's tags
// are looked up in the matrix once per call; the first failing look-up comes
// at the same point as it would without the memo.
#include "markov/chain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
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

void apply_path(const path* p, token* const window[window_size]) {
    static const unit kch[user_code_width] = {'K', 'C', 'H', 0};
    int slot = 0;
    for (int taken = 0; taken < window_size && p->choice[taken] != -1; ++taken) {
        // Tokens tagged "NULL" after the first take no choice and stay as they are.
        while (slot < window_size && window[slot] != nullptr && slot > 0 && token_is_null(window[slot])) ++slot;
        if (slot >= window_size || window[slot] == nullptr) return;
        int c = p->choice[taken];
        if (c < 0 || c >= tag_slots) return;
        token* t = window[slot];
        unit chosen[tag_width];
        std::memcpy(chosen, t->tags[c], sizeof chosen);
        clear_token_tags(t);
        std::memcpy(t->tags[0], chosen, sizeof chosen);
        std::memcpy(t->user_code, kch, sizeof kch);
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

double weight(const token* t, int j) { return t->probs[j] == 0 ? 0.001 : t->probs[j] / 100.0; }

// One extension of a current path, scored but not yet written out.
struct candidate {
    double score;
    int parent;  // index into the current paths
    int tag;     // tag slot of the new token
};

// Matrix indices of the tags of the window's tokens, each looked up once.
struct lookups {
    const transition_matrix* m;
    const tag_index* index;
    std::int16_t memo[window_size][tag_slots];

    void forget(int slot) { std::memset(memo[slot], 0xFF, sizeof memo[slot]); }  // -1: not looked up
    int of(const token* t, int slot, int j) {
        int r = memo[slot][j];
        if (r >= 0) return r;
        r = index != nullptr ? index->find(t->tags[j]) : find_tag_index(t->tags[j], m);
        if (r < 0) invalid_tag_stop(t->tags[j]);
        memo[slot][j] = static_cast<std::int16_t>(r);
        return r;
    }
};

path table_a[path_table_size], table_b[path_table_size];
candidate candidates[path_table_size];
lookups look;

}  // namespace

void markovchain(const token* context, token* const window[window_size], const transition_matrix* m,
                 const tag_index* index) {
    if (window[0] == nullptr) return;
    look.m = m;
    look.index = index;

    path* current = table_a;
    path* next = table_b;
    int n_current = 0;
    int depth = 1;  // choices made per current path

    // The first token: one path per tag; with a context token the transition
    // into each tag and the tag's weight count, without one neither does.
    int cur_slot = 0;
    const token* cur = window[0];
    look.forget(0);
    int context_index = -1;
    for (int j = 0, n = tag_count(cur); j < n; ++j) {
        path& p = current[n_current++];
        p.score = 1.0;
        p.choice[0] = j;
        p.choice[1] = -1;
        if (context != nullptr) {
            if (context_index < 0) {
                context_index = index != nullptr ? index->find(context->tags[0]) : find_tag_index(context->tags[0], m);
                if (context_index < 0) invalid_tag_stop(context->tags[0]);
            }
            int b = look.of(cur, 0, j);
            p.score = p.score * m->prob[context_index][b];
            p.score = p.score * weight(cur, j);
        }
    }

    // Extension, token by token, up to the anchor or the end of the window.
    bool final_are_candidates = false;
    int n_candidates = 0;
    for (;;) {
        const int prev_slot = cur_slot;
        const token* prev = cur;
        int s = prev_slot + 1;
        while (s < window_size && window[s] != nullptr && token_is_null(window[s])) ++s;
        if (s >= window_size || window[s] == nullptr) break;  // the current paths are final

        cur_slot = s;
        cur = window[s];
        look.forget(s);
        const int n_tags = tag_count(cur);
        n_candidates = 0;
        for (int i = 0; i < n_current; ++i) {
            const int a_choice = current[i].choice[depth - 1];
            for (int t = 0; t < n_tags; ++t) {
                if (n_candidates == path_table_size) path_limit_stop();
                int a = look.of(prev, prev_slot, a_choice);
                int b = look.of(cur, cur_slot, t);
                double score = current[i].score * m->prob[a][b];
                score = score * weight(cur, t);
                candidates[n_candidates++] = {score, i, t};
            }
        }

        if (n_tags < 2) {  // the anchor: the new paths are final
            final_are_candidates = true;
            break;
        }

        // Prune to the best path per tag (the earliest of equal scores) when
        // there are more paths than tags; the kept ones in tag order.
        int n_next = 0;
        auto keep = [&](const candidate& c) {
            path& p = next[n_next++];
            p.score = c.score;
            std::memcpy(p.choice, current[c.parent].choice, sizeof(std::int32_t) * depth);
            p.choice[depth] = c.tag;
            if (depth + 1 < window_size) p.choice[depth + 1] = -1;
        };
        if (n_candidates > n_tags) {
            // Candidates come in the order (path, tag), so those of tag t are
            // t, t + n_tags, t + 2 n_tags, ... in table order.
            for (int t = 0; t < n_tags; ++t) {
                int best = t;
                for (int k = t + n_tags; k < n_candidates; k += n_tags)
                    if (candidates[k].score > candidates[best].score) best = k;
                keep(candidates[best]);
            }
        } else {
            for (int k = 0; k < n_candidates; ++k) keep(candidates[k]);
        }
        std::swap(current, next);
        n_current = n_next;
        ++depth;
    }

    // Choice: the first of the final paths unless a later one scores strictly higher.
    if (final_are_candidates ? n_candidates == 0 : n_current == 0) null_path_stop();
    path* best = new_path();
    if (final_are_candidates) {
        int b = 0;
        for (int k = 1; k < n_candidates; ++k)
            if (candidates[k].score > candidates[b].score) b = k;
        best->score = candidates[b].score;
        std::memcpy(best->choice, current[candidates[b].parent].choice, sizeof(std::int32_t) * depth);
        best->choice[depth] = candidates[b].tag;
    } else {
        int b = 0;
        for (int k = 1; k < n_current; ++k)
            if (current[k].score > current[b].score) b = k;
        best->score = current[b].score;
        std::memcpy(best->choice, current[b].choice, sizeof(std::int32_t) * depth);
    }
    apply_path(best, window);
    std::free(best);
}
