// The five actions on the 25 tag slots of a token.
#include "rules/actions.h"

#include <cstring>

#include "corpus/token.h"
#include "rules/tagslots.h"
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
// in slot order while more than one tag remains. Every removal empties the
// last slot of the list it closes up, so any removal is a change.
bool delete_tags(token* t, const unit* arg, bool remove_matching) {
    bool changed = false;
    int i = 0;
    while (i < tag_slots && t->tags[i][0] && t->tags[1][0]) {
        bool matches = rules_detail::match(t->tags[i], arg) != 0;
        if (matches == remove_matching) {
            remove_slot(t, i);
            changed = true;
        } else {
            ++i;
        }
    }
    return changed;
}

// assign leaves the argument in slot 0 and every other slot empty: a change
// unless that is what the token held already.
bool assign_tags(token* t, const unit* arg) {
    unit tag[tag_width];
    put_tag(tag, arg);
    bool changed = !ustrsame(t->tags[0], tag);
    for (int s = 1; s < tag_slots && !changed; ++s) changed = t->tags[s][0] != 0;
    clear_token_tags(t);
    ustrcpy(t->tags[0], tag);
    return changed;
}

// add writes only into the first empty slot: a change unless the tag is empty.
bool add_tag(token* t, const unit* arg) {
    int n = tag_count(t);
    for (int s = 0; s < n; ++s)
        if (ustrsame(t->tags[s], arg)) return false;
    if (n == tag_slots) return false;
    put_tag(t->tags[n], arg);
    return t->tags[n][0] != 0;
}

// select goes ahead only when slot 1 holds a tag, which it then empties.
bool select_tag(token* t, const unit* arg) {
    if (!t->tags[1][0]) return false;
    int n = tag_count(t);
    int found = 0;
    while (found < n && !rules_detail::match(t->tags[found], arg)) ++found;
    if (found == n) return false;
    if (found != 0) {
        std::memcpy(t->tags[0], t->tags[found], sizeof t->tags[0]);
        t->probs[0] = t->probs[found];
    }
    std::memset(t->tags[1], 0, sizeof t->tags - sizeof t->tags[0]);
    std::memset(t->probs + 1, 0, sizeof t->probs - 1);
    return true;
}

bool delete_matching(token* t, const unit* arg) { return delete_tags(t, arg, true); }
bool delete_others(token* t, const unit* arg) { return delete_tags(t, arg, false); }

}  // namespace

void act_assign(token* t, const unit* arg) { assign_tags(t, arg); }
void act_add(token* t, const unit* arg) { add_tag(t, arg); }
void act_select(token* t, const unit* arg) { select_tag(t, arg); }
void act_delete(token* t, const unit* arg) { delete_matching(t, arg); }
void act_deletenot(token* t, const unit* arg) { delete_others(t, arg); }

reporting_action reporting_form(rule_action_ref action) {
    if (action == act_assign) return assign_tags;
    if (action == act_add) return add_tag;
    if (action == act_select) return select_tag;
    if (action == act_delete) return delete_matching;
    if (action == act_deletenot) return delete_others;
    return nullptr;
}
