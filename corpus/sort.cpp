// corpus/sort.cpp: the lexicon quicksort and its comparators.
//
// The work is done on an array of entry references. The pivot is the first
// element of each range; the smaller side of a partition is sorted by a nested
// call and the larger one by going round the loop again, so an input already
// in order (the worst case of this pivot) costs no deep nesting.
#include "corpus/sort.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "corpus/lexicon.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "text/ustring.h"

lexicon_entry* sort_lexicon(lexicon_entry* lexicon, entry_comparator cmp) {
    if (lexicon == nullptr) return nullptr;
    if (cmp == nullptr) cmp = compare_wordform;

    long n = 0;
    for (lexicon_entry* e = lexicon; e != nullptr; e = e->next) ++n;

    lexicon_entry** a = new (std::nothrow) lexicon_entry*[n + 1];
    if (a == nullptr) {
        err_memory();
        close_all_streams();
        return nullptr;
    }
    long k = 0;
    for (lexicon_entry* e = lexicon; e != nullptr; e = e->next) a[k++] = e;
    a[n] = nullptr;

    quicksort_entries(a, 0, n - 1, cmp);

    for (long i = 0; i < n; ++i) a[i]->next = a[i + 1];
    lexicon_entry* first = a[0];
    delete[] a;
    return first;
}

void quicksort_entries(lexicon_entry** a, long lo, long hi, entry_comparator cmp) {
    while (lo < hi) {
        const lexicon_entry* pivot = a[lo];
        long i = lo;
        long j = hi;
        while (i < j) {
            while (cmp(a[i], pivot) != 1 && i != hi) ++i;
            // The pivot itself at lo never compares greater, so j stops there
            // at the latest; the bound only guards a faulty comparator.
            while (j > lo && cmp(a[j], pivot) == 1) --j;
            if (i < j) std::swap(a[i], a[j]);
        }
        std::swap(a[lo], a[j]);
        if (j - lo < hi - j) {
            quicksort_entries(a, lo, j - 1, cmp);
            lo = j + 1;
        } else {
            quicksort_entries(a, j + 1, hi, cmp);
            hi = j - 1;
        }
    }
}

int compare_wordform(const lexicon_entry* a, const lexicon_entry* b) {
    return ustralpha(a->wordform, b->wordform);
}

namespace {

// A new block holding s read from its last unit to its first; null when the
// heap refuses.
unit* reversed_copy(const unit* s) {
    unsigned n = ustrlen(s);
    unit* r = static_cast<unit*>(std::malloc((n + 1) * sizeof(unit)));
    if (r == nullptr) return nullptr;
    for (unsigned k = 0; k < n; ++k) r[k] = s[n - 1 - k];
    r[n] = 0;
    return r;
}

unsigned wordform_length(const lexicon_entry* e) { return ustrlen(e->wordform); }

}  // namespace

int compare_reverse_wordform(const lexicon_entry* a, const lexicon_entry* b) {
    unit* ra = reversed_copy(a->wordform);
    unit* rb = reversed_copy(b->wordform);
    if (ra == nullptr || rb == nullptr) {
        err_memory();
        fatal_stop();
    }
    int result = ustralpha(ra, rb);
    std::free(ra);
    std::free(rb);
    return result;
}

int compare_first_tag(const lexicon_entry* a, const lexicon_entry* b) {
    return ustralpha(a->tags[0], b->tags[0]);
}

int compare_length_longest_first(const lexicon_entry* a, const lexicon_entry* b) {
    unsigned la = wordform_length(a);
    unsigned lb = wordform_length(b);
    if (la > lb) return -1;
    if (la == lb) return 0;
    return 1;
}

int compare_length_shortest_first(const lexicon_entry* a, const lexicon_entry* b) {
    return -compare_length_longest_first(a, b);
}
