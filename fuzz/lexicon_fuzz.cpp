// Lexicon files of any bytes through load_lexicon; what it reads is saved
// with save_lexicon and the list released.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "corpus/lexicon.h"
#include "fuzz/support/fuzz_file.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace {

// libFuzzer's -close_fd_mask hides standard error from the readers' messages;
// a failed check is told on a copy of it taken at start-up.
int report_fd = 2;

[[noreturn]] void fail(const char* what) {
    dprintf(report_fd, "lexicon_fuzz: %s\n", what);
    std::abort();
}

// A step back over units just read cannot fail on a regular file, and memory
// does not run out here: a fatal stop is a fault of the reader.
void fatal_stop_reached() { fail("fatal stop reached"); }

bool terminated(const unit* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    report_fd = dup(2);
    set_fatal_stop_hook(fatal_stop_reached);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fz::write_file("lexicon.lex", data, size);
    lexicon_entry* lexicon = load_lexicon(path.c_str());
    if (open_stream_count() != 0) fail("streams left open by load_lexicon");
    for (const lexicon_entry* e = lexicon; e != nullptr; e = e->next) {
        bool ok = terminated(e->id, entry_id_width) && terminated(e->wordform, wordform_width) &&
                  e->wordform[0] != 0;
        for (int k = 0; k < tag_slots; ++k) ok = ok && terminated(e->tags[k], tag_width);
        if (!ok) {
            free_lexicon(lexicon);
            fail("an entry has an empty word form or a field without a terminator");
        }
    }
    if (lexicon != nullptr) {
        std::string copy = fz::work_dir() + "/saved.lex";
        int r = save_lexicon(lexicon, copy.c_str(), 1);
        free_lexicon(lexicon);
        if (r != 0) fail("save_lexicon failed");
        if (open_stream_count() != 0) fail("streams left open by save_lexicon");
    }
    return 0;
}
