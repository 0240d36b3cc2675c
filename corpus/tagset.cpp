// corpus/tagset.cpp: the one grammar of tag-set texts, over a file or a ustring.
#include "corpus/tagset.h"

#include <cstdio>

#include "corpus/units.h"
#include "platform/process.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"

namespace {

// Units of a ustring; the terminator is the end, never read past.
struct ustring_source {
    const unit* text;
    unsigned pos = 0;
    bool next(unit& u) {
        if (text[pos] == 0) return false;
        u = text[pos++];
        return true;
    }
    bool put_back() {
        --pos;
        return true;
    }
};

// Units of a file; the end-of-file unit is the end. Only units that were
// really read are ever stepped back over.
struct file_source {
    stream in;
    bool next(unit& u) {
        u = read_unit(in);
        return u != end_of_file_unit;
    }
    bool put_back() { return unread_unit(in) == 0; }
};

enum class parse_result { ok, rewind_failed };

// Fills e's slots from the source by the tag-set grammar.
template <class Source>
parse_result parse_items(Source& src, lexicon_entry* e) {
    for (int slot = 0; slot < tag_slots; ++slot) {
        unit c;
        bool more = src.next(c);
        while (more && is_uspace(c)) more = src.next(c);
        if (!more) return parse_result::ok;
        unit* tag = e->tags[slot];
        int n = 0;
        tag[n++] = c;  // the first unit always belongs to the tag
        bool slash = false;
        for (int k = 0; k < tag_width - 1; ++k) {
            more = src.next(c);
            if (!more || is_uspace(c)) break;
            if (c == u'/') {
                slash = true;
                break;
            }
            if (n < tag_width - 1) tag[n++] = c;  // the 10th unit of a long tag is lost
        }
        tag[n] = 0;
        if (!more) return parse_result::ok;
        if (!slash) continue;
        unit d1, d2;
        if (!src.next(d1)) return parse_result::ok;
        bool have_d2 = src.next(d2);
        if (!is_ascii_digit(d1)) {
            // No value: read again from d1 on.
            if ((have_d2 && !src.put_back()) || !src.put_back()) return parse_result::rewind_failed;
        } else if (!have_d2 || !is_ascii_digit(d2)) {
            e->counts[slot] = d1 - 48u;
            if (have_d2 && !src.put_back()) return parse_result::rewind_failed;
        } else {
            e->counts[slot] = (d1 - 48u) * 10 + (d2 - 48u);
        }
    }
    return parse_result::ok;
}

}  // namespace

lexicon_entry* parse_tagset(const unit* text) {
    lexicon_entry* e = new_entry();
    ustring_source src{text};
    parse_items(src, e);
    return e;
}

lexicon_entry* load_defaultset(const char* name) {
    lexicon_entry* e = new_entry();
    stream in = open_unicode_input(
        name, [](const char*) { std::printf("Error opening default set file!\n"); },
        [](const char*) { err_printf("Specified default set file not recognised as Unicode!"); });
    if (!in) {
        std::free(e);
        return nullptr;
    }
    file_source src{in};
    if (parse_items(src, e) != parse_result::ok) {
        err_reading(name);
        close_all_streams();
        std::free(e);
        return nullptr;
    }
    if (close_stream(in) != 0) {
        err_closing(name);
        close_all_streams();
        std::free(e);
        return nullptr;
    }
    return e;
}
