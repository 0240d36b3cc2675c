// tokenise/retokenise.cpp: the token rules reader and the retokenising pass.
//
// The pass keeps the current token (cur), the token after it (nxt) and a small
// stack of tokens pushed back by splits. After every change the rules are
// scanned again from the first, so a merged token can merge again and a piece
// can be split again; an exception stops all further rules for the token. nxt
// is read when a rule first asks for it; a line that no rule can change is
// written as it stands from the input's buffer without being held.
#include "tokenise/retokenise.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "corpus/wordform_index.h"
#include "platform/process.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/wildcard.h"
#include "tokenise/quick_lines.h"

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

// What a rule part or pattern asks of a word form's first units, or of its
// length and last units, so that most forms are refused without a full
// wildcard_match. A form that holds a wildcard where it is tested is never
// refused here.
struct pattern_hint {
    enum kind_t : unsigned char { none, first, last } kind = none;
    unit u = 0;              // the unit the form must begin (first) or end (last) with
    bool has_second = false;  // the unit next to it is asked for too:
    unit second = 0;          // the form's second (first) or last but one (last) unit
    unsigned min_length = 0;  // of the form (last)

    explicit pattern_hint(const unit* p) {
        if (p[0] != hash && p[0] != star) {
            // A literal first unit must meet the form's own first unit, and a
            // literal second unit (or the end) the form's second.
            kind = first;
            u = p[0];
            has_second = u != 0 && p[1] != hash && p[1] != star;
            second = has_second ? p[1] : 0;
        } else if (p[0] == hash && p[1] != 0) {
            // A suffix pattern: the form holds at least one unit before the
            // suffix, and its last units meet the suffix's last ones.
            unsigned n = ustrlen(p);
            if (p[n - 1] != star) {
                kind = last;
                u = p[n - 1];
                min_length = n;  // the suffix's n - 1 units and one before them
                has_second = n >= 3 && p[n - 2] != star;
                second = has_second ? p[n - 2] : 0;
            }
        }
    }
    pattern_hint() = default;

    // False only when wildcard_match(form, pattern) is certainly 0; length is
    // the form's length when kind is last.
    bool may_match(const unit* form, unsigned length) const {
        unit f = form[0];
        if (kind == none || f == hash || f == star) return true;
        if (kind == first) {
            if (f != u) return false;
            if (!has_second) return true;
            unit g = form[1];
            // "#" there matches the rest; "*" any unit but the end.
            return g == second || g == hash || (g == star && second != 0);
        }
        if (length < min_length) return false;
        unit l = form[length - 1];
        if (l != u && l != star) return false;
        if (!has_second) return true;
        unit k = form[length - 2];
        return k == second || k == star;
    }
};

// The hints of one rule: its parts for a merge, its pattern for a split.
struct rule_hints {
    pattern_hint left, right, pattern;
};

// A set of rules by their places in the list (at most 128), walked in list order.
struct rule_set {
    std::uint64_t w[2] = {0, 0};

    void add(int i) { w[i >> 6] |= std::uint64_t{1} << (i & 63); }
    bool empty() const { return (w[0] | w[1]) == 0; }
    // Takes the first rule of the set out and gives its place.
    int take_first() {
        int k = w[0] != 0 ? 0 : 1;
        int i = __builtin_ctzll(w[k]);
        w[k] &= w[k] - 1;
        return 64 * k + i;
    }
    rule_set& operator|=(const rule_set& o) {
        w[0] |= o.w[0];
        w[1] |= o.w[1];
        return *this;
    }
};
static_assert(max_tokenrules <= 128, "a rule_set holds 128 rules");

// The units of a word form that the rule filter asks for: the first two (the
// second is the terminator for a form of one unit), the last two and the length.
struct form_ends {
    unit first = 0, second = 0, last = 0, last_but_one = 0;
    unsigned length = 0;

    // Of a terminated form of `length` units.
    form_ends(const unit* form, unsigned length) : first(form[0]), length(length) {
        if (length == 0) return;
        second = form[1];
        last = form[length - 1];
        if (length >= 2) last_but_one = form[length - 2];
    }
};

// What a rule part or pattern asks of a form's first four units (first) or
// its last four and its length (last), as one masked compare: a form whose
// tested lanes hold no wildcard and that fails the compare never matches it.
// The lanes compared are the literal units of the part before its first "#"
// (a "*" lane is left out), and the terminator when it comes in them: a form
// without wildcards there must end where the part does.
struct lane_test {
    std::uint64_t mask = 0, value = 0;
    std::uint64_t span = 0;   // (last) the lanes of the part's last units, "*" in the form there may meet them
    unsigned min_length = 0;  // (last) of the form

    bool operator==(const lane_test&) const = default;

    // For a part that pattern_hint takes as `first`: its first unit is literal.
    static lane_test first(const unit* p) {
        lane_test t;
        for (unsigned i = 0; i < 4; ++i) {
            const unit y = p[i];
            if (y == hash) break;
            if (y == star) continue;
            t.mask |= lane(i);
            t.value |= std::uint64_t{y} << (16 * i);
            if (y == 0) break;
        }
        return t;
    }
    // For a pattern that pattern_hint takes as `last`: "#" and a suffix whose
    // last unit is literal; lane 3 holds the form's last unit.
    static lane_test last(const unit* p) {
        lane_test t;
        const unsigned n = ustrlen(p), k = n - 1 < 4 ? n - 1 : 4;
        t.min_length = n;
        for (unsigned j = 0; j < k; ++j) {
            const unit y = p[n - k + j];
            const unsigned i = 4 - k + j;
            t.span |= lane(i);
            if (y == star) continue;
            t.mask |= lane(i);
            t.value |= std::uint64_t{y} << (16 * i);
        }
        return t;
    }
};

// The rules that may apply to a word form, by what their hints ask of its
// first two and its last two units: at least those for which the hint on the
// form (a merge's left part, a split's pattern) gives may_match, and for most
// forms exactly those, so that most forms meet no rule at all.
class rule_filter {
public:
    // parts[i] is the part or pattern that on_form[i] was made of.
    explicit rule_filter(const pattern_hint* on_form, const unit* const* parts, const bool* typed, int count)
        : slot_of_unit_(65536, 0), first_pair_(pair_keys, 0), last_pair_(pair_keys, 0) {
        std::vector<lane_test> first_tests[max_tokenrules + 1], last_tests[max_tokenrules + 1];  // by slot
        masks_.push_back({});       // slot 0: a unit that no hint names
        pair_masks_.push_back({});  // slot 0: a pair that no hint names
        for (int i = 0; i < count; ++i) {
            if (!typed[i]) continue;  // such a rule never applies
            all_.add(i);
            const pattern_hint& h = on_form[i];
            if (h.kind == pattern_hint::none) {
                any_form_.add(i);
                continue;
            }
            bool first = h.kind == pattern_hint::first;
            if (!first) any_last_.add(i);
            const std::uint8_t s = slot(slot_of_unit_[h.u], masks_);
            unit_masks& m = masks_[s];
            (first ? m.first : m.last).add(i);
            if (!h.has_second)
                (first ? m.first_alone : m.last_alone).add(i);
            else
                pair_masks_[slot((first ? first_pair_ : last_pair_)[pair_key(h.u, h.second)], pair_masks_)].add(i);
            // Rules whose parts ask the same (such as "'" of several merges)
            // share one test.
            std::vector<lane_test>& of_unit = (first ? first_tests : last_tests)[s];
            const lane_test t = first ? lane_test::first(parts[i]) : lane_test::last(parts[i]);
            if (std::find(of_unit.begin(), of_unit.end(), t) == of_unit.end()) of_unit.push_back(t);
        }
        refuses_none_ = !any_form_.empty();
        // The tests of the hints on each unit, one stretch of tests_ after another.
        unsigned groups = 1, more = 0;  // group 0: no hint
        for (unsigned u = 0; u < 65536; ++u) {
            const std::uint8_t s = slot_of_unit_[u];
            if (s == 0) continue;
            for (int side = 0; side < 2; ++side) {
                const std::vector<lane_test>& of_unit = (side == 0 ? first_tests : last_tests)[s];
                if (of_unit.empty()) continue;
                (side == 0 ? first_group_ : last_group_)[u] = static_cast<std::uint8_t>(groups);
                test_group& g = groups_[groups++];
                g.wildcards = ~std::uint64_t{0};
                g.more_begin = static_cast<std::uint8_t>(more);
                for (std::size_t k = 0; k < of_unit.size(); ++k) {
                    const lane_test& t = of_unit[k];
                    if (k < group_tests) {
                        g.mask[k] = t.mask;
                        g.value[k] = t.value;
                        g.min_length[k] = t.min_length;
                    } else {
                        more_[more++] = t;
                    }
                    g.stars |= t.span;
                }
                g.more_end = more > g.more_begin ? static_cast<std::uint8_t>(more) : 0;
            }
        }
        // A form that begins with a wildcard may meet any rule, one that
        // ends with "*" any suffix: the group whose first test every form meets.
        groups_[any_group].mask[0] = groups_[any_group].value[0] = 0;
        first_group_[hash] = first_group_[star] = any_group;
        last_group_[star] = any_group;
    }

    // True when no rule can apply to l's form: a quicker test of a line than
    // for_form, by the lane tests of the hints on the form's first unit and
    // on its last. An empty form, one that begins with a wildcard and one
    // that ends with "*" are never refused.
    bool refuses(const token_line& l) const { return refuses(l.bytes + 2 * std::size_t{l.form_at}, l.form_units); }
    // The same of the form of n units at `form` in a line; without
    // may_be_wild, of a form known to hold neither "#" nor "*".
    template <bool may_be_wild = true>
    [[gnu::always_inline]] bool refuses(const unsigned char* form, unsigned n) const {
        if (refuses_none_) return false;
        if (n == 0) return false;
        // A line holds at least "s w " before its form and TAB CR LF after
        // it, so both loads of four units lie within the line. Both ends
        // are tested in full, without a branch on what a form holds: which
        // forms meet a rule is as good as random to the processor, and a
        // branch that guesses wrong costs more than the tests.
        static constexpr std::uint64_t within[4] = {lane(0), lane(0) | lane(1), ~lane(3), ~std::uint64_t{0}};
        const std::uint64_t head = load_lanes(form) & within[n < 4 ? n - 1 : 3];
        const std::uint64_t tail = load_lanes(form + 2 * (static_cast<std::ptrdiff_t>(n) - 4));
        const test_group& first = groups_[first_group_[unit_at(form)]];
        const test_group& last = groups_[last_group_[unit_at(form + 2 * (n - 1))]];
        std::uint64_t may = first.meets<false>(head, n) | last.meets<true>(tail, n);
        if constexpr (may_be_wild) {
            // A wildcard may meet a test that failed: the units u with u | 9
            // == "+" are "#", "*", U+0022 and "+" (lanes past the form's end
            // hold 0).
            may |= lanes_of(head | 0x0009000900090009, 0x002B) & first.wildcards;
            may |= lanes_of(tail & last.stars, star);
        }
        if (may != 0) return false;
        if ((first.more_end | last.more_end) == 0) return true;
        return !first.meets_more(more_.data(), head, n) && !last.meets_more(more_.data(), tail, n);
    }

    rule_set for_form(const form_ends& e) const {
        unit f = e.first;
        if (f == hash || f == star) return all_;
        rule_set r = any_form_;
        const unit_masks& m = masks_[slot_of_unit_[f]];
        if (e.length == 0) {
            r |= m.first;
            return r;
        }
        // "#" or "*" second matches any second unit that a hint asks for.
        unit g = e.second;
        if (g == hash || g == star) {
            r |= m.first;
        } else {
            r |= m.first_alone;
            r |= pair_masks_[first_pair_[pair_key(f, g)]];
        }
        // A suffix hint asks for at least two units.
        unit l = e.last;
        if (l == star) {
            r |= any_last_;
        } else if (e.length >= 2) {
            const unit_masks& ml = masks_[slot_of_unit_[l]];
            unit k = e.last_but_one;
            if (k == star) {
                r |= ml.last;
            } else {
                r |= ml.last_alone;
                r |= pair_masks_[last_pair_[pair_key(l, k)]];
            }
        }
        return r;
    }

private:
    struct unit_masks {
        rule_set first, last;              // the rules whose hint asks for the unit first, or last
        rule_set first_alone, last_alone;  // of those, the ones that ask nothing of the unit next to it
    };
    // Pairs of units share a slot when their keys meet; the slot then holds
    // the rules of both, which may_match tells apart.
    static constexpr std::uint32_t pair_keys = 1 << 12;
    static std::uint32_t pair_key(unit a, unit b) { return (a * 0x9E37u + b * 0x85EBu) >> 4 & (pair_keys - 1); }
    // The place in list of the slot s, made when it is 0.
    template <class List>
    static std::uint8_t slot(std::uint8_t& s, List& list) {
        if (s == 0) {
            s = static_cast<std::uint8_t>(list.size());
            list.push_back({});
        }
        return s;
    }
    std::vector<std::uint8_t> slot_of_unit_;  // unit -> place in masks_ (one per rule and two more at most)
    std::vector<std::uint8_t> first_pair_;    // key of a first and second unit -> place in pair_masks_
    std::vector<std::uint8_t> last_pair_;     // key of a last and last but one unit -> place in pair_masks_
    std::vector<unit_masks> masks_;
    std::vector<rule_set> pair_masks_;
    rule_set all_;        // every rule that can apply
    rule_set any_form_;   // the rules whose hint asks nothing
    rule_set any_last_;   // the rules whose hint asks for a last unit
    // For refuses: by unit, the group of lane tests of the hints on a
    // form's first unit (first_group_) or on its last (last_group_) that
    // is that unit; group 0 holds none, any_group one that every form meets.
    // Fixed arrays rather than vectors: the pass writes through byte pointers,
    // after which a vector's place would be read again for every line.
    static constexpr unsigned group_tests = 2;  // tests of a group held in it; the others in more_
    struct test_group {
        // Unused tests are met by no form (mask 0, value 1).
        std::uint64_t mask[group_tests] = {0, 0}, value[group_tests] = {1, 1};
        unsigned min_length[group_tests] = {};
        std::uint64_t stars = 0;      // the lanes where "*" in the form may meet a test
        std::uint64_t wildcards = 0;  // (first) all lanes, where there are tests
        // Tests past the first two, in more_; more_end is 0 when there are none.
        std::uint8_t more_begin = 0, more_end = 0;

        // Not 0 when a form of n units whose lanes are x meets a test held
        // here (its length asked only for a last unit: a first one asks none).
        template <bool length_asked>
        std::uint64_t meets(std::uint64_t x, unsigned n) const {
            std::uint64_t met = 0;
            for (unsigned k = 0; k < group_tests; ++k) {
                std::uint64_t m = (x & mask[k]) == value[k];
                if constexpr (length_asked) m &= static_cast<std::uint64_t>(n >= min_length[k]);
                met |= m;
            }
            return met;
        }
        bool meets_more(const lane_test* more, std::uint64_t x, unsigned n) const {
            for (unsigned t = more_begin; t < more_end; ++t)
                if (n >= more[t].min_length && (x & more[t].mask) == more[t].value) return true;
            return false;
        }
    };
    static constexpr std::uint8_t any_group = 255;
    std::array<std::uint8_t, 65536> first_group_{}, last_group_{};
    std::array<test_group, 256> groups_{};
    std::array<lane_test, max_tokenrules> more_{};
    bool refuses_none_ = false;  // a rule asks nothing of the form
};
static_assert(max_tokenrules + 1 < 255, "slots and groups of rule_filter fit a byte (one per rule and one more)");

// The exceptions, with a quick refusal of most forms that are none: one bit
// per pair of first units and length, set for the forms of the lexicon.
class exception_list {
public:
    explicit exception_list(lexicon_entry* lexicon) : index_(lexicon), bits_(bit_count / 64, 0) {
        for (lexicon_entry* e = lexicon; e; e = e->next) {
            std::uint32_t k = key(e->wordform, ustrlen(e->wordform));
            bits_[k >> 6] |= std::uint64_t{1} << (k & 63);
        }
    }
    bool holds(const unit* form, unsigned length) const {
        std::uint32_t k = key(form, length);
        if ((bits_[k >> 6] >> (k & 63) & 1) == 0) return false;
        return index_.find(form) != nullptr;
    }

private:
    static constexpr std::uint32_t bit_count = 1 << 16;
    static std::uint32_t key(const unit* form, unsigned length) {
        std::uint32_t second = form[0] != 0 ? form[1] : 0;
        return (form[0] * 0x9E37u + second * 0x85EBu + length * 0xC2B3u) & (bit_count - 1);
    }
    wordform_index index_;
    std::vector<std::uint64_t> bits_;
};

// Copies n bytes, n at least 16, in blocks of 16 that the compiler keeps
// inline: a line is short, and a library call for each costs more than its
// copy. The last block overlaps the one before it, so no byte outside the n is
// read or written.
inline void copy_line_bytes(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
}

// Appends the bytes of a line of `units` units (at least 8), low byte first,
// to out as stream_write does them: true when they were written.
bool put_line_bytes(const void* bytes, unsigned units, stream out) {
    std::size_t n = 2 * std::size_t{units};
    if (unsigned char* room = stream_room(out, n)) {
        copy_line_bytes(room, bytes, n);
        stream_commit(out, n);
        return true;
    }
    return stream_write(bytes, sizeof(unit), units, out) == units;
}

constexpr unsigned min_line_units = 8;  // of a plain line: "s w " TAB " " CR LF

// Puts the word form of a line read in place, terminated, into form (which
// holds wordform_width units).
void form_of_line(const token_line& l, unit* form) {
    constexpr unsigned block_units = 8;     // units of a block of the form copied at once
    static_assert(block_units <= min_line_units && block_units < wordform_width,
                  "a short form's block lies within its line and within form");
    const unsigned length = l.form_units;
    const unsigned char* from = l.bytes + 2 * std::size_t{l.form_at};
    if constexpr (std::endian::native == std::endian::little) {
        // Blocks of 8 units read nothing outside the line: the last one of a
        // long form ends with the form, a short form's one lies within the line.
        constexpr std::size_t block = sizeof(unit) * block_units;
        if (length >= block_units) {
            for (unsigned i = 0; i + block_units < length; i += block_units)
                std::memcpy(form + i, from + 2 * i, block);
            std::memcpy(form + length - block_units, from + 2 * (length - block_units), block);
        } else if (l.form_at + block_units <= l.units) {
            std::memcpy(form, from, block);
        } else {
            for (unsigned i = 0; i < length; ++i) form[i] = unit_at(from + 2 * i);
        }
    } else {
        for (unsigned i = 0; i < length; ++i) form[i] = unit_at(from + 2 * i);
    }
    form[length] = 0;
}

// A token the pass holds. A plain line (one read in place) is kept as its
// units, with its word form beside them: its record written again gives that
// very line, and with another word form the same line with only the form
// replaced. So a line that no rule changes is written as it stands and no
// record is filled for it. Any other line is held as its record.
struct held_token {
    static constexpr unsigned max_line_units = 480;  // a plain line holds at most 473

    bool plain = false;         // line holds the token; else rec does
    bool form_changed = false;  // (plain) form is no longer the line's own
    unsigned units = 0;         // (plain) of the line
    unsigned form_at = 0;       // (plain) where the line's word form lies in it
    unsigned form_units = 0;    // (plain) and its units there
    unsigned length = 0;        // of form
    unit* form = nullptr;       // the word form, terminated: form_buf, or rec.wordform
    unit form_buf[wordform_width];
    unit line[max_line_units];
    token rec;

    // Takes the line read in place.
    void take_line(const token_line& l) {
        plain = true;
        form_changed = false;
        units = l.units;
        form_at = l.form_at;
        form_units = l.form_units;
        length = l.form_units;
        form_of_line(l, form_buf);
        if constexpr (std::endian::native == std::endian::little)
            copy_line_bytes(line, l.bytes, 2 * std::size_t{units});
        else
            for (unsigned i = 0; i < units; ++i) line[i] = unit_at(l.bytes + 2 * i);
        form = form_buf;
    }
    // Takes the record read into rec.
    void take_record() {
        plain = false;
        form = rec.wordform;
        length = ustrlen(form);
    }
    // Becomes a copy of t.
    void copy_of(const held_token& t) {
        plain = t.plain;
        form_changed = t.form_changed;
        length = t.length;
        if (plain) {
            units = t.units;
            form_at = t.form_at;
            form_units = t.form_units;
            copy_line_bytes(line, t.line, 2 * std::size_t{units});
            std::memcpy(form_buf, t.form_buf, sizeof form_buf);
            form = form_buf;
        } else {
            std::memcpy(&rec, &t.rec, sizeof rec);
            form = rec.wordform;
        }
    }
    // Appends the token's line to out as write_token writes its record.
    int write(stream out) const {
        if (!plain) return write_token(&rec, out);
        if (!form_changed) {
            // The units lie in memory as in the file where the low byte comes first.
            bool written = std::endian::native == std::endian::little ? put_line_bytes(line, units, out)
                                                                       : write_units(line, units, out) == 1;
            return written ? 0 : token_line_failed();
        }
        unit spliced[max_line_units];
        unsigned rest = units - form_at - form_units;
        std::memcpy(spliced, line, 2 * std::size_t{form_at});
        std::memcpy(spliced + form_at, form, 2 * std::size_t{length});
        std::memcpy(spliced + form_at + length, line + form_at + form_units, 2 * std::size_t{rest});
        return write_units(spliced, form_at + length + rest, out) == 1 ? 0 : token_line_failed();
    }
};

static_assert(2 * min_line_units >= 16, "a line is copied in blocks of 16 bytes");

// The token pass from one open token file to another.
class token_pass {
public:
    token_pass(stream in, stream out, const char* output_name, tokenrule* const* rules,
               const exception_list& exceptions)
        : in_(in), out_(out), output_name_(output_name), rules_(rules), exceptions_(exceptions),
          filter_(make_filter()) {
        for (int i = 0; i < pool_size; ++i) spare_[i] = &pool_[i];
        spares_ = pool_size;
    }
    token_pass(const token_pass&) = delete;
    token_pass& operator=(const token_pass&) = delete;

    // Runs the pass over the whole input: 0, or 1 after a failed write (reported).
    int run() {
        for (;;) {
            if (nxt_read_) {
                cur_ = nxt_;
                nxt_read_ = false;
            } else {
                int passed = pass_unchanged_lines();
                if (passed != 0) return passed < 0 ? 1 : 0;
            }
            if (!cur_) return 0;
            // A token of the input (not a piece split off one) brings a fresh budget.
            if (!cur_is_piece_) changes_left_ = max_changes_per_input_token;
            scan();
            if (write_current() != 0) return 1;
        }
    }

private:
    rule_filter make_filter() {
        pattern_hint on_form[max_tokenrules];
        const unit* parts[max_tokenrules] = {};
        bool typed[max_tokenrules] = {};
        int count = 0;
        for (; count < max_tokenrules && rules_[count]; ++count) {
            const tokenrule& r = *rules_[count];
            rule_hints& h = hints_[count];
            h = {pattern_hint(r.left), pattern_hint(r.right), pattern_hint(r.pattern)};
            on_form[count] = r.type == tokenrule_merge ? h.left : h.pattern;
            parts[count] = r.type == tokenrule_merge ? r.left : r.pattern;
            typed[count] = r.type == tokenrule_merge || r.type == tokenrule_split;
        }
        return rule_filter(on_form, parts, typed, count);
    }

    held_token* take_spare() { return spare_[--spares_]; }
    void release(held_token* t) { spare_[spares_++] = t; }

    // Takes the next token for cur when no token after cur was read: lines of
    // the input that no rule can change are written as they stand, straight
    // from the input's buffer, until a token that some rule may change comes,
    // which becomes cur (null at the end of the data). Gives 0 then, 1 at the
    // end of the data and -1 after a failed write (reported). Such a line is
    // written as the pass would write it as cur: no rule applies to it and no
    // piece follows it (while one does, the token after cur has been read).
    // The lines that the quick scan tells and the filter refuses lie one
    // after another in the buffer and go out in one write.
    int pass_unchanged_lines() {
        if (depth_ > 0) {
            cur_ = stack_[--depth_];
            return 0;
        }
        for (;;) {
            std::size_t n;
            if (const unsigned char* bytes = stream_buffered(in_, &n)) {
                const unsigned char* p = refused_lines(bytes, bytes + n);
                if (p != bytes) {
                    if (write_bytes(bytes, p) != 0) return -1;
                    stream_consume(in_, static_cast<std::size_t>(p - bytes));
                }
            }
            // The line after them.
            held_token* t = take_spare();
            token_line line;
            if (!next_line(&t->rec, &line)) {
                release(t);
                cur_ = nullptr;
                return 1;
            }
            if (!line.bytes) {
                t->take_record();
                cur_ = t;
                return 0;
            }
            if (!filter_.refuses(line) && !stays(line)) {
                t->take_line(line);
                cur_ = t;
                return 0;
            }
            release(t);
            if (write_bytes(line.bytes, line.bytes + 2 * std::size_t{line.units}) != 0) return -1;
        }
    }

    // The end of the lines from the start of [p, end) that the quick scan
    // tells and the filter refuses.
    template <class Units>
    [[gnu::always_inline]] const unsigned char* refused_lines_with(const unsigned char* p, const unsigned char* end) {
        while (end - p >= quick_detail::shape_bytes && unit_at(p) == u's') {
            const quick_detail::told l = shapes_.tell_line<Units>(p);
            // (A form with a wildcard is left to the tests of any form.)
            if (l.units == 0 || l.wild || !filter_.refuses<false>(p + 2 * std::size_t{l.form_at}, l.form_units))
                break;
            p += 2 * std::size_t{l.units};
        }
        return p;
    }
#if defined(KEL_QUICK_WIDE)
    [[gnu::target("avx2")]] const unsigned char* refused_lines_wide(const unsigned char* p, const unsigned char* end) {
        return refused_lines_with<quick_detail::wide_units>(p, end);
    }
#endif
    const unsigned char* refused_lines(const unsigned char* p, const unsigned char* end) {
#if defined(KEL_QUICK_WIDE)
        if (wide_) return refused_lines_wide(p, end);
#endif
        return refused_lines_with<quick_detail::narrow_units>(p, end);
    }

    // The next line of the input, read in place where it can be, else into
    // its record: false when the data has ended.
    bool next_line(token* rec, token_line* line) {
        if (read_quick_line(line, in_)) return true;
        return read_token_in_place(rec, line, in_);
    }

    // True when the line l, taken as cur, would be written as it stands: its
    // form is an exception, or no rule applies to it (a merge is taken to
    // apply when its left part matches, whatever the token after it). For a
    // token of the input while the stack is empty, so that a split is never
    // refused for want of room there.
    bool stays(const token_line& l) const {
        unit form[wordform_width];
        form_of_line(l, form);
        const unsigned length = l.form_units;
        rule_set candidates = filter_.for_form(form_ends(form, length));
        if (candidates.empty() || (length > 0 && exceptions_.holds(form, length))) return true;
        while (!candidates.empty()) {
            int i = candidates.take_first();
            const tokenrule& r = *rules_[i];
            const rule_hints& h = hints_[i];
            bool applies = r.type == tokenrule_merge
                               ? h.left.may_match(form, length) && wildcard_match(form, r.left)
                               : h.pattern.may_match(form, length) && wildcard_match(form, r.pattern) &&
                                     split_point(r, static_cast<int>(length)) != 0;
            if (applies) return false;
        }
        return true;
    }

    // Writes the bytes of whole lines read in place as held_token::write
    // writes them unchanged, line by line.
    int write_bytes(const unsigned char* from, const unsigned char* to) {
        std::size_t n = static_cast<std::size_t>(to - from);
        if (stream_write(from, 1, n, out_) == n) return 0;
        token_line_failed();
        err_writing(output_name_);
        close_all_streams();
        return 1;
    }

    // The token after cur, read when first asked for.
    held_token* next() {
        if (!nxt_read_) {
            nxt_ = next_token();
            nxt_read_ = true;
        }
        return nxt_;
    }

    // The top of the stack, else the next token of the input.
    held_token* next_token() {
        if (depth_ > 0) return stack_[--depth_];
        held_token* t = take_spare();
        token_line line;
        if (next_line(&t->rec, &line)) {
            if (line.bytes)
                t->take_line(line);
            else
                t->take_record();
            return t;
        }
        release(t);
        return nullptr;
    }

    // Applies rules to cur until none applies, an exception is met or the
    // change budget of its input token is used up.
    void scan() {
        rule_set candidates;
        bool changed = true;  // cur's form may differ from the form last looked up
        for (;;) {
            // A form is looked up again after each change (looking up a form
            // already found to be none finds none again); an empty form never.
            const unit* form = cur_->form;
            unsigned length = cur_->length;
            if (changed) {
                // The rules left out here are those that could not apply to
                // cur; when none is left, cur stays as it is whether or not
                // it is an exception.
                candidates = filter_.for_form(form_ends(form, length));
                if (candidates.empty()) return;
                if (length > 0 && exceptions_.holds(form, length)) return;
                changed = false;
            }
            if (candidates.empty() || changes_left_ <= 0) return;
            int i = candidates.take_first();
            const tokenrule& r = *rules_[i];
            const rule_hints& h = hints_[i];
            bool applied = r.type == tokenrule_merge ? h.left.may_match(form, length) && merge(r, h)
                                                     : h.pattern.may_match(form, length) && split(r);
            if (applied) {
                --changes_left_;
                changed = true;  // and the scan starts again with the first rule
            }
        }
    }

    bool merge(const tokenrule& r, const rule_hints& h) {
        if (!next()) return false;
        // The right part's hint is tested on nxt's first unit only.
        if (h.right.kind == pattern_hint::first && !h.right.may_match(nxt_->form, 0)) return false;
        if (!wildcard_match(cur_->form, r.left) || !wildcard_match(nxt_->form, r.right)) return false;
        unsigned joined = cur_->length + (r.joiner ? 1 : 0) + nxt_->length;
        if (joined > wordform_width - 1) return false;
        unit* form = cur_->form;
        if (r.joiner) form[cur_->length++] = r.joiner;
        std::memcpy(form + cur_->length, nxt_->form, 2 * std::size_t{nxt_->length});
        cur_->length = joined;
        form[joined] = 0;
        cur_->form_changed = true;
        release(nxt_);
        if (pending_ > 0) --pending_;
        nxt_ = nullptr;
        nxt_read_ = false;
        return true;
    }

    // Where the split rule r cuts a form of `length` units that its pattern
    // matches, 0 when both pieces would not hold a unit. A suffix pattern
    // splits off as many units as the right part holds; otherwise the piece
    // starts after as many units as the left part holds.
    static int split_point(const tokenrule& r, int length) {
        int k = r.pattern[0] == hash ? length - static_cast<int>(ustrlen(r.right))
                                     : static_cast<int>(ustrlen(r.left));
        return k > 0 && k < length ? k : 0;
    }

    bool split(const tokenrule& r) {
        if (!wildcard_match(cur_->form, r.pattern)) return false;
        int length = static_cast<int>(cur_->length);
        int k = split_point(r, length);
        if (k == 0) return false;
        // The stack is counted with the token after cur taken off it.
        next();
        if (depth_ >= max_pushed_back) return false;
        held_token* piece = take_spare();
        piece->copy_of(*cur_);
        unsigned rest = static_cast<unsigned>(length - k);
        std::memmove(piece->form, cur_->form + k, 2 * std::size_t{rest});
        piece->form[rest] = 0;
        piece->length = rest;
        piece->form_changed = true;
        cur_->form[k] = 0;
        cur_->length = static_cast<unsigned>(k);
        cur_->form_changed = true;
        ++pending_;
        stack_[depth_++] = nxt_;
        nxt_ = piece;
        return true;
    }

    // Writes cur and releases it; when a piece split off it follows, writes its
    // marker line first, turning a leading vowel sign into its vowel.
    int write_current() {
        if (cur_->write(out_) != 0) {
            err_writing(output_name_);
            close_all_streams();
            return 1;
        }
        release(cur_);
        cur_ = nullptr;
        cur_is_piece_ = pending_ > 0;
        if (pending_ > 0) {
            static const unit plain_marker[] = {slash, 0x003E, cr, lf, 0};
            static const unit vowel_marker[] = {slash, 0x003E, 0x0905, cr, lf, 0};
            bool sign = next() && indic_class(nxt_->form[0]) == 4;
            if (sign) {
                nxt_->form[0] = devanagari_vowel_of_sign(nxt_->form[0]);
                nxt_->form_changed = true;
            }
            if (write_ustring(sign ? vowel_marker : plain_marker, out_) != 1) {
                err_writing(output_name_);
                close_all_streams();
                return 1;
            }
            --pending_;
        }
        return 0;
    }

    // The input; a line read in place stays valid until it is read again.
    stream in_;
    bool wide_ = quick_wide_pass();
    quick_detail::shapes shapes_;
    stream out_;
    const char* output_name_;
    tokenrule* const* rules_;
    const exception_list& exceptions_;
    rule_hints hints_[max_tokenrules];
    rule_filter filter_;
    // cur, nxt, the stack and a piece being made hold at most 15 tokens at a
    // time; the others wait in spare_.
    static constexpr int pool_size = max_pushed_back + 4;
    held_token pool_[pool_size];
    held_token* spare_[pool_size] = {};
    int spares_ = 0;
    held_token* cur_ = nullptr;
    held_token* nxt_ = nullptr;
    bool nxt_read_ = false;  // nxt is the token after cur; else that one is yet to be read
    held_token* stack_[max_pushed_back] = {};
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
    const exception_list index(exceptions.get());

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
