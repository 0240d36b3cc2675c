// analyse/lookup.h: the look-up tagger behind kelfind.
//
// Every untagged token gets the tags of the entry that its lower-cased word
// form finds in the primary lexicon ("KA1"), else in the secondary lexicon
// ("KA2"), else the tags of the default set ("KA3"). Each lexicon is read
// packed and searched through its hash, which finds exactly the entry a scan
// from the front (find_entry) would find.
#pragma once

#include "corpus/lexicon.h"

// Tags one untagged token; `secondary` may be null (no secondary lexicon).
void lookup_token(const packed_lexicon& primary, const packed_lexicon* secondary, const lexicon_entry* defaultset,
                  token* t);

// Reads the token file `input`, tags its untagged tokens and writes every token
// to `output`. A secondary name of exactly "NULL" means none. Failures are
// reported on the console and end the work with all open streams closed.
// 0 when the whole file was written, 1 after any failure (a lexicon file
// without entries included). With tags_plain, tells whether every tag the
// look-up can set is plain_tag (corpus/restore.h).
int lookup_file(const char* input, const char* output, const char* primary, const char* secondary,
                const char* defaultset, bool* tags_plain = nullptr);
