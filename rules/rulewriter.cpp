// Writing rules back in the format the rule list reader reads.
#include "rules/rulewriter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "rules/apply.h"
#include "rules/keywords.h"
#include "text/files.h"
#include "text/messages.h"

namespace {

// A ustring that grows in blocks of 200 units.
struct text_builder {
    // Writes rules as text that the rule list reader reads. It finds each keyword by looking up
    // the test or action in the keyword tables. rule_to_text builds one rule in a growing ustring;
    // write_rule writes that text and frees it. save_rulelist optionally puts a numbered comment
    // line before each rule and stops at the first failed write. A test or action missing from the
    // tables ends the process.
    unit* buf = nullptr;
    unsigned length = 0, capacity = 0;

    void reserve(unsigned extra) {
        // One unit is kept for the terminator. For example, at length 190 adding 15 units needs
        // 206 against a capacity of 200, so want grows to 400.
        if (length + extra + 1 <= capacity) return;
        unsigned want = capacity;
        while (length + extra + 1 > want) want += 200;
        // On the first call buf is null, so realloc allocates; a failure is a fatal stop.
        unit* grown = static_cast<unit*>(std::realloc(buf, want * sizeof(unit)));
        if (!grown) {
            err_memory();
            fatal_stop();
        }
        buf = grown;
        capacity = want;
    }
    void add(const char* s) {
        unsigned n = 0;
        while (s[n]) ++n;
        reserve(n);
        for (unsigned i = 0; i < n; ++i) buf[length++] = widen_byte(s[i]);
        buf[length] = 0;
    }
    void add(const unit* s) {
        unsigned n = ustrlen(s);
        reserve(n);
        for (unsigned i = 0; i < n; ++i) buf[length++] = s[i];
        buf[length] = 0;
    }
};

[[noreturn]] void unrecognised() {
    err_printf("Error - unrecognised condition-assess type!");
    fatal_stop();
}

}  // namespace

unit* rule_to_text(const rule* r) {
    text_builder text;
    // This CR LF and the pair at the end give the empty lines around each rule.
    text.add("\r\n");
    char field[64];
    for (const condition* c = r->conditions; c; c = c->next) {
        const condition_keyword* k = condition_keyword_of(c->test);
        if (!k) unrecognised();
        if (k->has_offset)
            std::snprintf(field, sizeof field, "c %s %d ", k->name, c->offset);
        else
            std::snprintf(field, sizeof field, "c %s ", k->name);
        text.add(field);
        text.add(c->arg);
        text.add("\r\n");
    }
    const action_keyword* a = action_keyword_of(r->action);
    if (!a) unrecognised();
    std::snprintf(field, sizeof field, "a %s ", a->name);
    text.add(field);
    text.add(r->action_arg);
    text.add("\r\n\r\n");
    return text.buf;
}

int write_rule(const rule* r, stream out) {
    unit* text = rule_to_text(r);
    // write_ustring gives 1 on success; this flips it into the 0/1 failure result.
    int failed = write_ustring(text, out) != 1;
    std::free(text);
    return failed;
}

int save_rulelist(const rule* list, const char* name, int numbering) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    bool ok = true;
    int number = 0;
    for (const rule* r = list; ok && r; r = r->next) {
        if (numbering) {
            ++number;
            // The two digits of the rule mark (the same bound above 1295).
            unit mark[4];
            // Only units 1 and 2 of the mark, its two digits, go into the header.
            make_rule_mark(mark, number, ' ');
            char header[32];
            std::snprintf(header, sizeof header, "/! Rule # %c%c\r\n", narrow_unit(mark[1]),
                          narrow_unit(mark[2]));
            ok = write_ascii(header, out) == 1;
        }
        if (ok) ok = write_rule(r, out) == 0;
    }
    if (!ok) {
        err_writing(name);
        // All streams, out among them, are closed here, so finish_output is skipped.
        close_all_streams();
        return 1;
    }
    return finish_output(out, name);
}
