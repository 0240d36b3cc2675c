// The rule learner: every position of an example line becomes a rule that
// matches the whole line around it, word by word.
#include "rules/learner.h"

#include "rules/actions.h"
#include "rules/conditions.h"
#include "text/charclass.h"

namespace {

constexpr unit blank = 0x20;
constexpr unit underscore = 0x5F;
constexpr unit cr = 0x0D;
constexpr unit lf = 0x0A;

enum class line_read { line, too_long, end };

// Reads one line up to CR LF into buf (at most example_line_max units). The
// last line may lack its CR LF. A longer line is read to its end and reported
// as too long.
line_read read_example_line(stream in, unit* buf) {
    int n = 0;
    bool any = false, too_long = false, pending_cr = false;
    for (;;) {
        int lo = stream_getc(in);
        int hi = lo < 0 ? -1 : stream_getc(in);
        if (hi < 0) {
            if (pending_cr) {
                if (n < example_line_max) buf[n++] = cr;
                else too_long = true;
            }
            buf[n] = 0;
            if (!any) return line_read::end;
            return too_long ? line_read::too_long : line_read::line;
        }
        any = true;
        unit u = static_cast<unit>(lo | hi << 8);
        if (pending_cr) {
            if (u == lf) {
                buf[n] = 0;
                return too_long ? line_read::too_long : line_read::line;
            }
            if (n < example_line_max) buf[n++] = cr;
            else too_long = true;
        }
        pending_cr = u == cr;
        if (pending_cr) continue;
        if (n < example_line_max)
            buf[n++] = u;
        else
            too_long = true;
    }
}

struct item {
    const unit* word;  // lower-cased in place; ends at the item's "_"
    const unit* tag;   // the rest of the item
    int word_length;
    int tag_length;
};

// Cuts the line into items at every blank; false when an item holds no "_",
// is empty, or a limit is passed.
bool cut_items(unit* line, item* items, int* count) {
    int n = 0;
    unit* p = line;
    for (;;) {
        unit* start = p;
        while (*p && *p != blank) ++p;
        bool last = *p == 0;
        *p = 0;
        unit* bar = start;
        while (*bar && *bar != underscore) ++bar;
        if (!*bar || n == example_items_max) return false;
        *bar = 0;
        item& it = items[n++];
        it.word = start;
        it.word_length = static_cast<int>(bar - start);
        it.tag = bar + 1;
        it.tag_length = static_cast<int>(p - (bar + 1));
        if (it.word_length > example_word_max) return false;
        ustrlower(start);
        if (last) break;
        ++p;
    }
    *count = n;
    return true;
}

void copy_cut(unit* dst, const unit* src, int width) {
    int i = 0;
    for (; i < width - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

}  // namespace

rule* rules_from_example_line(stream in) {
    unit line[example_line_max + 1];
    line_read got;
    for (;;) {
        got = read_example_line(in, line);
        if (got == line_read::end) return nullptr;
        if (line[0] != 0 && line[0] != '/') break;  // blank and comment lines are passed over
    }
    if (got == line_read::too_long) return nullptr;

    item items[example_items_max];
    int n = 0;
    if (!cut_items(line, items, &n)) return nullptr;

    rule* first = nullptr;
    rule** tail = &first;
    for (int i = 0; i < n; ++i) {
        rule* r = new_rule();
        condition** ctail = &r->conditions;
        for (int p = 0; p < n; ++p) {
            condition* c = new_condition();
            if (p < i) {
                c->test = cond_ifprevwordis;
                c->offset = static_cast<std::int16_t>(i - p);
            } else if (p == i) {
                c->test = cond_ifthiswordis;
            } else {
                c->test = cond_ifnextwordis;
                c->offset = static_cast<std::int16_t>(p - i);
            }
            copy_cut(c->arg, items[p].word, condition_arg_width);
            *ctail = c;
            ctail = &c->next;
        }
        r->action = act_assign;
        copy_cut(r->action_arg, items[i].tag, action_arg_width);
        *tail = r;
        tail = &r->next;
    }
    return first;
}

rule* load_example_rules(const char* name) { return read_rule_file(name, rules_from_example_line); }
