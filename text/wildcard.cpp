// text/wildcard.cpp: the symmetric pattern comparison of word forms and tags.
#include "text/wildcard.h"

namespace {

constexpr unit hash = 0x0023;  // '#'
constexpr unit star = 0x002A;  // '*'

// From place 0: a '#' on either side matches the rest; a '*' on either side
// stands for exactly one unit.
int prefix_compare(const unit* a, const unit* b) {
    for (;; ++a, ++b) {
        unit x = *a, y = *b;
        if (x == hash || y == hash) return 1;
        if ((x == star && y != 0) || (y == star && x != 0)) continue;
        if (x != y) return 0;
        if (x == 0) return 1;
    }
}

// p: the pattern after its leading '#'; w: the other operand. The suffix p
// must leave at least one unit of w before it; '*' matches any unit.
int suffix_compare(const unit* p, const unit* w) {
    if (*w == 0) return 0;
    ++w;
    unsigned np = ustrlen(p), nw = ustrlen(w);
    if (nw < np) return 0;
    const unit* tail = w + (nw - np);
    for (unsigned k = 0; k < np; ++k)
        if (p[k] != tail[k] && p[k] != star && tail[k] != star) return 0;
    return 1;
}

}  // namespace

int wildcard_match(const unit* a, const unit* b) {
    if ((a[0] == hash && a[1] == 0) || (b[0] == hash && b[1] == 0)) return 1;
    bool ha = a[0] == hash, hb = b[0] == hash;
    if (ha && hb) return prefix_compare(a + 1, b + 1);
    if (ha) return suffix_compare(a + 1, b);
    if (hb) return suffix_compare(b + 1, a);
    return prefix_compare(a, b);
}
