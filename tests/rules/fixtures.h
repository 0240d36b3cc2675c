// tests/rules/fixtures.h: tokens and chains written compactly for the rule tests.
//
//   chain c({"the DT", "<p> NULL", "dog NN/60 VB/40", "x"});
//   "word" alone is an untagged token; tags are blank-separated, "/NN" a probability.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "rules/rule.h"
#include "rules/tokenchain.h"
#include "tests/support/records.h"
#include "tests/support/utf16.h"

namespace rt {

// A ustring from a UTF-8 literal (ASCII and BMP characters).
inline constexpr auto& u = kt::us;

inline std::string narrow(const unit* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s < 0x80 ? *s : '?');
    return out;
}

inline void set_field(unit* field, int width, const std::string& s) {
    std::vector<unit> v = u(s);
    int n = 0;
    for (; n < width - 1 && v[n]; ++n) field[n] = v[n];
    field[n] = 0;
}

// Tags from "NN/60 VB" into the slots of t (all slots emptied first).
inline void set_tags(token* t, const std::string& tags) {
    clear_token_tags(t);
    kt::set_tag_list(*t, t->probs, kt::u16(u(tags).data()));
}

// "word TAG TAG..." as a new token (released with std::free).
inline token* make_token(const std::string& line) {
    token* t = static_cast<token*>(std::calloc(1, sizeof(token)));
    size_t sp = line.find(' ');
    set_field(t->wordform, wordform_width, line.substr(0, sp));
    set_field(t->user_code, user_code_width, "***");
    if (sp != std::string::npos) set_tags(t, line.substr(sp + 1));
    return t;
}

// The tags of t as "NN/60 VB", up to the first empty slot.
inline std::string tags_of(const token* t) { return kt::tags_of(*t); }

// A chain of tokens built from lines; owns its links.
class chain {
public:
    explicit chain(const std::vector<std::string>& lines) {
        tokenlink* last = nullptr;
        for (const auto& s : lines) {
            tokenlink* l = new_tokenlink();
            l->token = make_token(s);
            l->prev = last;
            if (last) last->next = l; else first_ = l;
            last = l;
            links_.push_back(l);
        }
    }
    ~chain() { free_tokenlinks(first_); }
    chain(const chain&) = delete;
    chain& operator=(const chain&) = delete;

    tokenlink* first() const { return first_; }
    tokenlink* at(size_t i) const { return links_.at(i); }
    token* tok(size_t i) const { return links_.at(i)->token; }
    // Every token as "word TAGS [code]".
    std::string show() const {
        std::string out;
        for (auto* l : links_) {
            if (!out.empty()) out += " | ";
            out += narrow(l->token->wordform) + " " + tags_of(l->token) + " [" +
                   narrow(l->token->user_code) + "]";
        }
        return out;
    }

private:
    tokenlink* first_ = nullptr;
    std::vector<tokenlink*> links_;
};

// A condition record for a test, offset and argument.
inline condition* make_condition(condition_test test, int offset, const std::string& arg) {
    condition* c = new_condition();
    c->test = test;
    c->offset = static_cast<std::int16_t>(offset);
    set_field(c->arg, condition_arg_width, arg);
    return c;
}

}  // namespace rt
