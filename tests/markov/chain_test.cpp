// The Markov span decoder on windows built in memory.
#include "markov/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

using mk::desc;
using mk::make_matrix;
using mk::tok;

namespace {

// The window of the decoder over a list of owned tokens; slots after them empty.
struct window_of {
    std::vector<token_ptr> owned;
    // Zero-initialised, so every slot past the owned tokens is a null pointer; the second case of
    // SpanEndsAtTheWindowEndOrTheEndOfTheData uses such a slot as the end of the data.
    token* slots[window_size] = {};
    explicit window_of(std::vector<token_ptr> tokens) : owned(std::move(tokens)) {
        // Only the first window_size tokens get a slot; later ones stay owned, so result() still
        // shows them, but the decoder is never given them.
        for (std::size_t i = 0; i < owned.size() && i < window_size; ++i) slots[i] = owned[i].get();
    }
    std::vector<std::string> result() const {
        std::vector<std::string> r;
        // Every owned token in order, so tokens the decoder leaves alone (outside the span, tagged
        // NULL, or past the window) show with their own user code and full tag list.
        for (const auto& t : owned) r.push_back(desc(t.get()));
        return r;
    }
};

// One call of the decoder. The tables are shared by every call, as a caller
// that decides a whole file reuses them.
void decide(const token* context, token* const window[window_size], const transition_matrix* m,
            const tag_index* index = nullptr) {
    // Static, so whatever one call leaves in the tables is there for the next, across all tests;
    // the random rounds below call it hundreds of times with and without an index, so left-over
    // state that changed a result would fail there.
    static chain_tables tables;
    markovchain(context, window, m, tables, index);
}

// Every cell among the names set to p.
void fill(transition_matrix* m, double p) {
    // Only the n by n block of named slots is set; cells of rows or columns beyond it keep the
    // zero make_matrix gave them.
    int n = matrix_name_count(m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m->prob[i][j] = p;
}

std::vector<token_ptr> tokens(std::initializer_list<std::string> tag_lists) {
    std::vector<token_ptr> v;
    // Each token gets the word "w" and tok's default user code KA1, so a token the decoder does
    // not decide still shows as "KA1 ...".
    for (const auto& tags : tag_lists) v.push_back(tok("w", tags));
    return v;
}

}  // namespace

// No path can beat another: every transition is 0.5, the two-tag weights are all 0.5 and the bare
// ones all 0.001, so each choice changes every path's score by the same factor and the first tag
// wins, with and without a context.
TEST(Markovchain, EqualScoresKeepTheFirstTagOfEveryToken) {
    auto m = make_matrix({"X", "Y", "Z", "C"});
    fill(m.get(), 0.5);
    auto context = tok("c", "C");
    for (const token* ctx : {static_cast<const token*>(nullptr), static_cast<const token*>(context.get())}) {
        // The fourth token has one tag and ends the span; the fifth lies after it and keeps KA1
        // and both its tags.
        window_of w(tokens({"X/50 Y/50", "Y/50 X/50", "X Y", "Z", "X Y"}));
        decide(ctx, w.slots, m.get());
        EXPECT_EQ(w.result(), (std::vector<std::string>{"KCH X", "KCH Y", "KCH X", "KCH Z", "KA1 X Y"}));
    }
}

TEST(Markovchain, AStrictlyBetterLaterPathWins) {
    auto m = make_matrix({"X", "Y", "Z"});
    fill(m.get(), 0.5);
    // Worked: without a context the first token's weight does not count, so X then Z scores 0.5 *
    // 0.4 = 0.2 and Y then Z scores 0.6 * 0.4 = 0.24, and Y wins.
    mk::set(m.get(), "Y", "Z", 0.6);
    window_of w(tokens({"X Y", "Z/40"}));
    decide(nullptr, w.slots, m.get());
    EXPECT_EQ(w.result(), (std::vector<std::string>{"KCH Y", "KCH Z"}));
}

TEST(Markovchain, FirstTokenWeightsCountOnlyWithAContext) {
    auto m = make_matrix({"X", "Y", "Z", "C"});
    fill(m.get(), 0.5);
    auto context = tok("c", "C");
    {
        // No context: X and Y both score 0.5 * 0.001 for the step to the bare Z, a tie, so the 10
        // and 90 percent are ignored and X, the first tag, stays.
        window_of w(tokens({"X/10 Y/90", "Z"}));
        decide(nullptr, w.slots, m.get());
        EXPECT_EQ(w.result()[0], "KCH X");
    }
    {
        window_of w(tokens({"X/10 Y/90", "Z"}));
        // With the context C, X scores 0.5 * 0.1 = 0.05 and Y scores 0.5 * 0.9 = 0.45 before the
        // same step to Z, so Y wins.
        decide(context.get(), w.slots, m.get());
        EXPECT_EQ(w.result()[0], "KCH Y");
    }
    {
        // The transition from the context's first tag counts too.
        mk::set(m.get(), "C", "X", 0.5);
        // Now X scores 0.5 * 0.1 = 0.05 against Y's 0.05 * 0.9 = 0.045, so X wins again.
        mk::set(m.get(), "C", "Y", 0.05);
        window_of w(tokens({"X/10 Y/90", "Z"}));
        decide(context.get(), w.slots, m.get());
        EXPECT_EQ(w.result()[0], "KCH X");
    }
}

// Worked: with every other cell 1, path X scores 1 * 0.001 and path Y scores c_to_y * 0.01 before
// the same step to Z, so Y wins only when c_to_y is above 0.1: 0.09 gives 0.0009 and X, 0.11 gives
// 0.0011 and Y.
TEST(Markovchain, NoProbabilityWeighsOneThousandth) {
    // X has no probability (0.001), Y has 1 percent (0.01); C -> X is 1.
    struct {
        double c_to_y;
        const char* expected;
    } cases[] = {{0.09, "KCH X"}, {0.11, "KCH Y"}};
    for (const auto& c : cases) {
        auto m = make_matrix({"X", "Y", "Z", "C"});
        fill(m.get(), 1.0);
        mk::set(m.get(), "C", "Y", c.c_to_y);
        auto context = tok("c", "C");
        window_of w(tokens({"X Y/1", "Z"}));
        decide(context.get(), w.slots, m.get());
        EXPECT_EQ(w.result()[0], c.expected) << c.c_to_y;
    }
}

TEST(Markovchain, NullTokenInsideTheSpanIsSteppedOver) {
    auto m = make_matrix({"X", "Y", "P", "Q", "Z"});
    fill(m.get(), 0.1);
    mk::set(m.get(), "Y", "Q", 0.9);
    std::vector<token_ptr> v = tokens({"X/50 Y/50"});
    // A markup token with user code *VE whose first tag is NULL; it sits inside the span and must
    // come out unchanged, neither ending the span nor taking a choice.
    v.push_back(tok("<b>", "NULL FOO", "*VE"));
    for (auto& t : tokens({"P/50 Q/50", "Z"})) v.push_back(std::move(t));
    window_of w(std::move(v));
    // Worked: the step from the first token goes straight to the token after the markup, so Y then
    // Q scores 0.9 * 0.5 against 0.1 * 0.5 for the other pairs, and every path then multiplies the
    // same 0.1 * 0.001 for Z.
    decide(nullptr, w.slots, m.get());
    EXPECT_EQ(w.result(), (std::vector<std::string>{"KCH Y", "*VE NULL FOO", "KCH Q", "KCH Z"}));
}

TEST(Markovchain, SpanEndsAtTheWindowEndOrTheEndOfTheData) {
    auto m = make_matrix({"X", "Y"});
    fill(m.get(), 0.1);
    mk::set(m.get(), "X", "Y", 0.9);
    mk::set(m.get(), "Y", "X", 0.9);
    {
        std::vector<token_ptr> v;
        // Every token has two tags, so nothing ends the span before the window does.
        for (int i = 0; i < window_size; ++i) v.push_back(tok("w", "Y/50 X/50"));
        window_of w(std::move(v));
        decide(nullptr, w.slots, m.get());
        auto r = w.result();
        // The two alternating paths tie; the kept paths stand in the order of
        // the last token's tags, so the one ending in its first tag (Y) wins.
        for (int i = 0; i < window_size; ++i) EXPECT_EQ(r[i], i % 2 == 1 ? "KCH Y" : "KCH X") << i;
    }
    {
        // The third token has two tags and the slots after it are null, so the span ends at the
        // end of the data. Worked: Y, X, Y scores 0.9 * 0.6 * 0.9 * 0.5 = 0.243 and X, Y, X scores
        // 0.9 * 0.4 * 0.9 * 0.5 = 0.162.
        window_of w(tokens({"X/50 Y/50", "X/60 Y/40", "X/50 Y/50"}));
        decide(nullptr, w.slots, m.get());
        EXPECT_EQ(w.result(), (std::vector<std::string>{"KCH Y", "KCH X", "KCH Y"}));
    }
}

TEST(Markovchain, EmptyFirstSlotChangesNothing) {
    auto m = make_matrix({"X"});
    // The first slot is null; the token in slot 1 must stay as it was, KA1 with both tags.
    token* slots[window_size] = {};
    auto later = tok("w", "X X");
    slots[1] = later.get();
    decide(nullptr, slots, m.get());
    EXPECT_EQ(desc(later.get()), "KA1 X X");
}

TEST(Markovchain, UntaggedContextIsTheFirstEmptyName) {
    auto m = make_matrix({"X", "Y", "Z"});
    fill(m.get(), 0.5);
    // Row 3 lies beyond the named block fill set, so its other cells stay 0: a path starting at X
    // scores 0, one starting at Y scores 0.9 * 0.5, and Y wins.
    m->prob[3][1] = 0.9;  // slot 3 is the first empty name
    // An empty tag list; its first tag looks up as the empty name, which find_tag_index gives as
    // the first empty slot, here 3.
    auto context = tok("c", "");
    window_of w(tokens({"X/50 Y/50", "Z"}));
    decide(context.get(), w.slots, m.get());
    EXPECT_EQ(w.result()[0], "KCH Y");
}

TEST(ApplyPath, ChoicesGoToTheTokensNotTaggedNull) {
    window_of w(tokens({"A B", "NULL C", "D E F", "G"}));
    path* p = new_path();
    EXPECT_EQ(p->score, 1.0);
    // choice[0] goes to the first token, choice[1] to the next token not tagged NULL, the third;
    // the fourth gets no choice and keeps KA1 with its tag.
    p->choice[0] = 1;
    p->choice[1] = 2;
    apply_path(p, w.slots);
    EXPECT_EQ(w.result(), (std::vector<std::string>{"KCH B", "KA1 NULL C", "KCH F", "KA1 G"}));
    std::free(p);
}

// ---- against an exhaustive search ----

namespace {

// The token's percentage as a fraction, or 0.001 where none was given: "Z/40" weighs 0.4, a bare
// "Z" 0.001.
double weight_of(const token* t, int j) { return t->probs[j] == 0 ? 0.001 : t->probs[j] / 100.0; }

int tags_of(const token* t) {
    int n = 0;
    while (n < tag_slots && t->tags[n][0]) ++n;
    return n;
}

// Tries every path over the span and keeps the first of the best scores;
// gives the decided tag lists as desc() would show them.
std::vector<std::string> exhaustive(const token* context, std::vector<token_ptr>& toks, const transition_matrix* m) {
    // Example: "X/50 Y/50", a NULL token, "P Q", "Z" gives span {0, 2, 3}; the first token is
    // always taken, later NULL tokens are stepped over, and a later one-tag token is taken and
    // ends the span.
    std::vector<int> span;  // positions of the span tokens not tagged NULL
    for (std::size_t i = 0; i < toks.size() && i < window_size; ++i) {
        if (i > 0 && token_is_null(toks[i].get())) continue;
        span.push_back(static_cast<int>(i));
        if (i > 0 && tags_of(toks[i].get()) < 2) break;
    }
    // The linear scan, not a tag_index, so the reference does not depend on the index being
    // checked.
    auto idx = [&](const token* t, int j) { return find_tag_index(t->tags[j], m); };
    std::vector<int> choice(span.size(), 0), best;
    // best starts empty so the first path is taken whatever its score; later paths replace it only
    // when strictly better, which keeps the earliest of equal scores.
    double best_score = -1;
    for (;;) {
        double s = 1.0;
        const token* first = toks[span[0]].get();
        if (context) {
            s = s * m->prob[idx(context, 0)][idx(first, choice[0])];
            s = s * weight_of(first, choice[0]);
        }
        for (std::size_t k = 1; k < span.size(); ++k) {
            const token* a = toks[span[k - 1]].get();
            const token* b = toks[span[k]].get();
            s = s * m->prob[idx(a, choice[k - 1])][idx(b, choice[k])];
            s = s * weight_of(b, choice[k]);
        }
        if (best.empty() || s > best_score) {
            best_score = s;
            best = choice;
        }
        // Counts through every choice like an odometer, the last span position fastest: tag counts
        // 2 and 2 give (0,0), (0,1), (1,0), (1,1), and when position 0 wraps every path has been
        // scored.
        std::size_t k = span.size();
        while (k > 0) {
            --k;
            if (++choice[k] < tags_of(toks[span[k]].get())) break;
            choice[k] = 0;
            if (k == 0) goto done;
        }
        if (span.empty()) break;
    }
done:
    std::vector<std::string> r;
    // Tokens outside the span keep their own description; only span positions are rewritten below,
    // and the tokens themselves are not changed.
    for (std::size_t i = 0; i < toks.size(); ++i) r.push_back(desc(toks[i].get()));
    for (std::size_t k = 0; k < span.size(); ++k) {
        const token* t = toks[span[k]].get();
        std::string tag;
        for (int u = 0; u < tag_width && t->tags[best[k]][u]; ++u) tag += static_cast<char>(t->tags[best[k]][u]);
        r[span[k]] = std::string("KCH ").append(tag);
    }
    return r;
}

}  // namespace

// Random values make ties rare, so this checks the best score only; ties are checked against
// stepwise() below.
TEST(Markovchain, AgreesWithExhaustiveSearchWithAndWithoutIndex) {
    std::mt19937 rng(11);
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F"};
    auto m = make_matrix(names);
    const tag_index index(m.get());
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) m->prob[i][j] = (rng() % 1000000 + 1) / 1e6;
        auto random_token = [&](int n_tags) {
            std::string tags;
            for (int k = 0; k < n_tags; ++k) {
                if (k) tags += ' ';
                tags += names[rng() % names.size()];
                if (rng() % 4) tags.append("/").append(std::to_string(rng() % 100));
            }
            return tok("w", tags);
        };
        std::vector<token_ptr> a, b, c;
        int length = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < length; ++i) {
            if (i > 0 && rng() % 5 == 0) a.push_back(tok("<m>", "NULL X", "*VE"));
            // The first token has 2 to 5 tags so there is a choice from the start; later ones 1 to
            // 4, so a one-tag token can end the span early.
            a.push_back(random_token(i == 0 ? 2 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 4)));
        }
        for (const auto& t : a) {
            // Three copies of the same tokens: a for the decoder without index, b with it, c for
            // the reference.
            b.emplace_back(copy_token(t.get()));
            c.emplace_back(copy_token(t.get()));
        }
        token_ptr context = rng() % 2 ? random_token(1) : nullptr;
        auto expected = exhaustive(context.get(), c, m.get());
        window_of wa(std::move(a)), wb(std::move(b));
        decide(context.get(), wa.slots, m.get());
        decide(context.get(), wb.slots, m.get(), &index);
        ASSERT_EQ(wa.result(), expected) << "round " << round;
        ASSERT_EQ(wb.result(), expected) << "round " << round;
    }
}

// ---- against the decoder's steps, where scores tie ----

namespace {

struct step_path {
    double score;
    std::vector<int> choice;
};

// The decoder as its steps read, path table by path table: one path per tag
// of the first token, each extension in (path, tag) order, pruning to the
// earliest best path per tag in tag order, the earliest best final path.
// Gives the window as desc() shows it after the choices are written back
// (the first token takes the first choice, later "NULL" tokens none).
std::vector<std::string> stepwise(const token* context, std::vector<token_ptr>& toks, const transition_matrix* m) {
    auto idx = [&](const token* t, int j) { return find_tag_index(t->tags[j], m); };
    const int size = static_cast<int>(std::min<std::size_t>(toks.size(), window_size));
    std::vector<step_path> current;
    const token* first = toks[0].get();
    // One path per tag of the first token, in tag order, with the context's transition and the
    // weight only when a context is given.
    for (int j = 0; j < tags_of(first); ++j) {
        step_path p{1.0, {j}};
        if (context) {
            p.score = p.score * m->prob[idx(context, 0)][idx(first, j)];
            p.score = p.score * weight_of(first, j);
        }
        current.push_back(p);
    }
    int cur = 0;
    for (;;) {
        int prev = cur, s = prev + 1;
        while (s < size && token_is_null(toks[s].get())) ++s;
        if (s >= size) break;
        cur = s;
        const token* a = toks[prev].get();
        const token* b = toks[cur].get();
        std::vector<step_path> made;
        // Extensions in (path, tag) order; each multiplies the transition from the path's last
        // chosen tag of a to tag t of b, then t's weight.
        for (const step_path& p : current)
            for (int t = 0; t < tags_of(b); ++t) {
                step_path q = p;
                q.choice.push_back(t);
                q.score = q.score * m->prob[idx(a, p.choice.back())][idx(b, t)];
                q.score = q.score * weight_of(b, t);
                made.push_back(q);
            }
        current.clear();
        // A token with one tag ends the span, and its paths go unpruned to the final choice.
        if (tags_of(b) < 2) {
            current = made;
            break;
        }
        // Pruning only when there are more paths than tags of b; per tag index, the earliest
        // strictly best path ending there is kept, in tag order.
        if (static_cast<int>(made.size()) > tags_of(b)) {
            for (int t = 0; t < tags_of(b); ++t) {
                const step_path* best = nullptr;
                for (const step_path& q : made)
                    if (q.choice.back() == t && (!best || q.score > best->score)) best = &q;
                if (best) current.push_back(*best);
            }
        } else {
            current = made;
        }
    }
    const step_path* best = &current[0];
    for (const step_path& p : current)
        if (p.score > best->score) best = &p;
    std::vector<std::string> r;
    int slot = 0;
    for (int c : best->choice) {
        while (slot > 0 && token_is_null(toks[slot].get())) ++slot;
        token* t = toks[slot++].get();
        unit chosen[tag_width];
        // The chosen tag is copied out first because clear_token_tags empties the slot it is read
        // from; it then becomes the token's only tag, with user code KCH.
        std::memcpy(chosen, t->tags[c], sizeof chosen);
        clear_token_tags(t);
        std::memcpy(t->tags[0], chosen, sizeof chosen);
        const unit kch[user_code_width] = {'K', 'C', 'H', 0};
        std::memcpy(t->user_code, kch, sizeof kch);
    }
    for (const auto& t : toks) r.push_back(desc(t.get()));
    return r;
}

}  // namespace

TEST(Markovchain, TiesGoAsTheDecoderStepsSay) {
    // Few distinct values, so that scores tie often and the order of the
    // path tables decides; markup tokens, one-tag anchors and full windows.
    std::mt19937 rng(5);
    const std::vector<std::string> names = {"A", "B", "C"};
    auto m = make_matrix(names);
    const tag_index index(m.get());
    const double values[] = {0.5, 1.0, 0.25};
    // Half the draws give no percentage, weight 0.001, so equal weights recur.
    const int probs[] = {0, 0, 50, 10};
    for (int round = 0; round < 400; ++round) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m->prob[i][j] = values[rng() % 3];
        auto random_token = [&](int n_tags) {
            std::string tags;
            for (int k = 0; k < n_tags; ++k) {
                if (k) tags += ' ';
                tags += names[rng() % names.size()];
                int p = probs[rng() % 4];
                if (p) tags.append("/").append(std::to_string(p));
            }
            return tok("w", tags);
        };
        std::vector<token_ptr> a, b, c;
        // Up to 60 tokens, so some rounds fill the window and the span can end at its end.
        const int length = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < length; ++i) {
            if (i > 0 && rng() % 8 == 0)
                a.push_back(tok("<m>", "NULL", "*VE"));
            else
                a.push_back(random_token(i == 0 ? 2 + static_cast<int>(rng() % 2) : 1 + static_cast<int>(rng() % 3)));
        }
        for (const auto& t : a) {
            b.emplace_back(copy_token(t.get()));
            c.emplace_back(copy_token(t.get()));
        }
        token_ptr context = rng() % 2 ? random_token(1) : nullptr;
        // stepwise() writes its choices into c's tokens, so it gets its own copy.
        auto expected = stepwise(context.get(), c, m.get());
        window_of wa(std::move(a)), wb(std::move(b));
        decide(context.get(), wa.slots, m.get());
        decide(context.get(), wb.slots, m.get(), &index);
        std::vector<std::string> ra = wa.result(), rb = wb.result();
        ASSERT_EQ(ra, expected) << "round " << round;
        ASSERT_EQ(rb, expected) << "round " << round;
    }
}
