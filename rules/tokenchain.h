// rules/tokenchain.h: a whole token file held as a doubly linked chain.
//
// The rule passes look at the tokens before and after the current one and run
// over the file again and again, so the file is held in memory as one link per
// token/tag line, in file order. NULL-tagged markup tokens are links like any
// other; comment lines and other passed-over lines have no link. The chain owns
// its links and their tokens; rules change tokens in place but never add,
// remove or reorder links.
#pragma once

#include "corpus/token.h"
#include "text/ustring.h"

struct tokenlink {
    ::token* token = nullptr;    // owned by the link
    tokenlink* prev = nullptr;   // none for the first link
    tokenlink* next = nullptr;   // none for the last link
};

// A new link with all three fields empty; fatal stop (err_memory) when memory
// is exhausted.
// No program of the suite calls this.
tokenlink* new_tokenlink();

// Reads every token/tag line of the named token file into a new chain and gives
// its first link. None when the file cannot be opened (err_opening), is not a
// Unicode file (err_not_unicode) or holds no token line; all streams are closed
// after a failure. A failed close prints err_closing, closes all streams and
// still gives the chain read.
// No program of the suite calls this.
tokenlink* load_tokenlinks(const char* name);

// Writes the mark and the token/tag line of every link that holds a token.
// 0 on success; 1 after any failure, its message printed and all streams
// closed (what was written stays). The chain is not changed.
// No program of the suite calls this.
int save_tokenlinks(const tokenlink* chain, const char* name);

// Releases every link from `chain` on along `next`, with its token. None is allowed.
// No program of the suite calls this.
void free_tokenlinks(tokenlink* chain);

// The first link whose token has `value` (exactly, ustrsame) in the field named
// by the selector: 1 first tag, 2 word form, 3 sentence number, 4 word number,
// 5 user code, 6 any tag up to the first empty slot. Gives the matching link
// itself, or none without a match or at a link that holds no token. A chain of
// none and a selector outside 1..6 end the process with exit status 1.
// No program of the suite calls this.
tokenlink* find_tokenlink(const unit* value, tokenlink* chain, unsigned selector);

// Owner of a whole chain for program-level code.
struct tokenlinks_free {
    void operator()(tokenlink* l) const { free_tokenlinks(l); }
};
using tokenlinks_ptr = std::unique_ptr<tokenlink, tokenlinks_free>;
