// markov/chain.h: the Markov span decoder.
//
// markovchain decides one tag for every token of an ambiguous span of the
// window: from the first token up to and including the anchor (the first later
// token not tagged "NULL" with fewer than two tags), or to the end of the
// window or of the data. A path chooses one tag per span token not tagged
// "NULL"; its score is the product of the transitions between the chosen tags
// and of the weights of the chosen tags (probability / 100, or 0.001 for none).
// The best path is written back by apply_path: each decided token keeps the
// chosen tag alone, no probability, and the user code "KCH".
//
// Fatal stops (text on standard output, all streams closed, exit status 1): a
// tag not among the matrix's names, more than 1024 new paths in one step, and
// no final path (an anchor without tags).
#pragma once

#include <cstdint>

#include "corpus/token.h"
#include "markov/matrix.h"

inline constexpr int window_size = 50;         // token slots of the window
inline constexpr int path_table_size = 1024;   // path slots of one step

struct path {
    double score;                          // the product so far; a new path has 1.0
    std::int32_t choice[window_size];      // tag slot per decided token; the first -1 ends the path
};

// A new path: score 1.0, all choices -1. Exhausted memory: err_memory and the fatal stop.
path* new_path();

// Writes the path's choices into the window's tokens: the first choice goes
// to the token in slot 0, later tokens tagged "NULL" are stepped over
// unchanged, and the walk ends at the path's end, at an empty slot or at the
// window's end.
void apply_path(const path* p, token* const window[window_size]);

// Decides the span that begins in window slot 0; context is the last written
// token not tagged "NULL" (or null). An empty slot 0 changes nothing. The tag
// look-ups go through index when given (it must be made from m), else
// through find_tag_index; the results are the same.
void markovchain(const token* context, token* const window[window_size], const transition_matrix* m,
                 const tag_index* index = nullptr);
