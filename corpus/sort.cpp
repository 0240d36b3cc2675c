// corpus/sort.cpp: the lexicon quicksort and its comparators.
//
// The work is done on an array of entry references. The pivot is the first
// element of each range, and the partitioning decides where equal entries end
// up, which callers see. An input already in order (equal neighbours
// allowed), in reverse order, or full of equal keys is the worst case of this
// pivot; none costs deep nesting nor (see quicksort_entries) the quadratic
// number of comparisons.
#include "corpus/sort.h"

#include <algorithm>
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

namespace {

// A run of at least this many rising entries at the front of a range is worth
// a pass for the smallest entry behind it (see quicksort_entries).
constexpr long peel_run = 16;

// Turns the group of entries from lo on that equal a[lo] (within lo to last)
// by one place, as the partitions leave it: a[lo] goes behind the others.
// Gives the position after the group.
long turn_front_group(lexicon_entry** a, long lo, long last, entry_comparator cmp) {
    long g = lo;
    while (g < last && cmp(a[g + 1], a[lo]) == 0) ++g;
    std::rotate(a + lo, a + lo + 1, a + g + 1);
    return g + 1;
}

}  // namespace

void quicksort_entries(lexicon_entry** a, long lo, long hi, entry_comparator cmp) {
    while (lo < hi) {
        // The entries at the front of a range that equal its first entry, k
        // of them, when they are smaller than every other entry of the range:
        // the partition then leaves them turned by one place (the first of
        // them last, the others in their order) and goes on behind them,
        // after k levels that each compare nearly the whole range. That is
        // done here in one go, with the same result: a range that rises
        // throughout (equal neighbours allowed) has each of its groups of
        // equal entries turned and is then in its final order, and the front
        // of a rising run is handled so as far as its entries are smaller
        // than the smallest entry behind the run. This spares a lexicon that
        // is already sorted, or a long range of one key (a sort by first
        // tag), the n*n/2 comparisons of its partitions. (It relies on the
        // comparator ordering consistently, as all five of this file do.)
        long r = lo;
        while (r < hi && cmp(a[r], a[r + 1]) != 1) ++r;
        if (r == hi) {
            for (long k = lo; k <= hi;) k = turn_front_group(a, k, hi, cmp);
            return;
        }
        if (r == lo) {
            // A range that falls throughout holds no two equal entries, so
            // its sorted order is the only one there is: the reverse.
            long f = lo;
            while (f < hi && cmp(a[f], a[f + 1]) == 1) ++f;
            if (f == hi) {
                std::reverse(a + lo, a + hi + 1);
                return;
            }
        }
        if (r - lo >= peel_run) {
            const lexicon_entry* least = a[r + 1];
            for (long k = r + 2; k <= hi; ++k)
                if (cmp(least, a[k]) == 1) least = a[k];
            while (lo <= r && cmp(least, a[lo]) == 1) lo = turn_front_group(a, lo, r, cmp);
        }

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
        if (j == hi) {
            // j stays at hi only when no entry of the range is greater than
            // the pivot. The partition then only swaps the first and the
            // last entry and goes on with the range one shorter. While the
            // entry that comes to the front compares equal to this pivot, it
            // is again a greatest entry of the shorter range and the next
            // partition would do the same; those steps are taken here
            // without their scans, so that a run of equal keys (the lengths
            // of an affixlist, say) costs no n*n/2 comparisons.
            std::swap(a[lo], a[hi]);
            --hi;
            while (lo < hi && cmp(pivot, a[lo]) != 1) {
                std::swap(a[lo], a[hi]);
                --hi;
            }
            continue;
        }
        std::swap(a[lo], a[j]);
        // The smaller side by a nested call, the larger by going round again,
        // so the nesting stays within the logarithm of the range.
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
