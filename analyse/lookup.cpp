// analyse/lookup.cpp: the look-up tagger behind kelfind.
#include "analyse/lookup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analyse/form_cache.h"
#include "corpus/restore.h"
#include "corpus/tagset.h"
#include "platform/process.h"
#include "text/ascii.h"
#include "text/charclass.h"
#include "text/files.h"

namespace {

// A word form lower-cased, as both lexicons are searched with it, and its hash.
struct lowered_form {
    unit key[wordform_width];
    std::uint32_t hash;
    void set(const unit* wordform) {
        // ustrhash, as packed_lexicon::hash_of gives it, taken as the form is lowered.
        hash = ustrcpy_lower_hashed(key, wordform);
    }
};

void lookup_lowered(const packed_lexicon& primary, const packed_lexicon* secondary, const lexicon_entry* defaultset,
                    const lowered_form& form, token* t) {
    if (primary.copy_found_tags(form.key, form.hash, t)) {
        ustrcpy_ascii(t->user_code, "KA1");
    } else if (secondary != nullptr && secondary->copy_found_tags(form.key, form.hash, t)) {
        ustrcpy_ascii(t->user_code, "KA2");
    } else {
        copy_entry_tags_to_token(t, defaultset);
        ustrcpy_ascii(t->user_code, "KA3");
    }
}

}  // namespace

void lookup_token(const packed_lexicon& primary, const packed_lexicon* secondary, const lexicon_entry* defaultset,
                  token* t) {
    lowered_form form;
    form.set(t->wordform);
    lookup_lowered(primary, secondary, defaultset, form, t);
}

namespace {

// 1 when a handle is no longer usable (a loader closed every stream).
bool lost(stream s) { return stream_error(s) != 0; }

}  // namespace

int lookup_file(const char* input, const char* output, const char* primary_name, const char* secondary_name,
                const char* defaultset_name, bool* tags_plain) {
    stream in = open_unicode_input(
        input, [](const char*) { std::puts("Error opening original file!"); },
        [](const char*) { err_printf("Specified source file not recognised as Unicode!"); });
    if (!in) return 1;
    stream out = create_unicode_output(
        output, [](const char*) { std::puts("Error opening processed file!"); },
        [](const char*) { std::puts("Error writing to processed file!"); });
    if (!out) return 1;

    packed_lexicon primary;
    bool has_primary = primary.load(primary_name);
    packed_lexicon secondary;
    bool has_secondary = !strsame(secondary_name, "NULL");
    bool secondary_loaded = has_secondary && secondary.load(secondary_name);
    lexicon_entry* defaultset = load_defaultset(defaultset_name);
    if (!has_primary || (has_secondary && !secondary_loaded) || !defaultset) {
        std::free(defaultset);
        close_all_streams();
        return 1;
    }
    // A lexicon that could not be closed after reading has closed every
    // stream (and said so); the input and output are gone with them.
    if (lost(in) || lost(out)) {
        std::free(defaultset);
        close_all_streams();
        return 1;
    }

    // The lexicons' tags are read as the token reader reads tags.
    if (tags_plain) *tags_plain = plain_tags(defaultset);
    token_ptr t{new_token()};
    form_cache cache{form_cache::bytes_of(input)};
    // A form new to the cache is looked up lower-cased in both lexicons: it
    // is lowered and hashed once, when it is asked for ahead, and kept in its
    // slot for the look-up.
    std::vector<lowered_form> asked(form_cache::run_size);
    auto ahead = [&](unsigned slot, const unit* form) {
        lowered_form& f = asked[slot];
        if (form != nullptr) f.set(form);
        primary.prefetch_hashed(f.hash, form == nullptr);
        if (has_secondary) secondary.prefetch_hashed(f.hash, form == nullptr);
    };
    const packed_lexicon* second = has_secondary ? &secondary : nullptr;
    int result = cache.tag_stream(
        in, out, t.get(),
        [&](token* u, unsigned slot) {
            if (slot != form_cache::no_slot) {
                lookup_lowered(primary, second, defaultset, asked[slot], u);
            } else {
                lookup_token(primary, second, defaultset, u);
            }
            return true;
        },
        ahead);
    std::free(defaultset);
    if (result != 0) return result;
    primary = packed_lexicon{};
    secondary = packed_lexicon{};
    if (close_input(in, input, [](const char*) { std::puts("Error closing original file!"); }) != 0) return 1;
    return finish_output(out, output, [](const char*) { std::puts("Error closing processed file!"); });
}
