// corpus/variants.cpp: the spelling-variant sequence.
#include "corpus/variants.h"

namespace variant_detail {

namespace {

// Gives 1 only for script numbers 12, 17 and 29; the two predicates below work the same way on
// their own lists.
bool is_case_script(int s) { return s == 12 || s == 17 || s == 29; }
bool is_pointed_script(int s) { return s == 1 || s == 22; }
bool is_indic_script(int s) {
    switch (s) {
    case 4: case 14: case 18: case 19: case 25: case 31: case 36: case 38: case 44: case 45:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Nonzero when v is made for script s: lowered needs a case script, unpointed a pointed one,
// unviramaed an Indic one, unjoined either of the last two.
int tried_for_script(variant v, int s) {
    switch (v) {
    case variant::lowered: return is_case_script(s);
    case variant::unpointed: return is_pointed_script(s);
    case variant::unjoined: return is_pointed_script(s) || is_indic_script(s);
    case variant::unviramaed: return is_indic_script(s);
    }
    return 0;
}

// buf must hold wordform_width units; at most 99 units are copied, then changed in place.
void make_variant(unit* buf, const unit* wordform, variant v) {
    // The token's word form ends within its field; the bound keeps a copy of
    // a damaged record inside the buffer all the same.
    int k = 0;
    for (; k < wordform_width - 1 && wordform[k] != 0; ++k) buf[k] = wordform[k];
    buf[k] = 0;
    switch (v) {
    case variant::lowered: ustrlower(buf); break;
    case variant::unpointed: strip_points(buf); break;
    case variant::unjoined: strip_joiners(buf); break;
    case variant::unviramaed: strip_final_virama(buf); break;
    }
}

}  // namespace variant_detail

// Steps through the four variants in fixed order, skipping those not made for script_ or equal to
// forms_[0]. next_ advances first, so no variant is tried twice.
bool spelling_variant_forms::make_next() {
    using variant_detail::variant;
    static constexpr variant sequence[] = {variant::lowered, variant::unpointed, variant::unjoined, variant::unviramaed};
    while (next_ < 4) {
        const variant v = sequence[next_++];
        if (!variant_detail::tried_for_script(v, script_)) continue;
        // A skipped variant leaves made_ unchanged, so the next one reuses this buffer.
        unit* buf = variants_[made_ - 1];
        variant_detail::make_variant(buf, forms_[0], v);
        if (ustrsame(buf, forms_[0])) continue;
        forms_[made_++] = buf;
        return true;
    }
    return false;
}

void lookup_token_with_variants(lexicon_entry* lexicon, token* t) {
    // Copies the tags of the first form's lexicon entry into t; false when there is none.
    try_spelling_variants(t, [&](const unit* form) {
        lexicon_entry* e = find_entry(form, lexicon);
        if (e == nullptr) return false;
        copy_entry_tags_to_token(t, e);
        return true;
    });
}
