// analyse/index.cpp: building and searching the sparse lexicon index.
#include "analyse/index.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "corpus/sort.h"
#include "corpus/variants.h"
#include "platform/process.h"
#include "text/messages.h"
#include "text/ustring.h"

namespace {

[[noreturn]] void out_of_memory() {
    err_memory();
    fatal_stop();
}

// The entry a look-up of the word form of `first_of_run` (the first entry in
// list order with that form) gives. The walk of the nodes stops at the first
// node whose word form does not sort before it. When that node holds the form,
// it is the result; otherwise the run lies wholly within the stretch before
// it, and the scan of that stretch meets the run's first entry.
lexicon_entry* settled_entry(lexicon_entry* first_of_run, const std::vector<const lexicon_entry*>& nodes) {
    const unit* wordform = first_of_run->wordform;
    auto stop = std::lower_bound(nodes.begin(), nodes.end(), wordform,
                                 [](const lexicon_entry* e, const unit* w) { return ustralpha(e->wordform, w) < 0; });
    if (stop != nodes.end() && ustrsame((*stop)->wordform, wordform)) return const_cast<lexicon_entry*>(*stop);
    return first_of_run;
}

}  // namespace

lexicon_index* build_lexicon_index(lexicon_entry* lexicon) {
    lexicon_index* index = new (std::nothrow) lexicon_index{nullptr, {}, {}};
    if (index == nullptr) out_of_memory();
    if (lexicon != nullptr) {
        index->first = sort_lexicon(lexicon, compare_wordform);
        // The sort has printed the memory message and closed all streams.
        if (index->first == nullptr) fatal_stop();
    }
    try {
        lexicon_entry* e = index->first;
        while (e != nullptr) {
            int steps = 0;
            while (steps < index_stride && e != nullptr) {
                e = e->next;
                ++steps;
            }
            if (e == nullptr) break;
            index->node_entries.push_back(e);
        }
        // Each word form's answer is settled here once, so that a look-up is
        // a single hash probe.
        index->words = wordform_index(index->first);
        index->words.replace_each([&](lexicon_entry* first_of_run) {
            return settled_entry(first_of_run, index->node_entries);
        });
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    return index;
}

void free_lexicon_index(lexicon_index* index) {
    if (index == nullptr) return;
    free_lexicon(index->first);
    delete index;
}

lexicon_entry* find_entry_indexed(const unit* wordform, const lexicon_index* index) {
    return index->words.find(wordform);
}

void lookup_indexed_with_variants(const lexicon_index* index, token* t) {
    try_spelling_variants(t, [&](const unit* form) {
        lexicon_entry* e = find_entry_indexed(form, index);
        if (e == nullptr) return false;
        copy_entry_tags_to_token(t, e);
        return true;
    });
}

void settle_as_index(packed_lexicon& lexicon) {
    if (!lexicon.has_repeated_forms()) return;
    lexicon_entry* full = lexicon.unpack();
    try {
        std::unordered_map<const lexicon_entry*, std::uint32_t> number;
        std::uint32_t n = 0;
        for (const lexicon_entry* e = full; e != nullptr; e = e->next) number.emplace(e, n++);
        lexicon_index* index = build_lexicon_index(full);
        for (std::uint32_t k = 0; k < lexicon.size(); ++k)
            lexicon.set_answer(number.at(find_entry_indexed(lexicon.wordform(k), index)));
        free_lexicon_index(index);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

void lookup_packed_with_variants(const packed_lexicon& lexicon, token* t) {
    try_new_spelling_variants(t, [&](const unit* form) { return lexicon.copy_found_tags(form, t); });
}
