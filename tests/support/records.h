// tests/support/records.h: builders of the suite's records for unit tests
// (ustrings, lexicon entries, lexicons) and their tags as readable text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "tests/support/utf16.h"

namespace kt {

// Copies the units of s and a terminator into dst.
inline void set_ustr(unit* dst, std::u16string_view s) {
    std::copy(s.begin(), s.end(), dst);
    dst[s.size()] = 0;
}

// A ustring from UTF-8 text (units of the BMP only, as the fixtures need).
inline std::vector<unit> us(const std::string& utf8) {
    std::string bytes = utf16le(utf8);
    std::vector<unit> s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<unit>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8));
    s.push_back(0);
    return s;
}

// Units as UTF-8, for comparisons and failure messages.
inline std::string u8(std::u16string_view s) {
    std::string bytes;
    for (char16_t c : s) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return to_utf8(bytes);
}
// A ustring (up to its terminator) as UTF-8.
inline std::string u8(const unit* s) { return u8(u16(s)); }

// 8-bit text unit for unit, as "w10003" for numbered word forms.
inline std::u16string u16_of(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The tags of a token or entry up to its first empty slot, as "NN/5 JJ" (a
// value of 0 not shown).
template <class Record, class Value>
std::string tag_list(const Record& r, const Value* values) {
    std::string s;
    for (int i = 0; i < tag_slots && r.tags[i][0] != 0; ++i) {
        if (i) s += ' ';
        s += u8(r.tags[i]);
        if (values[i] != 0) s += "/" + std::to_string(values[i]);
    }
    return s;
}
inline std::string tags_of(const token& t) { return tag_list(t, t.probs); }
inline std::string tags_of(const lexicon_entry& e) { return tag_list(e, e.counts); }

// Tags from a text such as u"VB/60 NN/300" into the slots of a token or entry
// from the first on (tags separated by one blank, each with an optional
// decimal count, a tag longer than a slot cut to its width); the slots after
// them are left as they are.
template <class Record, class Value>
void set_tag_list(Record& r, Value* values, std::u16string_view tags) {
    int slot = 0;
    while (!tags.empty() && slot < tag_slots) {
        std::u16string_view item = tags.substr(0, tags.find(u' '));
        tags.remove_prefix(std::min(tags.size(), item.size() + 1));
        std::u16string_view tag = item.substr(0, item.find(u'/'));
        set_ustr(r.tags[slot], tag.substr(0, tag_width - 1));
        std::uint32_t count = 0;
        for (char16_t c : item.substr(std::min(item.size(), tag.size() + 1))) count = count * 10 + (c - u'0');
        values[slot++] = static_cast<Value>(count);
    }
}

// A new entry of the word form with the tags of a text as set_tag_list reads it.
inline lexicon_entry* entry_of(std::u16string_view wordform, std::u16string_view tags = u"") {
    lexicon_entry* e = new_entry();
    set_ustr(e->wordform, wordform);
    set_tag_list(*e, e->counts, tags);
    return e;
}

// A lexicon of (word form, tags text) lines in the given order, as entry_of makes them.
inline lexicon_entry* lexicon_of(const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
    lexicon_entry* first = nullptr;
    lexicon_entry** tail = &first;
    for (const auto& [form, tags] : lines) {
        *tail = entry_of(form, tags);
        tail = &(*tail)->next;
    }
    return first;
}

// A new packed lexicon of the entries of `list` in order; releases the list.
inline packed_lexicon* packed_of(lexicon_entry* list) {
    auto* packed = new packed_lexicon;
    for (const lexicon_entry* e = list; e != nullptr; e = e->next) packed->add(e);
    free_lexicon(list);
    return packed;
}

}  // namespace kt
