// Lexicon files of any bytes through load_lexicon; what it reads is saved
// with save_lexicon and the list released.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "corpus/lexicon.h"
#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"

// Sets no fatal-stop hook; only names the reports of fz's checks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::report_checks_as("lexicon_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fz::write_file("lexicon.lex", data, size);
    lexicon_entry* lexicon = load_lexicon(path.c_str());
    if (open_stream_count() != 0) fz::fail("streams left open by load_lexicon");
    // Every entry needs its id, word form and each tag slot terminated within their widths, and a
    // non-empty word form; the list is freed before fz::fail is called.
    for (const lexicon_entry* e = lexicon; e != nullptr; e = e->next) {
        bool ok = fz::terminated(e->id, entry_id_width) && fz::terminated(e->wordform, wordform_width) &&
                  e->wordform[0] != 0;
        for (int k = 0; k < tag_slots; ++k) ok = ok && fz::terminated(e->tags[k], tag_width);
        if (!ok) {
            free_lexicon(lexicon);
            fz::fail("an entry has an empty word form or a field without a terminator");
        }
    }
    // A null list is not saved.
    if (lexicon != nullptr) {
        std::string copy = fz::work_dir() + "/saved.lex";
        // The list is freed before r is tested, so it is released whether saving succeeded or not.
        int r = save_lexicon(lexicon, copy.c_str(), 1);
        free_lexicon(lexicon);
        if (r != 0) fz::fail("save_lexicon failed");
        if (open_stream_count() != 0) fz::fail("streams left open by save_lexicon");
    }
    return 0;
}
