// kelsift's compact chain: interned token fields, and passes that judge each
// condition and action once per distinct value.
#include "rules/siftchain.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/block.h"
#include "platform/process.h"
#include "rules/conditions.h"
#include "rules/tagslots.h"
#include "rules/tokenchain.h"
#include "text/files.h"
#include "text/messages.h"
#include "text/ustring.h"

namespace rules_detail {

namespace {

std::uint32_t hash_of(const unit* s, std::size_t n) {
    std::uint32_t h = ustrhash_basis;
    for (std::size_t i = 0; i < n; ++i) h = ustrhash_step(h, s[i]);
    return h;
}

}  // namespace

std::uint32_t unit_pool::intern(const unit* s, std::size_t n) {
    if (2 * (offsets_.size() + 1) > table_.size()) grow();
    std::size_t mask = table_.size() - 1;
    for (std::size_t at = hash_of(s, n) & mask;; at = (at + 1) & mask) {
        std::uint32_t id = table_[at];
        if (id == 0) {
            id = static_cast<std::uint32_t>(offsets_.size());
            offsets_.push_back(static_cast<std::uint32_t>(units_.size()));
            units_.insert(units_.end(), s, s + n);
            units_.push_back(0);
            table_[at] = id + 1;
            return id;
        }
        // s holds no terminator, so the walk stops at the end of a shorter held string.
        const unit* held = units_.data() + offsets_[id - 1];
        std::size_t i = 0;
        while (i < n && held[i] == s[i]) ++i;
        if (i == n && held[n] == 0) return id - 1;
    }
}

void unit_pool::grow() {
    std::vector<std::uint32_t> table(table_.empty() ? 64 : 2 * table_.size(), 0);
    std::size_t mask = table.size() - 1;
    for (std::uint32_t id = 0; id < offsets_.size(); ++id) {
        const unit* s = units_.data() + offsets_[id];
        std::size_t n = 0;
        while (s[n]) ++n;
        std::size_t place = hash_of(s, n) & mask;
        while (table[place]) place = (place + 1) & mask;
        table[place] = id + 1;
    }
    table_.swap(table);
}

}  // namespace rules_detail

namespace {

// Runs f; exhausted memory is the fatal stop after err_memory, as for a token record.
template <class F>
void memory_or_stop(F f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        err_memory();
        fatal_stop();
    }
}

// The most tokens room is made for before reading a file.
constexpr std::uintmax_t max_reserved_tokens = std::uintmax_t{1} << 26;

// Units of a text field before its terminator, at most width - 1.
std::size_t field_length(const unit* s, int width) {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(width - 1) && s[n]) ++n;
    return n;
}

std::uint32_t intern_field(rules_detail::unit_pool& pool, const unit* s, int width) {
    return pool.intern(s, field_length(s, width));
}

void copy_field(unit* dest, const unit* s) {
    while ((*dest++ = *s++) != 0) {
    }
}

// A tag list is encoded slot by slot up to its last slot that holds a tag or a
// probability: one unit 1 + length + 16 * probability, then the tag's units.
constexpr unsigned slot_code(std::size_t length, unsigned prob) { return 1 + length + 16 * prob; }

}  // namespace

std::uint32_t sift_chain::intern_tags(const token& t) {
    unit code[tag_slots * tag_width];
    int used = 0;
    for (int s = 0; s < tag_slots; ++s)
        if (t.tags[s][0] || t.probs[s]) used = s + 1;
    std::size_t n = 0;
    for (int s = 0; s < used; ++s) {
        std::size_t length = field_length(t.tags[s], tag_width);
        code[n++] = static_cast<unit>(slot_code(length, t.probs[s]));
        for (std::size_t i = 0; i < length; ++i) code[n++] = t.tags[s][i];
    }
    std::uint32_t id = tag_lists.intern(code, n);
    if (id == null_list.size()) null_list.push_back(rules_detail::null_tagged(&t) ? 1 : 0);
    return id;
}

void sift_chain::unpack_tags(std::uint32_t list, token& t) const {
    const unit* p = tag_lists.at(list);
    int s = 0;
    for (; *p; ++s) {
        unsigned code = *p++ - 1u;
        unsigned length = code % 16;
        for (unsigned i = 0; i < length; ++i) t.tags[s][i] = *p++;
        t.tags[s][length] = 0;
        t.probs[s] = static_cast<std::uint8_t>(code / 16);
    }
    for (; s < tag_slots; ++s) {
        t.tags[s][0] = 0;
        t.probs[s] = 0;
    }
}

void sift_chain::reserve(std::size_t n) {
    for (auto* v : {&sentence_no, &word_no, &wordform, &user_code, &tags}) {
        v->reserve(n);
        // Large pages where the system offers them: far fewer page faults
        // while the tables fill.
        advise_huge_pages(v->data(), n * sizeof(*v->data()));
    }
}

void sift_chain::push(const token& t) {
    sentence_no.push_back(intern_field(fields, t.sentence_no, sentence_no_width));
    word_no.push_back(intern_field(fields, t.word_no, word_no_width));
    wordform.push_back(intern_field(words, t.wordform, wordform_width));
    user_code.push_back(intern_field(fields, t.user_code, user_code_width));
    tags.push_back(intern_tags(t));
}

void sift_chain::fill(std::size_t i, token& t) const {
    copy_field(t.sentence_no, fields.at(sentence_no[i]));
    copy_field(t.word_no, fields.at(word_no[i]));
    copy_field(t.wordform, words.at(wordform[i]));
    copy_field(t.user_code, fields.at(user_code[i]));
    unpack_tags(tags[i], t);
}

bool load_sift_chain(const char* name, sift_chain& c) {
    stream in = open_unicode_input(name);
    if (!in) return false;
    // Room for as many tokens as the file can hold (a token/tag line has at
    // least 8 units), so that the tables never move while they fill: only
    // the part used is ever touched.
    std::error_code failed;
    std::uintmax_t bytes = std::filesystem::file_size(name, failed);
    if (!failed) memory_or_stop([&] { c.reserve(std::min<std::uintmax_t>(bytes / 16, max_reserved_tokens)); });
    while (token* t = load_token(in)) {
        token_ptr held(t);
        memory_or_stop([&] { c.push(*t); });
    }
    close_input(in, name);
    return c.size() > 0;
}

int save_sift_chain(const sift_chain& c, const char* name) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    token t{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        c.fill(i, t);
        if (write_token(&t, out) != 0) {
            err_writing(name);
            close_all_streams();
            return 1;
        }
    }
    return finish_output(out, name);
}

namespace {

// Values and tag lists numbered at or above this are judged anew each time
// instead of being remembered, which bounds the tables on files of very many
// distinct values.
constexpr std::uint32_t memo_limit = 1u << 18;
constexpr std::uint32_t unknown = 0xFFFFFFFFu;

// One comparison of a field with an argument, remembered by word form or tag
// list number (-1: not yet judged).
struct judged_comparison {
    condition_field field;
    const unit* arg;
    std::vector<std::int8_t> answers;
};

struct sift_condition {
    condition_direction dir;
    int offset;
    bool negated;
    bool known;      // one of the 18 tests
    std::size_t comparison;
};

struct sift_rule {
    const rule* r;
    std::vector<sift_condition> conditions;  // the "this" tests first
    std::uint32_t mark;
    std::vector<std::uint32_t> results;      // by tag list: result list * 2 + changed
};

class sift_passes {
public:
    sift_passes(const rule* list, sift_chain& c, char mark) : c_(c) {
        int number = 1;
        for (const rule* r = list; r; r = r->next, ++number) {
            sift_rule sr{r, {}, 0, {}};
            unit m[user_code_width];
            make_rule_mark(m, number, mark);
            sr.mark = c_.fields.intern(m, ustrlen(m));
            for (const condition* cond = r->conditions; cond; cond = cond->next) sr.conditions.push_back(compile(cond));
            std::stable_partition(sr.conditions.begin(), sr.conditions.end(),
                                  [](const sift_condition& k) { return k.dir == condition_direction::here; });
            rules_.push_back(std::move(sr));
        }
    }

    void pass(apply_mode mode) {
        std::size_t n = c_.size();
        if (mode == apply_mode::by_token) {
            for (std::size_t j = 0; j < n; ++j) {
                if (null_at(j)) continue;
                for (sift_rule& r : rules_) try_rule(r, j);
            }
        } else {
            for (sift_rule& r : rules_)
                for (std::size_t j = 0; j < n; ++j)
                    if (!null_at(j)) try_rule(r, j);
        }
    }

private:
    sift_chain& c_;
    token scratch_{};
    std::vector<judged_comparison> comparisons_;
    std::vector<sift_rule> rules_;

    sift_condition compile(const condition* cond) {
        condition_shape shape{condition_direction::here, condition_field::word, false};
        sift_condition k{};
        k.known = shape_of(cond->test, &shape);
        k.dir = shape.dir;
        k.offset = cond->offset;
        k.negated = shape.negated;
        std::size_t i = 0;
        while (i < comparisons_.size() &&
               !(comparisons_[i].field == shape.field && ustrsame(comparisons_[i].arg, cond->arg)))
            ++i;
        if (i == comparisons_.size()) comparisons_.push_back({shape.field, cond->arg, {}});
        k.comparison = i;
        return k;
    }

    bool null_at(std::size_t j) const { return c_.null_list[c_.tags[j]] != 0; }

    int judge(judged_comparison& cmp, std::uint32_t id) {
        if (id < cmp.answers.size() && cmp.answers[id] >= 0) return cmp.answers[id];
        if (cmp.field == condition_field::word) {
            const unit* w = c_.words.at(id);
            std::size_t i = 0;
            for (; w[i]; ++i) scratch_.wordform[i] = w[i];
            scratch_.wordform[i] = 0;
        } else {
            c_.unpack_tags(id, scratch_);
        }
        int answer = compare_field(cmp.field, scratch_, cmp.arg) ? 1 : 0;
        if (id < memo_limit) {
            if (id >= cmp.answers.size())
                cmp.answers.resize(std::min<std::size_t>(memo_limit, std::max<std::size_t>(id + 1, 2 * cmp.answers.size())), -1);
            cmp.answers[id] = static_cast<std::int8_t>(answer);
        }
        return answer;
    }

    bool holds(const sift_condition& k, std::size_t j) {
        if (!k.known) return false;
        std::size_t at = j;
        if (k.dir != condition_direction::here) {
            bool back = k.dir == condition_direction::back;
            std::size_t n = c_.size();
            auto move = [back, n](std::size_t& i) {
                if (back ? i == 0 : i + 1 >= n) return false;
                i = back ? i - 1 : i + 1;
                return true;
            };
            auto is_null = [this](std::size_t i) { return null_at(i); };
            if (!rules_detail::step_over(at, k.offset, move, is_null)) return k.negated;
        }
        judged_comparison& cmp = comparisons_[k.comparison];
        std::uint32_t id = cmp.field == condition_field::word ? c_.wordform[at] : c_.tags[at];
        return (judge(cmp, id) != 0) != k.negated;
    }

    // The tag list and change of the rule's action on tag list `list`.
    std::uint32_t act(sift_rule& r, std::uint32_t list) {
        if (list < r.results.size() && r.results[list] != unknown) return r.results[list];
        c_.unpack_tags(list, scratch_);
        bool changed = rules_detail::run_action(r.r, &scratch_);
        std::uint32_t result = c_.intern_tags(scratch_) * 2 + (changed ? 1 : 0);
        if (list < memo_limit) {
            if (list >= r.results.size())
                r.results.resize(std::min<std::size_t>(memo_limit, std::max<std::size_t>(list + 1, 2 * r.results.size())), unknown);
            r.results[list] = result;
        }
        return result;
    }

    void try_rule(sift_rule& r, std::size_t j) {
        if (!r.r->action) return;
        for (const sift_condition& k : r.conditions)
            if (!holds(k, j)) return;
        std::uint32_t result = act(r, c_.tags[j]);
        c_.tags[j] = result / 2;
        if (result & 1) c_.user_code[j] = r.mark;
    }
};

// What a pass starts from and changes. Taking a state again reuses the
// memory of the last one.
struct sift_state {
    std::vector<std::uint32_t> tags, user_code;
    void take(const sift_chain& c) {
        tags.assign(c.tags.begin(), c.tags.end());
        user_code.assign(c.user_code.begin(), c.user_code.end());
    }
    bool is(const sift_chain& c) const { return tags == c.tags && user_code == c.user_code; }
};

void passes_over(const rule* list, sift_chain& c, int passes, apply_mode mode, char mark) {
    sift_passes runner(list, c, mark);
    runner.pass(mode);
    if (passes == 1) return;
    // The state after `seen_at` passes, taken after 1, 2, 4, 8, ... passes:
    // a cycle of any length is met again within twice its start and length.
    sift_state seen, before;
    seen.take(c);
    int seen_at = 1;
    for (int done = 1; done < passes;) {
        before.take(c);
        runner.pass(mode);
        ++done;
        if (before.is(c)) return;
        if (seen.is(c)) {
            int rest = (passes - done) % (done - seen_at);
            for (int p = 0; p < rest; ++p) runner.pass(mode);
            return;
        }
        if ((done & (done - 1)) == 0) {
            seen.take(c);
            seen_at = done;
        }
    }
}

}  // namespace

void run_sift_passes(const rule* list, sift_chain& c, int passes, apply_mode mode, char mark) {
    if (passes <= 0) return;
    memory_or_stop([&] { passes_over(list, c, passes, mode, mark); });
}
