// markov/chain.h: the Markov span decoder and the decision of a whole token file.
//
// markovchain decides one tag for every token of an ambiguous span of the
// window: from the first token up to and including the anchor (the first later
// token not tagged "NULL" with fewer than two tags), or to the end of the
// window or of the data. A path chooses one tag per span token not tagged
// "NULL"; its score is the product of the transitions between the chosen tags
// and of the weights of the chosen tags (probability / 100, or 0.001 for none).
// The best path is written back as apply_path writes it: each decided token
// keeps the chosen tag alone, no probability, and the user code "KCH".
//
// chain_file runs a whole token file through a window of 50 tokens, calling
// the decoder whenever the token next to be written has two or more tags.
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
// No program of the suite calls this.
path* new_path();

// Writes the path's choices into the window's tokens: the first choice goes
// to the token in slot 0, later tokens tagged "NULL" are stepped over
// unchanged, and the walk ends at the path's end, at an empty slot or at the
// window's end.
// No program of the suite calls this.
void apply_path(const path* p, token* const window[window_size]);

// A token as the decoder reads and decides it: where the units of its tags
// lie (low byte first), in a record or in a line read in place, with the room
// of a whole name readable from each tag, and what the decoder has found out
// and decided about it.
struct chain_token {
    int n_tags = 0;                       // tags before the first empty slot
    bool null = false;                    // the first tag is exactly "NULL"
    int chosen = -1;                      // the slot the decoder chose last, as the tags stood; -1: none
    bool named = false;                   // there are tags and every one's matrix index is set (none is -2 or -1)
    const unsigned char* tag[tag_slots];  // tag 0 is set (maybe empty) even without tags
    std::uint8_t tag_units[tag_slots];
    std::uint8_t prob[tag_slots];         // percent; 0 means none
    std::int16_t index[tag_slots];        // matrix index, looked up on first use; -2 until then
};

// The view of a record: its tags where the record holds them.
void chain_token_of(const token* t, chain_token& c);

// The decoder's working tables, owned by its caller and reused by every call.
// After each step the current paths are one per tag of the token just decided
// (pruning keeps the best per tag, in tag order), so a path is held as its
// score and the tag it chose for the token before: the best path is read back
// from the last token once the span ends.
struct chain_tables {
    chain_token* decided[window_size];          // the span's tokens not tagged "NULL", in order
    std::int8_t parent[window_size][tag_slots]; // per path: the tag it chose for the token before
    double score[2][tag_slots];                 // per path: its score, for the current token and the next
    chain_token held[window_size + 1];          // markovchain's views of the window and the context
};

// Decides the span that begins in window slot 0, as markovchain does, on
// tokens seen through chain_token: each decided token is left with the
// chosen tag alone (tag 0, no probability) and `chosen` telling which it was.
// The look-ups are kept in the tokens, the context's included.
void decide_span(chain_token* context, chain_token* const window[window_size], const transition_matrix* m,
                 chain_tables& tables, const tag_index* index = nullptr);

// Decides the span that begins in window slot 0; context is the last written
// token not tagged "NULL" (or null). An empty slot 0 changes nothing. The tag
// look-ups go through index when given (it must be made from m), else
// through find_tag_index; the results are the same.
void markovchain(const token* context, token* const window[window_size], const transition_matrix* m,
                 chain_tables& tables, const tag_index* index = nullptr);

// Reads the token file input and writes every token to output (byte-order
// mark first, comment lines dropped), each ambiguous span decided with m.
// 0 on success; 1 after err_opening / err_not_unicode / err_writing /
// err_closing or "Unable to read any tokens from file %s !" (standard error),
// all streams then closed. An output is opened only once the input has
// passed its tests. The decoder's stops end the process.
int chain_file(const char* input, const char* output, const transition_matrix* m);
