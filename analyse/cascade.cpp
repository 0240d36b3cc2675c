// analyse/cascade.cpp: the stages of the analysis cascade and the file loop.
#include "analyse/cascade.h"

#include <cstdio>
#include <new>
#include <utility>

#include "analyse/form_cache.h"
#include "corpus/variants.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/wildcard.h"

namespace {

bool is_tagged(const token* t) { return t->tags[0][0] != 0; }

void set_user_code(token* t, const char* code) {
    int k = 0;
    for (; code[k] != 0 && k < user_code_width - 1; ++k) t->user_code[k] = static_cast<unit>(code[k]);
    t->user_code[k] = 0;
}

// What a scan of the word form (at most its field's width) met.
struct form_units {
    bool numeral = false;        // a numeral unit
    bool other = false;          // a unit that is no numeral
    bool not_number = false;     // a unit that is neither numeral nor "." nor ","
    bool in_range = false;       // a unit other than the blank within the range
};

form_units scan_form(const unit* w, unit bottom, unit top) {
    form_units f;
    for (int k = 0; k < wordform_width && w[k] != 0; ++k) {
        unit u = w[k];
        if (is_unumeral(u)) {
            f.numeral = true;
        } else {
            f.other = true;
            if (u != 0x002E && u != 0x002C) f.not_number = true;
        }
        if (u != 0x0020 && bottom <= u && u <= top) f.in_range = true;
    }
    return f;
}

}  // namespace

void apply_numberset(const lexicon_entry* numberset, token* t) {
    form_units f = scan_form(t->wordform, 1, 0);
    if (!f.not_number && f.numeral) copy_entry_tags_to_token(t, numberset);
}

void apply_formulaset(const lexicon_entry* formulaset, token* t) {
    form_units f = scan_form(t->wordform, 1, 0);
    if (f.numeral && f.other) copy_entry_tags_to_token(t, formulaset);
}

void apply_outrangeset(const parameters* p, token* t) {
    form_units f = scan_form(t->wordform, p->bottom_of_range, p->top_of_range);
    if (!f.in_range) copy_entry_tags_to_token(t, p->outrangeset);
}

void apply_affixes(const lexicon_entry* affixlist, token* t, const unit* form) {
    bool suffix_done = false;
    bool other_done = false;
    for (const lexicon_entry* e = affixlist; e != nullptr && !(suffix_done && other_done); e = e->next) {
        bool& done = e->wordform[0] == '#' ? suffix_done : other_done;
        if (!done && wildcard_match(e->wordform, form) == 1) {
            merge_entry_tags_into_token(t, e);
            done = true;
        }
    }
}

void apply_affixes_with_variants(const lexicon_entry* affixlist, token* t) {
    try_spelling_variants(t, [&](const unit* form) {
        apply_affixes(affixlist, t, form);
        return is_tagged(t);
    });
}

affix_index::affix_index(const lexicon_entry* affixlist) : list_(affixlist) {
    try {
        group(affixlist);
    } catch (const std::bad_alloc&) {
        err_memory();
        fatal_stop();
    }
}

void affix_index::group(const lexicon_entry* affixlist) {
    for (const lexicon_entry* e = affixlist; e != nullptr; e = e->next) {
        const std::uint32_t n = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(e);
        suffix_units_.push_back(0);
        const unit* w = e->wordform;
        if (w[0] == '#') {
            unsigned length = ustrlen(w);
            unit last = w[length - 1];
            if (length == 1 || last == '*') {
                suffix_wild_.push_back(n);
            } else {
                by_last_[last].push_back(n);
                suffix_units_[n] = length - 1;
            }
        } else if (w[0] == '*') {
            other_wild_.push_back(n);
        } else {
            by_first_[w[0]].push_back(n);
        }
    }
}

namespace {

// wildcard_match of a "#" pattern whose suffix (the `units` units after the
// "#") is not empty, and a form of `length` units that holds no "#" and no
// "*", with both lengths known: the suffix must fit after the form's first
// unit and match the form's end, a "*" in it matching any unit.
bool suffix_matches(const unit* suffix, unsigned units, const unit* form, unsigned length) {
    if (length < units + 1) return false;
    const unit* tail = form + (length - units);
    for (unsigned k = 0; k < units; ++k)
        if (suffix[k] != tail[k] && suffix[k] != '*') return false;
    return true;
}

}  // namespace

std::uint32_t affix_index::first_match(const positions* grouped, const positions& wild, const unit* form,
                                       unsigned length, bool suffixes) const {
    static const positions empty;
    const positions& a = grouped != nullptr ? *grouped : empty;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < wild.size()) {
        const bool from_group = j == wild.size() || (i < a.size() && a[i] < wild[j]);
        const std::uint32_t n = from_group ? a[i++] : wild[j++];
        const unit* pattern = entries_[n]->wordform;
        if (suffixes && from_group ? suffix_matches(pattern + 1, suffix_units_[n], form, length)
                                   : wildcard_match(pattern, form) == 1)
            return n;
    }
    return none;
}

void affix_index::apply(token* t, const unit* form) const {
    unsigned length = 0;
    for (; form[length] != 0; ++length)
        if (form[length] == '#' || form[length] == '*') return apply_affixes(list_, t, form);
    if (length == 0) return apply_affixes(list_, t, form);
    auto group = [](const std::unordered_map<unit, positions>& groups, unit u) {
        auto it = groups.find(u);
        return it == groups.end() ? nullptr : &it->second;
    };
    std::uint32_t suffix = first_match(group(by_last_, form[length - 1]), suffix_wild_, form, length, true);
    std::uint32_t other = first_match(group(by_first_, form[0]), other_wild_, form, length, false);
    // Both merges in list order, as the walk of the list makes them.
    if (other < suffix) std::swap(suffix, other);
    if (suffix != none) merge_entry_tags_into_token(t, entries_[suffix]);
    if (other != none) merge_entry_tags_into_token(t, entries_[other]);
}

namespace {

// The cascade on one untagged token; true when it set the user code. The
// affix stage goes through `affixes` when given (built from p->affixlist).
// form_hash, when given, is the word form's packed_lexicon::hash_of.
bool run_cascade(const parameters* p, token* t, const affix_index* affixes, const std::uint32_t* form_hash) {
    auto tagged_as = [&](const char* code) {
        if (!is_tagged(t)) return false;
        set_user_code(t, code);
        return true;
    };
    // The spelling variants are made, and hashed, once for all the stages
    // that try them.
    spelling_variant_forms forms(t->wordform);
    std::uint32_t hashes[5];
    unsigned hashed = 0;
    if (form_hash != nullptr) hashes[hashed++] = *form_hash;
    auto look_up = [&](const packed_lexicon& lexicon) {
        for (unsigned k = 0; const unit* form = forms.form(k); ++k) {
            if (k == hashed) hashes[hashed++] = packed_lexicon::hash_of(form);
            if (lexicon.copy_found_tags(form, hashes[k], t)) return;
        }
    };
    if (p->lexicon1 != nullptr) {
        look_up(*p->lexicon1);
        if (tagged_as("KA1")) return true;
    }
    if (p->lexicon2 != nullptr) {
        look_up(*p->lexicon2);
        if (tagged_as("KA2")) return true;
    }
    if (p->numberset != nullptr) {
        apply_numberset(p->numberset, t);
        if (tagged_as("KA4")) return true;
    }
    if (p->formulaset != nullptr) {
        apply_formulaset(p->formulaset, t);
        if (tagged_as("KA5")) return true;
    }
    if (p->outrangeset != nullptr) {
        apply_outrangeset(p, t);
        if (tagged_as("KA6")) return true;
    }
    if (p->affixlist != nullptr) {
        if (affixes != nullptr) {
            // A try that matches no pattern with tags leaves the token as it was.
            for (unsigned k = 0; const unit* form = forms.form(k); ++k) {
                affixes->apply(t, form);
                if (is_tagged(t)) break;
            }
        } else {
            apply_affixes_with_variants(p->affixlist, t);
        }
        if (tagged_as("KA7")) return true;
    }
    if (p->defaultset != nullptr) {
        copy_entry_tags_to_token(t, p->defaultset);
        set_user_code(t, "KA9");
        return true;
    }
    return false;
}

}  // namespace

void analyse_token(const parameters* p, token* t) { run_cascade(p, t, nullptr, nullptr); }

int analyse_file(const char* input, const char* output, const parameters* p) {
    stream in = open_unicode_input(input, [](const char*) { std::puts("Error opening original file!"); });
    if (!in) return 1;
    stream out = create_unicode_output(
        output, [](const char*) { std::puts("Error opening processed file!"); },
        [](const char*) { std::puts("Error writing to processed file!"); });
    if (!out) return 1;
    token_ptr t{new_token()};
    form_cache cache{form_cache::bytes_of(input)};
    affix_index affixes(p->affixlist);
    // A form new to the cache is most often looked up as it stands in both
    // lexicons: it is hashed once, when it is asked for ahead, and the hash
    // kept in its slot for the look-up.
    std::uint32_t asked[form_cache::run_size];
    auto ahead = [&](unsigned slot, const unit* form) {
        if (form != nullptr) asked[slot] = packed_lexicon::hash_of(form);
        if (p->lexicon1 != nullptr) p->lexicon1->prefetch_hashed(asked[slot], form == nullptr);
        if (p->lexicon2 != nullptr) p->lexicon2->prefetch_hashed(asked[slot], form == nullptr);
    };
    auto cascade = [&](token* u, unsigned slot) {
        return run_cascade(p, u, &affixes, slot != form_cache::no_slot ? &asked[slot] : nullptr);
    };
    if (cache.tag_stream(in, out, t.get(), cascade, ahead) != 0) {
        err_writing(output);
        close_all_streams();
        return 1;
    }
    if (close_input(in, input) != 0) return 1;
    return finish_output(out, output);
}
