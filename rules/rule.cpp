// The rule records and the reader of rule list files.
//
// The reader works unit by unit. Every field ends at its delimiter, which is
// consumed and not stored; a field is stored only up to its width (keywords
// need at most 15 units, a condition argument 100, an action argument 9) and
// the rest of an over-long argument is read and dropped, so no line of any
// length can overrun a buffer. Passed-over lines are not stored at all.
#include "rules/rule.h"

#include <cstdio>
#include <new>

#include "platform/process.h"
#include "rules/keywords.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"

namespace {

constexpr unit blank = 0x20;
constexpr unit cr = 0x0D;
constexpr unit lf = 0x0A;
constexpr int field_buffer = 500;  // a keyword this long without its blank is refused

// Passes over units up to and including the next pair CR LF. False when the
// file ends first. The end is taken from the failed read, so a unit FFFF in
// the line is passed over as data.
bool pass_over_line(stream in) {
    bool after_cr = false;
    for (;;) {
        int lo = stream_getc(in);
        if (lo < 0) return false;
        int hi = stream_getc(in);
        if (hi < 0) return false;
        unit u = static_cast<unit>(lo | hi << 8);
        if (after_cr && u == lf) return true;
        after_cr = u == cr;
    }
}

// Passes over units up to and including the next LF. False when the file ends first.
bool pass_over_to_lf(stream in) {
    for (;;) {
        unit u = read_unit(in);
        if (u == end_of_file_unit) return false;
        if (u == lf) return true;
    }
}

// Reads a keyword: units up to the first blank, lower-cased. `eof_ends` lets
// the end of the file end the keyword (action lines); otherwise it refuses
// (condition lines). False when refused.
bool read_keyword(stream in, unit* word, bool eof_ends) {
    int n = 0;
    for (;;) {
        unit u = read_unit(in);
        if (u == blank) break;
        if (u == end_of_file_unit) {
            if (eof_ends) break;
            return false;
        }
        if (n == field_buffer - 1) return false;
        word[n++] = u;
    }
    word[n] = 0;
    ustrlower(word);
    return true;
}

// Reads an argument: units up to the first separator or the end of the file,
// keeping at most width - 1 of them. Gives the delimiter read.
unit read_argument(stream in, unit* arg, int width, int* length) {
    int n = 0, kept = 0;
    unit u;
    while (!is_uspace(u = read_unit(in))) {
        if (kept < width - 1) arg[kept++] = u;
        ++n;
    }
    arg[kept] = 0;
    *length = n;
    return u;
}

// Reads the offset field of a prev/next keyword: up to two digits and a blank.
// False when refused.
bool read_offset(stream in, std::int16_t* offset) {
    int digits = 0, value = 0;
    for (;;) {
        unit u = read_unit(in);
        if (u == blank) break;
        if (u < '0' || u > '9' || digits == 2) return false;
        value = value * 10 + (u - '0');
        ++digits;
    }
    *offset = static_cast<std::int16_t>(value);
    return true;
}

template <typename T>
T* make_record() {
    T* p = new (std::nothrow) T{};
    if (!p) {
        err_memory();
        fatal_stop();
    }
    return p;
}

void free_conditions(condition* c) {
    while (c) {
        condition* next = c->next;
        delete c;
        c = next;
    }
}

}  // namespace

rule* new_rule() { return make_record<rule>(); }

condition* new_condition() { return make_record<condition>(); }

condition* copy_condition(const condition* c) {
    condition* copy = new_condition();
    *copy = *c;
    return copy;
}

void free_rulelist(rule* list) {
    while (list) {
        rule* next = list->next;
        free_conditions(list->conditions);
        delete list;
        list = next;
    }
}

int count_rules(const rule* list) {
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

condition* parse_condition(stream in) {
    condition* c = new_condition();
    unit word[field_buffer];
    const condition_keyword* k = nullptr;
    int length = 0;
    bool ok = read_keyword(in, word, false) && (k = find_condition_keyword(word)) != nullptr;
    if (ok) {
        c->test = k->test;
        if (k->has_offset) ok = read_offset(in, &c->offset);
    }
    if (ok) {
        unit delimiter = read_argument(in, c->arg, condition_arg_width, &length);
        ok = length > 0;
        if (ok && k->word) ustrlower(c->arg);
        // The rest of the line, up to its LF; an argument ended by the LF
        // itself runs on to the LF of the next line.
        if (ok) ok = delimiter != end_of_file_unit && pass_over_to_lf(in);
    }
    if (!ok) {
        delete c;
        return nullptr;
    }
    return c;
}

void parse_action(rule* r, stream in) {
    r->action = nullptr;
    unit word[field_buffer];
    if (!read_keyword(in, word, true)) return;
    const action_keyword* k = find_action_keyword(word);
    if (!k) return;
    int length = 0;
    unit delimiter = read_argument(in, r->action_arg, action_arg_width, &length);
    if (length == 0) {
        r->action_arg[0] = 0;
        return;
    }
    r->action = k->action;
    if (delimiter != end_of_file_unit) pass_over_to_lf(in);
}

rule* load_rule(stream in) {
    rule* r = new_rule();
    condition** tail = &r->conditions;
    for (;;) {
        unit first = read_unit(in);
        unit second = read_unit(in);
        if (first == end_of_file_unit || second == end_of_file_unit) break;
        if (first == cr && second == lf) continue;
        if (first == 'c' && second == blank) {
            condition* c = parse_condition(in);
            if (!c) break;
            *tail = c;
            tail = &c->next;
            continue;
        }
        if (first == 'a' && second == blank) {
            parse_action(r, in);
            break;
        }
        if (!pass_over_line(in)) break;
    }
    if (r->action) return r;
    free_rulelist(r);
    return nullptr;
}

rule* read_rule_file(const char* name, rule* (*next_rules)(stream in)) {
    stream in = open_unicode_input(
        name, err_opening, [](const char*) { std::printf("Unicode file not recognised. Rulelist could not load.\n"); });
    if (!in) return nullptr;
    rule* first = nullptr;
    rule** tail = &first;
    while (rule* r = next_rules(in)) {
        *tail = r;
        while (*tail) tail = &(*tail)->next;
    }
    close_input(in, name);
    return first;
}

rule* load_rulelist(const char* name) { return read_rule_file(name, load_rule); }
