// The five actions on the 25 tag slots of a token.
#include "rules/actions.h"

#include <cstring>

#include "corpus/token.h"
#include "text/wildcard.h"

namespace {

// Copies a tag into a slot, cut to the slot's width.
void put_tag(unit* slot, const unit* tag) {
    int i = 0;
    for (; i < tag_width - 1 && tag[i]; ++i) slot[i] = tag[i];
    slot[i] = 0;
}

int tag_count(const token* t) {
    int n = 0;
    while (n < tag_slots && t->tags[n][0]) ++n;
    return n;
}

// Removes slot i: the later slots up to and including the first empty one move
// one forward with their probabilities; a full list frees slot 24.
void remove_slot(token* t, int i) {
    int j = i + 1;
    for (; j < tag_slots; ++j) {
        std::memcpy(t->tags[j - 1], t->tags[j], sizeof t->tags[j]);
        t->probs[j - 1] = t->probs[j];
        if (!t->tags[j][0]) return;
    }
    std::memset(t->tags[tag_slots - 1], 0, sizeof t->tags[0]);
    t->probs[tag_slots - 1] = 0;
}

// delete (remove_matching) and deletenot (!remove_matching): tags to remove go
// in slot order while more than one tag remains.
void delete_tags(token* t, const unit* arg, bool remove_matching) {
    int i = 0;
    while (i < tag_slots && t->tags[i][0] && t->tags[1][0]) {
        bool matches = wildcard_match(t->tags[i], arg) != 0;
        if (matches == remove_matching)
            remove_slot(t, i);
        else
            ++i;
    }
}

}  // namespace

void act_assign(token* t, const unit* arg) {
    clear_token_tags(t);
    put_tag(t->tags[0], arg);
}

void act_add(token* t, const unit* arg) {
    int n = tag_count(t);
    for (int s = 0; s < n; ++s)
        if (ustrsame(t->tags[s], arg)) return;
    if (n == tag_slots) return;
    put_tag(t->tags[n], arg);
}

void act_select(token* t, const unit* arg) {
    if (!t->tags[1][0]) return;
    int n = tag_count(t);
    int found = 0;
    while (found < n && !wildcard_match(t->tags[found], arg)) ++found;
    if (found == n) return;
    if (found != 0) {
        std::memcpy(t->tags[0], t->tags[found], sizeof t->tags[0]);
        t->probs[0] = t->probs[found];
    }
    std::memset(t->tags[1], 0, sizeof t->tags - sizeof t->tags[0]);
    std::memset(t->probs + 1, 0, sizeof t->probs - 1);
}

void act_delete(token* t, const unit* arg) { delete_tags(t, arg, true); }

void act_deletenot(token* t, const unit* arg) { delete_tags(t, arg, false); }
