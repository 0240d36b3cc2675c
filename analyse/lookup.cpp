// analyse/lookup.cpp: the look-up tagger behind kelfind.
#include "analyse/lookup.h"

#include <cstdio>
#include <cstdlib>

#include "corpus/tagset.h"
#include "platform/process.h"
#include "text/ascii.h"
#include "text/charclass.h"
#include "text/files.h"

void lookup_token(const wordform_index& primary, const wordform_index* secondary, const lexicon_entry* defaultset,
                  token* t) {
    unit key[wordform_width];
    ustrcpy(key, t->wordform);
    ustrlower(key);
    if (const lexicon_entry* e = primary.find(key)) {
        copy_entry_tags_to_token(t, e);
        ustrcpy_ascii(t->user_code, "KA1");
    } else if (const lexicon_entry* e2 = secondary ? secondary->find(key) : nullptr) {
        copy_entry_tags_to_token(t, e2);
        ustrcpy_ascii(t->user_code, "KA2");
    } else {
        copy_entry_tags_to_token(t, defaultset);
        ustrcpy_ascii(t->user_code, "KA3");
    }
}

namespace {

// 1 when a handle is no longer usable (a loader closed every stream).
bool lost(stream s) { return stream_error(s) != 0; }

}  // namespace

int lookup_file(const char* input, const char* output, const char* primary_name, const char* secondary_name,
                const char* defaultset_name) {
    stream in = open_unicode_input(
        input, [](const char*) { std::puts("Error opening original file!"); },
        [](const char*) { err_printf("Specified source file not recognised as Unicode!"); });
    if (!in) return 1;
    stream out = create_unicode_output(
        output, [](const char*) { std::puts("Error opening processed file!"); },
        [](const char*) { std::puts("Error writing to processed file!"); });
    if (!out) return 1;

    lexicon_ptr primary(load_lexicon(primary_name));
    lexicon_ptr secondary;
    bool has_secondary = !strsame(secondary_name, "NULL");
    if (has_secondary) secondary.reset(load_lexicon(secondary_name));
    lexicon_entry* defaultset = load_defaultset(defaultset_name);
    if (!primary || (has_secondary && !secondary) || !defaultset) {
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

    wordform_index primary_index(primary.get());
    wordform_index secondary_index(secondary.get());
    int result = 0;
    while (token* t = load_token(in)) {
        if (t->tags[0][0] == 0) lookup_token(primary_index, secondary ? &secondary_index : nullptr, defaultset, t);
        int failed = write_token(t, out);
        std::free(t);
        if (failed) {
            result = 1;
            break;
        }
    }
    std::free(defaultset);
    if (result != 0) return result;
    primary.reset();
    secondary.reset();
    if (close_input(in, input, [](const char*) { std::puts("Error closing original file!"); }) != 0) return 1;
    return finish_output(out, output, [](const char*) { std::puts("Error closing processed file!"); });
}
