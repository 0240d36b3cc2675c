// tokenise/retokenise.cpp: the token rules reader and the retokenising pass.
//
// The pass keeps the current token (cur), the token after it (nxt) and a small
// stack of tokens pushed back by splits. After every change the rules are
// scanned again from the first, so a merged token can merge again and a piece
// can be split again; an exception stops all further rules for the token.
#include "tokenise/retokenise.h"

#include <cstdlib>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "corpus/wordform_index.h"
#include "platform/process.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/wildcard.h"

namespace {

constexpr unit cr = 0x000D;
constexpr unit lf = 0x000A;
constexpr unit blank = 0x0020;
constexpr unit slash = 0x002F;
constexpr unit bar = 0x007C;
constexpr unit hash = 0x0023;
constexpr unit star = 0x002A;
constexpr unit underscore = 0x005F;
constexpr int type_word_width = 200;  // units kept of a type word, terminator included

// Reads and drops units through the next CR LF pair; prev is the unit read just
// before, so a CR already read still pairs with the LF. False when the file
// ends first.
bool skip_line(stream in, unit prev) {
    for (;;) {
        unit c = read_unit(in);
        if (c == end_of_file_unit) return false;
        if (prev == cr && c == lf) return true;
        prev = c;
    }
}

// What a type word names.
struct rule_type {
    std::int32_t type;  // 0: no rule type; -1: the file ended
    unit joiner;
};

// Reads the type word of the next rule line: every unit before the first
// blank. A "/" in it makes the rest of the line a comment, and the word is read
// afresh after it. A word too long to keep names no type.
rule_type read_type_word(stream in) {
    unit word[type_word_width];
    int n = 0;
    bool overlong = false;
    for (;;) {
        unit c = read_unit(in);
        if (c == end_of_file_unit) return {-1, 0};
        if (c == slash) {
            if (!skip_line(in, c)) return {-1, 0};
            n = 0;
            overlong = false;
            continue;
        }
        if (c == blank) break;
        if (n < type_word_width - 1)
            word[n++] = c;
        else
            overlong = true;
    }
    word[n] = 0;
    if (overlong) return {0, 0};
    if (ustrsame_ascii(word, "merge")) return {tokenrule_merge, 0};
    if (ustrsame_ascii(word, "mergespace")) return {tokenrule_merge, blank};
    if (ustrsame_ascii(word, "mergescore")) return {tokenrule_merge, underscore};
    if (ustrsame_ascii(word, "split")) return {tokenrule_split, 0};
    return {0, 0};
}

enum class part_end { found, end_of_file, too_long };

// Reads one part of a rule up to the unit `end` (not kept) into part, which
// receives at most 9 units and always a terminator. On too_long, *last is the
// unit that did not fit.
part_end read_part(stream in, unit end, unit* part, unit* last) {
    int n = 0;
    for (;;) {
        unit c = read_unit(in);
        if (c == end_of_file_unit || c == end) {
            part[n] = 0;
            return c == end ? part_end::found : part_end::end_of_file;
        }
        if (n == tokenrule_part_width - 1) {
            part[n] = 0;
            *last = c;
            return part_end::too_long;
        }
        part[n++] = c;
    }
}

// The rule list of one call, released with it.
struct rule_list {
    tokenrule* slots[max_tokenrules] = {};
    ~rule_list() {
        for (tokenrule* r : slots) std::free(r);
    }
};

// What a rule part or pattern asks of a word form's first or last unit, so that
// most forms are refused without a full wildcard_match. A form that holds a
// wildcard where it is tested is never refused here.
struct pattern_hint {
    enum kind_t : unsigned char { none, first, last } kind = none;
    unit u = 0;  // the unit the form must begin (first) or end (last) with

    explicit pattern_hint(const unit* p) {
        if (p[0] != hash && p[0] != star) {
            // A literal first unit must meet the form's own first unit.
            kind = first;
            u = p[0];
        } else if (p[0] == hash && p[1] != 0) {
            // A suffix pattern: the form's last unit meets the pattern's last.
            unsigned n = ustrlen(p);
            if (p[n - 1] != star) kind = last, u = p[n - 1];
        }
    }
    pattern_hint() = default;

    // False only when wildcard_match(form, pattern) is certainly 0; length is
    // the form's length when kind is last.
    bool may_match(const unit* form, unsigned length) const {
        unit f = form[0];
        if (kind == none || f == hash || f == star) return true;
        if (kind == first) return f == u;
        if (length == 0) return false;
        unit l = form[length - 1];
        return l == u || l == star;
    }
};

// The hints of one rule: its parts for a merge, its pattern for a split.
struct rule_hints {
    pattern_hint left, right, pattern;
};

// The token pass from one open token file to another.
class token_pass {
public:
    token_pass(stream in, stream out, const char* output_name, tokenrule* const* rules,
               const wordform_index& exceptions)
        : in_(in), out_(out), output_name_(output_name), rules_(rules), exceptions_(exceptions) {
        // The rules a form can meet, by its first unit, in list order: those that
        // ask nothing of the first unit, and those whose literal first unit it is.
        // A form beginning with a wildcard can meet them all.
        int count = 0;
        int first[max_tokenrules];  // the literal first unit a rule asks of cur, or -1
        for (; count < max_tokenrules && rules_[count]; ++count) {
            const tokenrule& r = *rules_[count];
            rule_hints& h = hints_[count];
            h = {pattern_hint(r.left), pattern_hint(r.right), pattern_hint(r.pattern)};
            const pattern_hint& on_cur = r.type == tokenrule_merge ? h.left : h.pattern;
            bool typed = r.type == tokenrule_merge || r.type == tokenrule_split;
            first[count] = typed && on_cur.kind == pattern_hint::first ? on_cur.u : -1;
        }
        auto list_for = [&](int u) {  // u: a first unit, -1 for none, -2 for every rule
            std::vector<std::uint8_t> list;
            for (int i = 0; i < count; ++i)
                if (u == -2 || first[i] < 0 || first[i] == u) list.push_back(static_cast<std::uint8_t>(i));
            list.push_back(no_rule);
            return list;
        };
        every_rule_ = list_for(-2);
        lists_.push_back(list_for(-1));
        list_of_unit_.assign(65536, 0);
        for (int i = 0; i < count; ++i) {
            if (first[i] < 0 || list_of_unit_[first[i]] != 0) continue;
            list_of_unit_[first[i]] = static_cast<std::uint16_t>(lists_.size());
            lists_.push_back(list_for(first[i]));
        }
    }
    ~token_pass() {
        std::free(cur_);
        std::free(nxt_);
        for (int i = 0; i < depth_; ++i) std::free(stack_[i]);
    }
    token_pass(const token_pass&) = delete;
    token_pass& operator=(const token_pass&) = delete;

    // Runs the pass over the whole input: 0, or 1 after a failed write (reported).
    int run() {
        cur_ = next_token();
        nxt_ = next_token();
        while (cur_) {
            // A token of the input (not a piece split off one) brings a fresh budget.
            if (!cur_is_piece_) changes_left_ = max_changes_per_input_token;
            scan();
            if (write_current() != 0) return 1;
            cur_ = nxt_;
            nxt_ = cur_ ? next_token() : nullptr;
        }
        return 0;
    }

private:
    // The top of the stack, else the next token of the input.
    token* next_token() {
        if (depth_ > 0) return stack_[--depth_];
        return load_token(in_);
    }

    // Applies rules to cur until none applies, an exception is met or the
    // change budget of its input token is used up.
    void scan() {
        unit looked_up[wordform_width];
        looked_up[0] = 0;
        bool changed = true;  // cur's form may differ from the form last looked up
        unsigned length = 0;  // of cur's form, once looked at
        const std::uint8_t* candidates = nullptr;
        int next = 0;  // in candidates
        for (;;) {
            // A form is looked up once, and again after each change that altered it;
            // only an applied rule changes it.
            if (changed) {
                if (!ustrsame(cur_->wordform, looked_up)) {
                    ustrcpy(looked_up, cur_->wordform);
                    if (exceptions_.find(cur_->wordform)) return;
                }
                length = ustrlen(cur_->wordform);
                candidates = candidates_for(cur_->wordform[0]);
                next = 0;
                changed = false;
            }
            // The rules passed over here are those that could not apply to cur.
            int i = candidates[next];
            if (i == no_rule || changes_left_ <= 0) return;
            const tokenrule& r = *rules_[i];
            const rule_hints& h = hints_[i];
            bool applied = r.type == tokenrule_merge   ? h.left.may_match(cur_->wordform, length) && merge(r, h)
                           : r.type == tokenrule_split ? h.pattern.may_match(cur_->wordform, length) && split(r)
                                                       : false;
            if (applied) {
                --changes_left_;
                changed = true;  // and the scan starts again with the first rule
            } else {
                ++next;
            }
        }
    }

    const std::uint8_t* candidates_for(unit first) const {
        if (first == hash || first == star) return every_rule_.data();
        return lists_[list_of_unit_[first]].data();
    }

    bool merge(const tokenrule& r, const rule_hints& h) {
        if (!nxt_) return false;
        // The right part's hint is tested on nxt's first unit only.
        if (h.right.kind == pattern_hint::first && !h.right.may_match(nxt_->wordform, 0)) return false;
        if (!wildcard_match(cur_->wordform, r.left) || !wildcard_match(nxt_->wordform, r.right)) return false;
        unsigned joined = ustrlen(cur_->wordform) + (r.joiner ? 1 : 0) + ustrlen(nxt_->wordform);
        if (joined > wordform_width - 1) return false;
        if (r.joiner) {
            const unit joiner[2] = {r.joiner, 0};
            ustrcat(cur_->wordform, joiner);
        }
        ustrcat(cur_->wordform, nxt_->wordform);
        std::free(nxt_);
        if (pending_ > 0) --pending_;
        nxt_ = next_token();
        return true;
    }

    bool split(const tokenrule& r) {
        if (depth_ >= max_pushed_back) return false;
        if (!wildcard_match(cur_->wordform, r.pattern)) return false;
        int length = static_cast<int>(ustrlen(cur_->wordform));
        // A suffix pattern splits off as many units as the right part holds;
        // otherwise the piece starts after as many units as the left part holds.
        int k = r.pattern[0] == hash ? length - static_cast<int>(ustrlen(r.right))
                                     : static_cast<int>(ustrlen(r.left));
        if (k <= 0 || k >= length) return false;
        token* piece = copy_token(cur_);
        ustrcpy(piece->wordform, cur_->wordform + k);
        cur_->wordform[k] = 0;
        ++pending_;
        stack_[depth_++] = nxt_;
        nxt_ = piece;
        return true;
    }

    // Writes cur and releases it; when a piece split off it follows, writes its
    // marker line first, turning a leading vowel sign into its vowel.
    int write_current() {
        if (write_token(cur_, out_) != 0) {
            err_writing(output_name_);
            close_all_streams();
            return 1;
        }
        std::free(cur_);
        cur_ = nullptr;
        cur_is_piece_ = pending_ > 0;
        if (pending_ > 0) {
            static const unit plain_marker[] = {slash, 0x003E, cr, lf, 0};
            static const unit vowel_marker[] = {slash, 0x003E, 0x0905, cr, lf, 0};
            bool sign = nxt_ && indic_class(nxt_->wordform[0]) == 4;
            if (sign) nxt_->wordform[0] = devanagari_vowel_of_sign(nxt_->wordform[0]);
            if (write_ustring(sign ? vowel_marker : plain_marker, out_) != 1) {
                err_writing(output_name_);
                close_all_streams();
                return 1;
            }
            --pending_;
        }
        return 0;
    }

    stream in_, out_;
    const char* output_name_;
    tokenrule* const* rules_;
    const wordform_index& exceptions_;
    rule_hints hints_[max_tokenrules];
    static constexpr std::uint8_t no_rule = 0xFF;     // ends a list of rule numbers
    std::vector<std::uint8_t> every_rule_;             // 0, 1, ... in list order
    std::vector<std::vector<std::uint8_t>> lists_;     // [0]: the rules that ask nothing of the first unit
    std::vector<std::uint16_t> list_of_unit_;          // first unit -> index into lists_
    token* cur_ = nullptr;
    token* nxt_ = nullptr;
    token* stack_[max_pushed_back] = {};
    int depth_ = 0;
    std::uint16_t pending_ = 0;  // split marker lines still to be written
    bool cur_is_piece_ = false;  // cur was split off the token before it
    int changes_left_ = 0;       // rule changes still allowed to cur and its pieces
};

}  // namespace

tokenrule* new_tokenrule() {
    auto* r = static_cast<tokenrule*>(std::calloc(1, sizeof(tokenrule)));
    if (!r) {
        err_memory();
        fatal_stop();
    }
    return r;
}

int read_tokenrules(stream in, tokenrule* rules[max_tokenrules]) {
    int count = 0;
    for (int i = 0; i < max_tokenrules; ++i) rules[i] = nullptr;
    while (count < max_tokenrules) {
        rule_type t = read_type_word(in);
        if (t.type < 0) break;
        if (t.type == 0) {
            if (!skip_line(in, blank)) break;
            continue;
        }
        unit left[tokenrule_part_width], right[tokenrule_part_width];
        unit last = 0;
        part_end e = read_part(in, bar, left, &last);
        if (e == part_end::end_of_file) break;
        if (e == part_end::too_long) {
            if (!skip_line(in, last)) break;
            continue;
        }
        e = read_part(in, cr, right, &last);
        if (e == part_end::too_long) {
            if (!skip_line(in, last)) break;
            continue;
        }
        if (e == part_end::found) read_unit(in);  // the LF after the CR
        tokenrule* r = new_tokenrule();
        r->type = t.type;
        r->joiner = t.joiner;
        ustrcpy(r->left, left);
        ustrcpy(r->right, right);
        ustrcpy(r->pattern, left);
        ustrcat(r->pattern, right);
        rules[count++] = r;
    }
    return count;
}

int retokenise(const char* input_filename, const char* output_filename, const char* tokenrules_filename,
               const char* exceptions_filename) {
    stream rules_in = open_unicode_input(tokenrules_filename);
    if (!rules_in) return 1;
    // A failed load closes every stream, the rules file's too: no rule is then
    // read and closing the rules file reports the failure. A file without
    // entries gives no lexicon, which lists no exceptions.
    lexicon_ptr exceptions(load_lexicon(exceptions_filename));
    rule_list rules;
    read_tokenrules(rules_in, rules.slots);
    if (close_input(rules_in, tokenrules_filename) != 0) return 1;
    const wordform_index index(exceptions.get());

    stream in = open_unicode_input(input_filename);
    if (!in) return 1;
    stream out = create_unicode_output(output_filename);
    if (!out) return 1;
    {
        token_pass pass(in, out, output_filename, rules.slots, index);
        if (pass.run() != 0) return 1;
    }
    if (close_input(in, input_filename) != 0) return 1;
    return finish_output(out, output_filename);
}
