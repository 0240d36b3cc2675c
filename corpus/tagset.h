// corpus/tagset.h: tag sets and default set files.
//
// A tag set is a lexicon_entry of which only the tags and counts are used: up
// to 25 items in text order, each count the item's value (0 when it has none);
// id and word form empty, next null. The caller owns it and releases it as one
// entry with std::free.
//
// Tag-set text: items separated by any run of separators (is_uspace); an item
// is a tag of 1 to 9 units, optionally followed directly by "/" and one or two
// decimal digits. The first unit of an item always belongs to the tag; a tag
// of 10 or more units keeps 9, loses the 10th, and the rest begins the next
// item. At most 25 items are read.
#pragma once

#include "corpus/lexicon.h"

// Reads the tag set of a default set file (a Unicode file). Null after a
// failure, with all open streams closed: "Error opening default set file!" on
// standard output; "Specified default set file not recognised as Unicode!" on
// standard error; err_reading or err_closing with the name.
lexicon_entry* load_defaultset(const char* name);
// The tag set of a ustring; never fails, prints nothing, never reads past the
// terminator. An empty text gives a set without tags.
lexicon_entry* parse_tagset(const unit* text);
