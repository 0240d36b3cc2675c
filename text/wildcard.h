// text/wildcard.h: the one pattern comparison of the suite.
//
// Symmetric: either operand may be the pattern. "#" alone matches anything; a
// leading "#" on one side makes a suffix pattern needing at least one unit
// before the suffix; a leading "#" on both sides is dropped; elsewhere a "#"
// ends the comparison with a match; "*" matches exactly one unit.
#pragma once

#include "text/ustring.h"

int wildcard_match(const unit* a, const unit* b);
