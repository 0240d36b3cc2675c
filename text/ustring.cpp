// text/ustring.cpp: the ustring primitives.
//
// Units compare by unsigned value; bytes widen by sign extension and units
// narrow to their low byte, as in the header.
#include "text/ustring.h"

#include <cstdlib>
#include <cstring>

unsigned ustrlen(const unit* s) {
    const unit* p = s;
    while (*p != 0) ++p;
    return static_cast<unsigned>(p - s);
}

unit* ustrcpy(unit* dst, const unit* src) {
    // Counts the length first and copies it in one memcpy, terminator included, so dst and src
    // must not overlap.
    std::memcpy(dst, src, (ustrlen(src) + 1) * sizeof(unit));
    return dst;
}

unit* ustrcpy_ascii(unit* dst, const char* src) {
    unit* d = dst;
    while (*src != '\0') *d++ = widen_byte(*src++);
    *d = 0;
    return dst;
}

unit* ustrncpy(unit* dst, const unit* src, unsigned n) {
    unsigned i = 0;
    for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
    // Pads dst with zeros up to n units; when src has n or more units, dst gets no terminator.
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

unit* ustrdup(const unit* s) {
    // The 1 is added as size_t, so the sum is taken at full width; the result is null when malloc
    // fails.
    std::size_t bytes = (ustrlen(s) + std::size_t{1}) * sizeof(unit);
    auto* d = static_cast<unit*>(std::malloc(bytes));
    if (d != nullptr) std::memcpy(d, s, bytes);
    return d;
}

unit* ustrcat(unit* dst, const unit* src) {
    ustrcpy(dst + ustrlen(dst), src);
    return dst;
}

unit* ustrcat_ascii(unit* dst, const char* src) {
    ustrcpy_ascii(dst + ustrlen(dst), src);
    return dst;
}

unit* ustrncat(unit* dst, const unit* src, unsigned n) {
    unit* d = dst + ustrlen(dst);
    unsigned c = 0;
    for (; c < n && src[c] != 0; ++c) d[c] = src[c];
    // The terminator always goes at d[c], so a src of n or more units writes n + 1 units; a
    // shorter src is padded with zeros up to d[n - 1].
    d[c] = 0;
    for (unsigned i = c + 1; i < n; ++i) d[i] = 0;
    return dst;
}

std::int32_t ustrsum_diff(const unit* a, const unit* b) {
    // Summed without overflow and given modulo 2^32, as a 32-bit sum would wrap.
    std::uint32_t sum = 0;
    for (; *a != 0; ++a) sum += *a;
    for (; *b != 0; ++b) sum -= *b;
    // For a = "AB" (41 + 42 = 83) and b = "C" (43), the result is 40.
    return static_cast<std::int32_t>(sum);
}

unit* ustrchr(unit* s, unit u) {
    // The loop stops before the terminator, so a search for 0000 gives null.
    for (; *s != 0; ++s)
        if (*s == u) return s;
    return nullptr;
}

unit* ustrrchr(unit* s, unit u) {
    unit* found = nullptr;
    for (; *s != 0; ++s)
        if (*s == u) found = s;
    return found;
}

namespace {
bool in_set(unit u, const unit* set) {
    // The set's own terminator is never tested, so 0000 is in no set.
    for (; *set != 0; ++set)
        if (*set == u) return true;
    return false;
}
}  // namespace

unsigned ustrcspn(const unit* s, const unit* set) {
    unsigned i = 0;
    while (s[i] != 0 && !in_set(s[i], set)) ++i;
    return i;
}

unsigned ustrspn(const unit* s, const unit* set) {
    unsigned i = 0;
    while (s[i] != 0 && in_set(s[i], set)) ++i;
    return i;
}

unit* ustrstr(unit* h, const unit* needle) {
    unsigned n = ustrlen(needle);
    // An empty needle matches at the start of h.
    if (n == 0) return h;
    for (; *h != 0; ++h)
        if (ustrprefixlen(h, needle) >= n) return h;
    return nullptr;
}

unit* ustrstr_ascii(unit* h, const char* needle) {
    unit* wide = ustr_from_ascii(needle);
    // A failed allocation also gives null, the same as no match.
    if (wide == nullptr) return nullptr;
    unit* r = ustrstr(h, wide);
    std::free(wide);
    return r;
}

unit* ustrrev(unit* s) {
    // Reversed in place; needs no temporary, so it never fails.
    unsigned n = ustrlen(s);
    // Stops when i and j meet in the middle; strings of 0 or 1 units are left as they are.
    for (unsigned i = 0, j = n; i + 1 < j; ++i, --j) {
        unit t = s[i];
        s[i] = s[j - 1];
        s[j - 1] = t;
    }
    return s;
}

unit* ustr_from_ascii(const char* s) {
    std::size_t n = std::strlen(s);
    auto* d = static_cast<unit*>(std::malloc((n + 1) * sizeof(unit)));
    if (d == nullptr) return nullptr;
    for (std::size_t i = 0; i <= n; ++i) d[i] = widen_byte(s[i]);
    return d;
}

char* ascii_from_ustr(const unit* s) {
    std::size_t n = ustrlen(s);
    auto* d = static_cast<char*>(std::malloc(n + 1));
    if (d == nullptr) return nullptr;
    // Each unit keeps only its low byte, so 0041 and 0141 both give 41; the terminator narrows to
    // 00.
    for (std::size_t i = 0; i <= n; ++i) d[i] = narrow_unit(s[i]);
    return d;
}

int ustrsame(const unit* a, const unit* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return 0;
        if (*a == 0) return 1;
    }
}

int ustrsame_ascii(const unit* s, const char* t) {
    // A byte compares as it widens, so a string matches its own widening.
    for (;; ++s, ++t) {
        if (*s != widen_byte(*t)) return 0;
        if (*s == 0) return 1;
    }
}

unsigned ustrprefixlen(const unit* a, const unit* b) {
    unsigned k = 0;
    while (a[k] == b[k]) {
        // The terminator counts as a match: "ab" with "ab" gives 3, and "ab" with "ac" gives 1.
        if (a[k] == 0) return k + 1;
        ++k;
    }
    return k;
}

unit* ustrdelfront(unit* s, unsigned n) {
    unsigned len = ustrlen(s);
    // Moves the last len - n units and the terminator to the front; needs n <= len.
    std::memmove(s, s + n, (len - n + 1) * sizeof(unit));
    return s;
}

unit* ustrdelback(unit* s, unsigned n) {
    unit* end = s + ustrlen(s) - n;
    *end = 0;
    // Gives the new end, not s.
    return end;
}

int ustralpha(const unit* a, const unit* b) {
    for (std::size_t k = 0;; ++k) {
        // Units compare by unsigned value; a string that is a prefix of the other sorts first,
        // since 0000 is below every unit.
        if (a[k] < b[k]) return -1;
        if (a[k] > b[k]) return 1;
        if (a[k] == 0) return 0;
    }
}
