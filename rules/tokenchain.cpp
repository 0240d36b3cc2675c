// Loading, saving, freeing and searching a token chain.
#include "rules/tokenchain.h"

#include <new>

#include "platform/process.h"
#include "text/files.h"
#include "text/messages.h"

tokenlink* new_tokenlink() {
    // The nothrow form gives null instead of throwing, which is what lets this check print
    // err_memory and stop the process.
    tokenlink* l = new (std::nothrow) tokenlink{};
    if (!l) {
        err_memory();
        fatal_stop();
    }
    return l;
}

tokenlink* load_tokenlinks(const char* name) {
    stream in = open_unicode_input(name);
    if (!in) return nullptr;
    tokenlink* first = nullptr;
    tokenlink* last = nullptr;
    // load_token gives null at the end of the input, which ends the loop; each token read gets its
    // own link, appended after the last one with prev pointing back to it.
    while (token* t = load_token(in)) {
        tokenlink* l = new_tokenlink();
        l->token = t;
        l->prev = last;
        if (last)
            last->next = l;
        else
            first = l;
        last = l;
    }
    // The stream is closed whatever was read, and a file without any token line gives null here.
    close_input(in, name);
    return first;
}

int save_tokenlinks(const tokenlink* chain, const char* name) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    for (const tokenlink* l = chain; l; l = l->next) {
        // Links that hold no token are passed over; the first failed write ends the whole save, so
        // later links are not written.
        if (l->token && write_token(l->token, out) != 0) {
            err_writing(name);
            close_all_streams();
            return 1;
        }
    }
    return finish_output(out, name);
}

void free_tokenlinks(tokenlink* chain) {
    while (chain) {
        tokenlink* next = chain->next;
        // The token is released with std::free while the link is deleted, so tokens and links must
        // each come from the matching allocation.
        std::free(chain->token);
        delete chain;
        chain = next;
    }
}

tokenlink* find_tokenlink(const unit* value, tokenlink* chain, unsigned selector) {
    if (!chain) {
        err_null_pointer("find_tokenlink");
        fatal_stop();
    }
    for (tokenlink* l = chain; l; l = l->next) {
        const token* t = l->token;
        // A link without a token ends the search with null rather than being passed over, so links
        // after it are never looked at.
        if (!t) return nullptr;
        switch (selector) {
        case 1:
            if (ustrsame(value, t->tags[0])) return l;
            break;
        case 2:
            if (ustrsame(value, t->wordform)) return l;
            break;
        case 3:
            if (ustrsame(value, t->sentence_no)) return l;
            break;
        case 4:
            if (ustrsame(value, t->word_no)) return l;
            break;
        case 5:
            if (ustrsame(value, t->user_code)) return l;
            break;
        case 6:
            for (int s = 0; s < tag_slots && t->tags[s][0]; ++s)
                if (ustrsame(value, t->tags[s])) return l;
            break;
        default:
            err_printf("invalid comparison type in find_tokenlink! Abort abort abort.\n");
            fatal_stop();
        }
    }
    return nullptr;
}
