// rules/tagslots.h: small inline helpers the condition tests and the passes
// share on their hot path.
#pragma once

#include "corpus/token.h"
#include "text/wildcard.h"

namespace rules_detail {

constexpr unit hash_unit = 0x23;  // '#'
constexpr unit star_unit = 0x2A;  // '*'

inline bool is_wildcard(unit u) { return u == hash_unit || u == star_unit; }

// wildcard_match(a, b) without the call in the common case: as long as neither
// side shows a wildcard unit, an exact walk decides; at the first wildcard unit
// the full comparison takes over.
inline int match(const unit* a, const unit* b) {
    for (int i = 0;; ++i) {
        unit x = a[i], y = b[i];
        if (is_wildcard(x) || is_wildcard(y)) return wildcard_match(a, b);
        if (x != y) return 0;
        if (x == 0) return 1;
    }
}

// Steps `offset` tokens from `at` as the condition tests do: `move(at)` goes
// one token on and gives false where the chain ends; a token for which
// `is_null(at)` holds is passed over without being counted. False when the
// chain ends first; an offset of 0 or less leaves `at` where it is.
template <class Position, class Move, class IsNull>
bool step_over(Position& at, int offset, Move move, IsNull is_null) {
    for (int count = 0, wanted = offset; count < wanted; ++count) {
        if (!move(at)) return false;
        if (is_null(at)) ++wanted;
    }
    return true;
}

}  // namespace rules_detail
