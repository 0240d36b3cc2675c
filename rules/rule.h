// rules/rule.h: the rule list of the disambiguator and its reader.
//
// A rule is zero or more conditions and one action. A rule list file is a
// Unicode file of lines, each kind decided by its first two units: CR LF a
// blank line, "c " a condition line, "a " an action line (which completes the
// rule), anything else a comment line passed over up to the next CR LF.
//
//   c KEYWORD [OFFSET] ARGUMENT ...     (OFFSET only after the prev/next keywords)
//   a ACTION ARGUMENT ...
//
// Keywords are lower-cased before they are looked up; word arguments are
// lower-cased, tag arguments stay as written. The first refused line ends the
// whole list: the rules before it are kept.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/stream.h"
#include "text/ustring.h"

struct token;
struct tokenlink;

// A condition test: 1 when the condition holds on the token of `link`.
using condition_test = int (*)(const tokenlink* link, std::int16_t offset, const unit* arg);
// An action: changes the tags of `t` by `arg`; never fails, never allocates.
using rule_action = void (*)(token* t, const unit* arg);

inline constexpr int condition_arg_width = 101;  // units, terminator included (100 + 1)
inline constexpr int action_arg_width = 10;      // units, terminator included (9 + 1): a tag

struct condition {
    condition_test test = nullptr;
    std::int16_t offset = 0;              // tokens back or ahead; 0 for the "this" tests
    unit arg[condition_arg_width] = {};   // the argument, may hold "#" and "*"
    condition* next = nullptr;            // next condition of the same rule
};

struct rule {
    condition* conditions = nullptr;      // in file order; owned by the rule
    rule_action action = nullptr;         // none until an action line is read
    unit action_arg[action_arg_width] = {};
    rule* next = nullptr;                 // next rule of the list
};

// Constructors: empty records; fatal stop (err_memory) when memory is exhausted.
rule* new_rule();
condition* new_condition();
// A new condition with the same test, offset, argument and next link.
// No program of the suite calls this.
condition* copy_condition(const condition* c);
// Frees every rule of the list with its conditions; null is allowed.
void free_rulelist(rule* list);

// Reads the named rule list. Null when the file cannot be opened (err_opening),
// lacks the byte-order mark ("Unicode file not recognised. Rulelist could not
// load." on standard output) or holds no complete rule; all streams are closed
// after those failures. A failed close prints err_closing, closes all streams
// and still gives the rules read. The caller frees the list.
rule* load_rulelist(const char* name);
// The next complete rule of the stream, or null at the end of the file or at
// the first refused line (the rule being read is then discarded).
rule* load_rule(stream in);
// Reads a condition line from just after its "c "; null when refused.
condition* parse_condition(stream in);
// Reads an action line from just after its "a "; sets r->action and
// r->action_arg on success, leaves the action empty when refused.
void parse_action(rule* r, stream in);

// The file reading shared by the rule list reader and the rule learner: opens
// the named file, tests its mark (the same failures and messages as
// load_rulelist), appends every run of rules that next_rules gives until it
// gives null, and closes the file.
rule* read_rule_file(const char* name, rule* (*next_rules)(stream in));

// Number of rules in a list.
int count_rules(const rule* list);

// Owner of a whole list for program-level code.
struct rulelist_free {
    void operator()(rule* r) const { free_rulelist(r); }
};
using rulelist_ptr = std::unique_ptr<rule, rulelist_free>;
