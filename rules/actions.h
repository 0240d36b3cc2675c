// rules/actions.h: the five actions of a rule on a token's tag slots.
//
// Only the tags and their probabilities change. "assign" and "add" use the
// argument as a literal tag; "select", "delete" and "deletenot" use it as a
// wildcard pattern, the token's tag as the first operand.
#pragma once

#include "text/ustring.h"

struct token;
using rule_action_ref = void (*)(token* t, const unit* arg);

// The argument becomes the only tag, with probability 0.
void act_assign(token* t, const unit* arg);
// Appends the argument unless a tag equals it exactly or all 25 slots are taken;
// the slot's probability is left as it was.
void act_add(token* t, const unit* arg);
// A token of two or more tags keeps only its first matching tag, with its probability.
void act_select(token* t, const unit* arg);
// Removes matching tags in slot order, never the last remaining tag.
void act_delete(token* t, const unit* arg);
// Removes non-matching tags in slot order, never the last remaining tag.
void act_deletenot(token* t, const unit* arg);

// The same five actions, each also telling whether any of the 25 tag slots
// changed as a ustring, so that the passes can mark a changed token without
// copying its tags. Null for an action outside the five.
using reporting_action = bool (*)(token* t, const unit* arg);
reporting_action reporting_form(rule_action_ref action);
