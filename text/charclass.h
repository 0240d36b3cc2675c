// text/charclass.h: the suite's fixed classes of units.
//
// Separators and lower-casing by the suite's own case table; the script of a
// unit, the Indic letter classes and the word-form normalisers; punctuation and
// numerals. Every set here is a fixed table of the suite and follows no
// platform's Unicode data.
#pragma once

#include "text/ustring.h"

// 1 for the 25 separators (TAB LF VT CR space 00A0 2000-200B 200E 200F 2028 2029 3000 FEFF FFFF).
int is_uspace(unit u);
// Lower-cases s in place by the case table; its length never changes.
void ustrlower(unit* s);
// The image of one unit in the case table.
unit lower_unit(unit u);
// Copies s lower-cased into `to` (room for s and its terminator) and gives
// ustrhash of the copy, in one pass.
std::uint32_t ustrcpy_lower_hashed(unit* to, const unit* s);

// Script number 0..52 of a unit (29 Latin, 12 Cyrillic, 17 Greek, 14 Devanagari, ...; 0 none).
// The phonetic extensions 1D00-1DBF and Latin Extended Additional 1E00-1EFF count as Latin.
int script_of(unit u);
// Indic class: 1 virama, 2 consonant, 3 independent vowel, 4 sign, 0 other.
int indic_class(unit u);
// The independent vowel of a Devanagari dependent vowel sign, else u itself.
unit devanagari_vowel_of_sign(unit u);
// Remove Hebrew points and accents and Arabic vowel marks, in place.
void strip_points(unit* s);
// Remove the zero-width non-joiner and joiner, in place.
void strip_joiners(unit* s);
// Remove one final virama, in place.
void strip_final_virama(unit* s);

// 1 for the suite's punctuation units.
int is_upunct(unit u);
// 1 for the suite's numeral units.
int is_unumeral(unit u);
