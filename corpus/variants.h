// corpus/variants.h: look-up of a token under its spelling variants.
//
// A word form in running text may differ from the form a lexicon lists: by
// capitals, Hebrew points or Arabic vowel marks, zero-width joiners, or a
// final virama. The spelling-variant sequence tries, after the word form
// itself, the normalised forms that the script of its first unit calls for,
// each made from a fresh copy of the word form, and stops at the first hit:
//
//   lower-cased           Cyrillic (12), Greek (17), Latin (29)
//   points removed        Arabic (1), Hebrew (22)
//   joiners removed       Arabic, Hebrew and the ten Indic scripts
//                         (4 14 18 19 25 31 36 38 44 45)
//   final virama removed  the ten Indic scripts
//
// Every other script (0 included) gets the word form alone. No variant
// combines two normalisations; the token's own word form is never changed.
#pragma once

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "text/charclass.h"
#include "text/ustring.h"

namespace variant_detail {

enum class variant { lowered, unpointed, unjoined, unviramaed };

// 1 when the sequence tries this variant for a word form of script s.
int tried_for_script(variant v, int s);
// Copies the word form into buf (100 units) and applies one normalisation.
void make_variant(unit* buf, const unit* wordform, variant v);

}  // namespace variant_detail

// Runs the sequence over the token's word form. `attempt(form)` tries one form
// and gives true on a hit; the sequence stops at the first hit and gives 1,
// or gives 0 when no form hit. What a try does to the token is the caller's.
template <class Attempt>
int try_spelling_variants(const token* t, Attempt&& attempt) {
    using variant_detail::variant;
    if (attempt(static_cast<const unit*>(t->wordform))) return 1;
    const int s = script_of(t->wordform[0]);
    unit buf[wordform_width];
    for (variant v : {variant::lowered, variant::unpointed, variant::unjoined, variant::unviramaed}) {
        if (!variant_detail::tried_for_script(v, s)) continue;
        variant_detail::make_variant(buf, t->wordform, v);
        if (attempt(static_cast<const unit*>(buf))) return 1;
    }
    return 0;
}

// The forms that try_new_spelling_variants tries for a word form, each made
// once, when first asked for: for a word form tried in several places in
// turn. The word form must stay as it is while the forms are in use.
class spelling_variant_forms {
public:
    explicit spelling_variant_forms(const unit* wordform) : script_(script_of(wordform[0])) { forms_[0] = wordform; }
    // The k-th form tried, from 0 (the word form itself), or null past the last.
    const unit* form(unsigned k) {
        while (k >= made_)
            if (!make_next()) return nullptr;
        return forms_[k];
    }

private:
    bool make_next();
    int script_;
    unsigned next_ = 0;  // the next normalisation of the sequence to make
    unsigned made_ = 1;  // forms made
    const unit* forms_[5];
    unit variants_[4][wordform_width];
};

// try_spelling_variants for a try that leaves the token as it was when it
// misses: a variant equal to the word form would miss again, and is passed
// over.
template <class Attempt>
int try_new_spelling_variants(const token* t, Attempt&& attempt) {
    spelling_variant_forms forms(t->wordform);
    for (unsigned k = 0; const unit* form = forms.form(k); ++k)
        if (attempt(form)) return 1;
    return 0;
}

// The sequence over a plain lexicon: each try a find_entry; at the first entry
// found its tags move into the token (copy_entry_tags_to_token), even when it
// holds none. A null lexicon is find_entry's fatal stop, at the first try.
// No program of the suite calls this.
void lookup_token_with_variants(lexicon_entry* lexicon, token* t);
