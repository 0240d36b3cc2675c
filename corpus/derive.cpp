// corpus/derive.cpp: derive_lexicon and derive_suffixlist.
//
// The entries gathered are reached through a hash table beside the list, so a
// derivation takes time in proportion to the number of tokens; the result is
// that of looking every word form up from the head of the list.
#include "corpus/derive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corpus/wordform_index.h"
#include "platform/block.h"
#include "platform/stream.h"
#include "text/charclass.h"
#include "text/messages.h"
#include "text/textline.h"

namespace {

struct gatherer {
    const char* kind;  // "lexicon" or "suffixlist", for the progress lines
    int progress;
    int additions = 0;
    lexicon_entry* head = nullptr;
    lexicon_entry* tail = nullptr;
    wordform_index table;
    // The entries are many and each one is new memory: huge pages spare most
    // of the faults and TLB misses of reaching them.
    heap_growth_advice heap{std::size_t{64} << 20};

    gatherer(const char* k, int p) : kind(k), progress(p) {}

    void note(const char* what) {
        if (progress) std::printf("Addition to %s no.: %d - %s\n", kind, ++additions, what);
    }

    // One token, its word form already in the form to be gathered.
    void take(const token* t, const unit* form) {
        lexicon_entry* f = head ? table.find(form) : nullptr;
        if (f == nullptr) {
            lexicon_entry* e = new_entry();
            heap.note();
            ustrcpy(e->wordform, form);
            for (int i = 0; i < tag_slots; ++i) {  // the token's slots as they are
                ustrcpy(e->tags[i], t->tags[i]);
                e->counts[i] = t->tags[i][0] != 0 ? 1 : 0;
            }
            if (head) {
                tail->next = e;
                note("new word type");
            } else {
                head = e;
            }
            tail = e;
            table.add(e);
            return;
        }
        for (int i = 0; i < tag_slots && t->tags[i][0] != 0; ++i) {
            for (int j = 0; j < tag_slots; ++j) {
                if (f->tags[j][0] == 0) {
                    ustrcpy(f->tags[j], t->tags[i]);
                    f->counts[j] = 1;
                    note("new tag on old word");
                    break;
                }
                if (ustrsame(f->tags[j], t->tags[i])) {
                    ++f->counts[j];
                    break;
                }
            }
        }
    }

    // Drops the entries below the threshold and turns counts into percentages.
    void finish(std::uint32_t threshold) {
        lexicon_entry* prev = nullptr;
        for (lexicon_entry* e = head; e != nullptr;) {
            lexicon_entry* next = e->next;
            int ntags = 0;
            std::uint64_t sum = 0;
            while (ntags < tag_slots && e->tags[ntags][0] != 0) sum += e->counts[ntags++];
            if (sum < threshold) {
                if (prev) prev->next = next;
                else head = next;
                std::free(e);
            } else {
                for (int i = 0; i < ntags; ++i) {
                    std::uint64_t pct = e->counts[i] * std::uint64_t{100} / sum;
                    e->counts[i] = static_cast<std::uint32_t>(pct >= 100 ? 99 : pct);
                }
                prev = e;
            }
            e = next;
        }
        number_lexicon(head);
    }
};

// Both derivations; suffix_len < 0 derives a lexicon.
lexicon_entry* derive(const char* listfile, std::uint32_t threshold, long suffix_len, int progress,
                      std::vector<std::string>* listed) {
    stream list = open_stream(listfile, "r");
    if (!list) {
        err_opening(listfile);
        close_all_streams();
        return nullptr;
    }
    gatherer g(suffix_len < 0 ? "lexicon" : "suffixlist", progress);
    bool list_open = true;
    char name[listfile_piece];
    unit form[wordform_width];
    while (read_text_line(name, listfile_piece, list)) {
        std::printf("Processing file %s\n", name);
        if (listed != nullptr) listed->emplace_back(name);
        stream in = open_stream(name, "rb");
        if (!in) {
            err_opening(name);
            std::puts("This file has been skipped");
            continue;
        }
        if (!is_unicode_file(in)) {
            err_not_unicode(name);
            std::puts("This file has been skipped");
            close_stream(in);
            continue;
        }
        while (token* t = load_token(in)) {
            if (!token_is_null(t)) {
                ustrlower(t->wordform);
                if (suffix_len < 0) {
                    g.take(t, t->wordform);
                } else {
                    unsigned len = ustrlen(t->wordform);
                    if (len > static_cast<unsigned long>(suffix_len)) {
                        unsigned n = static_cast<unsigned>(suffix_len);
                        form[0] = '#';
                        std::memcpy(form + 1, t->wordform + (len - n), n * sizeof(unit));
                        form[n + 1] = 0;
                        g.take(t, form);
                    }
                }
            }
            std::free(t);
        }
        if (close_stream(in) != 0) {
            err_closing(name);
            close_all_streams();
            list_open = false;
            break;
        }
    }
    // A failed read of the listfile ends the list early: reported, and the
    // work goes on with what has been gathered, as after a failed close.
    if (list_open && stream_read_failed(list)) err_reading(listfile);
    if (list_open && close_stream(list) != 0) {
        err_closing(listfile);
        close_all_streams();
    }
    g.finish(threshold);
    return g.head;
}

}  // namespace

lexicon_entry* derive_lexicon(const char* listfile, std::uint32_t threshold, int progress,
                              std::vector<std::string>* listed) {
    return derive(listfile, threshold, -1, progress, listed);
}

lexicon_entry* derive_suffixlist(const char* listfile, std::uint32_t threshold, unsigned n, int progress,
                                 std::vector<std::string>* listed) {
    return derive(listfile, threshold, static_cast<long>(n), progress, listed);
}
