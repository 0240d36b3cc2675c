// analyse/parameters.cpp: reading the parameters file and loading its resources.
//
// Each key costs one pass from the start of the file: the stream is rewound
// after every key, so the order of the keys in the file does not matter.
#include "analyse/parameters.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "corpus/sort.h"
#include "corpus/tagset.h"
#include "platform/process.h"
#include "text/ascii.h"
#include "text/files.h"
#include "text/messages.h"

namespace {

// A sliding window of the last n units read, behind the zero units it starts with.
struct key_window {
    unit* units = nullptr;  // n units and a terminator
    unsigned n = 0;

    bool make(unsigned length) {
        n = length;
        units = new (std::nothrow) unit[n + 1]();
        return units != nullptr;
    }
    ~key_window() { delete[] units; }
    bool holds(const unit* key) const { return ustrsame(units, key) != 0; }
    // Drops the first unit and puts u in the last place.
    void push(unit u) {
        if (n == 0) return;
        std::memmove(units, units + 1, (n - 1) * sizeof(unit));
        units[n - 1] = u;
    }
};

// Runs op with the 8-bit key widened; no_memory when it cannot be widened.
template <class Op>
key_result with_wide_key(const char* key, Op op) {
    unit* wide = ustr_from_ascii(key);
    if (wide == nullptr) {
        err_memory();
        close_all_streams();
        return key_result::no_memory;
    }
    key_result result = op(wide);
    std::free(wide);
    return result;
}

// Reads a value: every unit up to the next CR LF (not included) or the end of
// the file. Only a failed read ends the file here, so a unit FFFF stays in the
// value. The buffer keeps the first parameter_value_width - 1 units; gives
// false when the value held more.
bool read_value(unit* buf, stream in) {
    const int room = parameter_value_width - 1;
    int kept = 0;
    bool fitted = true;
    bool pending = false;  // each unit is stored one step late, so that the
    unit prev = 0;         // CR of the closing CR LF is never stored
    for (;;) {
        int lo = stream_getc(in);
        int hi = lo < 0 ? -1 : stream_getc(in);
        if (hi < 0) break;
        unit c = static_cast<unit>(lo | (hi << 8));
        if (pending && prev == 0x000D && c == 0x000A) {
            pending = false;
            break;
        }
        if (pending) {
            if (kept < room) buf[kept++] = prev;
            else fitted = false;
        }
        prev = c;
        pending = true;
    }
    if (pending) {
        if (kept < room) buf[kept++] = prev;
        else fitted = false;
    }
    buf[kept] = 0;
    return fitted;
}

int hex_digit(unit u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// The bound given by the first four units of a range value, or fallback when
// any of them (the terminator of a shorter value included) is no hex digit.
std::uint16_t range_bound(const unit* value, std::uint16_t fallback) {
    unsigned bound = 0;
    for (int k = 0; k < 4; ++k) {
        int d = hex_digit(value[k]);
        if (d < 0) return fallback;
        bound = bound * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(bound);
}

enum class step { absent, found, failed };

// One reading of the parameters file, key by key.
class parameters_reader {
public:
    parameters_reader(const char* name, stream in) : name_(name), in_(in) {}

    // Seeks the key from the start of the file and reads its value into value_.
    // wanted_whole: a value that does not fit the buffer is a failure.
    step seek(const char* key, bool wanted_whole) {
        if (stream_rewind(in_) != 0) {
            // Only a dead handle refuses the rewind: a loader has closed every
            // stream after a failed close of its own file.
            err_reading(name_);
            close_all_streams();
            return step::failed;
        }
        key_result r = seek_key_ascii(in_, key);
        if (r == key_result::no_memory) return step::failed;
        if (r != key_result::found) return step::absent;
        if (!read_value(value_, in_) && wanted_whole) {
            err_printf("The value of %s in %s is longer than %d units!\n", key, name_, parameter_value_width - 1);
            close_all_streams();
            return step::failed;
        }
        return step::found;
    }

    // A file-name key: the path, or null for an absent key and for "NULL".
    // Gives false after a failure.
    bool path(const char* key, char** path) {
        step s = seek(key, true);
        if (s == step::failed) return false;
        if (s == step::absent) return true;
        char* narrow = ascii_from_ustr(value_);
        if (narrow == nullptr) {
            close_all_streams();
            return false;
        }
        if (strsame(narrow, "NULL")) {
            std::free(narrow);
            return true;
        }
        *path = narrow;
        return true;
    }

    // A lexicon key: loads the named file, its entries into a new arena.
    // Gives false after a failure.
    bool lexicon(const char* key, char** path, lexicon_entry** lexicon, entry_arena** arena) {
        if (!this->path(key, path)) return false;
        if (*path == nullptr) return true;
        *arena = new (std::nothrow) entry_arena;
        if (*arena == nullptr) {
            err_memory();
            close_all_streams();
            return false;
        }
        *lexicon = load_lexicon(*path, **arena);
        if (*lexicon == nullptr) {
            close_all_streams();  // the loader may have left ours open (no entries)
            return false;
        }
        return true;
    }

    // A lexicon key for look-ups only: loads the named file packed and settles
    // its answers. Gives false after a failure.
    bool packed(const char* key, char** path, packed_lexicon** lexicon) {
        if (!this->path(key, path)) return false;
        if (*path == nullptr) return true;
        *lexicon = new (std::nothrow) packed_lexicon;
        if (*lexicon == nullptr) {
            err_memory();
            close_all_streams();
            return false;
        }
        if (!(*lexicon)->load(*path)) {
            close_all_streams();  // the loader may have left ours open (no entries)
            return false;
        }
        settle_as_index(**lexicon);
        return true;
    }

    // A tag-set key: the parsed set, or null for an absent key.
    bool tagset(const char* key, lexicon_entry** set) {
        step s = seek(key, true);
        if (s == step::failed) return false;
        if (s == step::found) *set = parse_tagset(value_);
        return true;
    }

    // A range key: the bound, or fallback for an absent or invalid value.
    bool range(const char* key, std::uint16_t fallback, std::uint16_t* bound) {
        step s = seek(key, false);
        if (s == step::failed) return false;
        *bound = s == step::found ? range_bound(value_, fallback) : fallback;
        return true;
    }

private:
    const char* name_;
    stream in_;
    unit value_[parameter_value_width];
};

bool read_all(parameters_reader& r, parameters* p) {
    if (!r.packed("lexicon-1:", &p->lexicon1_path, &p->lexicon1)) return false;
    if (!r.packed("lexicon-2:", &p->lexicon2_path, &p->lexicon2)) return false;
    lexicon_entry* lexicon = nullptr;
    if (!r.lexicon("affixlist:", &p->affixlist_path, &lexicon, &p->affixlist_entries)) return false;
    if (lexicon != nullptr) {
        // A failed sort has printed the memory message and closed all
        // streams; the entries go with their arena.
        p->affixlist = sort_lexicon(lexicon, compare_length_longest_first);
        if (p->affixlist == nullptr) return false;
    }
    return r.tagset("defaultset:", &p->defaultset) && r.tagset("numberset:", &p->numberset) &&
           r.tagset("formulaset:", &p->formulaset) && r.tagset("outrangeset:", &p->outrangeset) &&
           r.range("bottom-of-range:", 0x0000, &p->bottom_of_range) &&
           r.range("top-of-range:", 0xFFFF, &p->top_of_range);
}

}  // namespace

key_result seek_key(stream in, const unit* key) {
    key_window w;
    if (!w.make(ustrlen(key))) {
        err_memory();
        close_all_streams();
        return key_result::no_memory;
    }
    for (;;) {
        if (w.holds(key)) return key_result::found;
        unit u = read_unit(in);
        if (u == end_of_file_unit) return key_result::not_found;
        w.push(u);
    }
}

key_result seek_key_ascii(stream in, const char* key) {
    return with_wide_key(key, [&](const unit* wide) { return seek_key(in, wide); });
}

key_result copy_until_key(stream in, stream out, const unit* key) {
    key_window w;
    if (!w.make(ustrlen(key))) {
        err_memory();
        close_all_streams();
        return key_result::no_memory;
    }
    auto write_failed = [] {
        err_writing("[unknown output file]");
        close_all_streams();
        return key_result::write_failed;
    };
    // The window holds `held` units read and not yet written, at its end.
    unsigned held = 0;
    for (;;) {
        if (w.holds(key)) return write_ustring(key, out) == 1 ? key_result::found : write_failed();
        if (held == w.n && w.n > 0) {
            if (write_unit(w.units[0], out) != w.units[0]) return write_failed();
            --held;
        }
        unit u = read_unit(in);
        if (u == end_of_file_unit) {
            for (unsigned k = w.n - held; k < w.n; ++k)
                if (write_unit(w.units[k], out) != w.units[k]) return write_failed();
            return key_result::not_found;
        }
        w.push(u);
        ++held;
    }
}

key_result copy_until_key_ascii(stream in, stream out, const char* key) {
    return with_wide_key(key, [&](const unit* wide) { return copy_until_key(in, out, wide); });
}

parameters* load_parameters(const char* name) {
    stream in = open_unicode_input(name);
    if (!in) return nullptr;
    parameters* p = new (std::nothrow) parameters{0x0000, 0xFFFF, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (p == nullptr) {
        err_memory();
        close_all_streams();
        return nullptr;
    }
    parameters_reader reader(name, in);
    if (!read_all(reader, p)) {
        free_parameters(p);
        return nullptr;
    }
    if (close_input(in, name) != 0) {
        free_parameters(p);
        return nullptr;
    }
    return p;
}

void free_parameters(parameters* p) {
    if (p == nullptr) return;
    delete p->lexicon1;
    delete p->lexicon2;
    if (p->affixlist_entries != nullptr)
        delete p->affixlist_entries;
    else
        free_lexicon(p->affixlist);
    std::free(p->lexicon1_path);
    std::free(p->lexicon2_path);
    std::free(p->affixlist_path);
    std::free(p->defaultset);
    std::free(p->numberset);
    std::free(p->formulaset);
    std::free(p->outrangeset);
    delete p;
}
