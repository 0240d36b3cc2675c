// rules/rulewriter.h: writing rules back as a rule list file.
//
// Each rule is written as an empty line, one line per condition ("c ", the
// keyword, the offset for the prev/next tests, the argument), its action line
// and another empty line. With numbering, a comment line "/! Rule # NN" (two
// base-36 digits) stands before each rule. A rule whose action argument is not
// empty and whose arguments hold no separator reads back as the same rule.
#pragma once

#include "platform/stream.h"
#include "rules/rule.h"

// The rule text in a new ustring the caller releases with std::free. A test or
// an action outside the tables prints "Error - unrecognised condition-assess
// type!" on standard error and ends the process with exit status 1.
// No program of the suite calls this.
unit* rule_to_text(const rule* r);
// Writes the rule text to out: 0 when written, 1 when the write failed.
// No program of the suite calls this.
int write_rule(const rule* r, stream out);
// Writes the list: the mark, then each rule (numbered when `numbering`).
// 0 on success; 1 after a failure, its message printed and all streams closed.
// No program of the suite calls this.
int save_rulelist(const rule* list, const char* name, int numbering);
