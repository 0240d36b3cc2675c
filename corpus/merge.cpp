// corpus/merge.cpp: merge_lexicons and tidy_lexicon.
//
// Both reach the entries through hash tables beside the list, so merging and
// tidying take time in proportion to the sizes of the lexicons; the results
// are those of looking every word form up from the head of the list.
#include "corpus/merge.h"

#include <cstdio>
#include <cstdlib>

#include "corpus/wordform_index.h"
#include "platform/process.h"

namespace {

// Adds the tags of e that f lacks to f (see the header); counts stay.
void fold_tags(lexicon_entry* f, const lexicon_entry* e) {
    for (int i = 0; i < tag_slots && e->tags[i][0] != 0; ++i) {
        for (int j = 0; j < tag_slots; ++j) {
            if (f->tags[j][0] == 0) {
                ustrcpy(f->tags[j], e->tags[i]);
                break;
            }
            if (ustrsame(f->tags[j], e->tags[i])) break;
        }
    }
}

}  // namespace

lexicon_entry* merge_lexicons(lexicon_entry* first, lexicon_entry* second) {
    if (first == nullptr) {
        const unit none[1] = {0};
        find_entry(none, nullptr);  // the fatal stop of a look-up in no lexicon
    }
    wordform_index known(first);  // the first lexicon's own entries only
    lexicon_entry* added = nullptr;
    lexicon_entry* added_tail = nullptr;
    for (lexicon_entry* e = second; e != nullptr;) {
        lexicon_entry* next = e->next;
        if (lexicon_entry* f = known.find(e->wordform)) {
            fold_tags(f, e);
            std::free(e);
        } else {
            e->next = nullptr;
            if (added_tail) added_tail->next = e;
            else added = e;
            added_tail = e;
        }
        e = next;
    }
    lexicon_entry* last = first;
    while (last->next) last = last->next;
    last->next = added;
    tidy_lexicon(first);
    number_lexicon(first);
    return first;
}

lexicon_entry* tidy_lexicon(lexicon_entry* lexicon) {
    if (lexicon == nullptr) {
        std::puts("Error! tidy_lexicon fed a NULL lexicon. Program aborts.");
        fatal_stop();
    }
    wordform_index seen;
    lexicon_entry* prev = nullptr;
    for (lexicon_entry* e = lexicon; e != nullptr;) {
        lexicon_entry* f = seen.add(e);
        if (f == e) {
            prev = e;
            e = e->next;
        } else {
            fold_tags(f, e);
            prev->next = e->next;  // e is never the first entry: that one is always kept
            std::free(e);
            e = prev->next;
        }
    }
    return lexicon;
}
