#pragma once
// The edits of the join builder's table list and column section: the step
// cards' choosers, kinds and conditions, removing steps, the base table and
// the column chips. Plain operations on a JoinBuilder; the view redraws.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "join_builder/model/choice.hpp"
#include "join_builder/model/join_builder.hpp"

namespace tavix::join_builder {

/// The kind menu's entry, the button's label and its tooltip.
struct KindTexts {
  std::string_view entry;
  std::string_view label;
  std::string_view tooltip;
};
const KindTexts& kind_texts(JoinKind kind);

/// Card i's left choices: every column of tables 0..i, valued "t:column".
std::vector<PickChoice> left_choices(const JoinBuilder& b, std::size_t step);
/// Card i's right choices: the columns of table i + 1.
std::vector<PickChoice> right_choices(const JoinBuilder& b, std::size_t step);

/// A press on card i, or its kind changed, or its table chosen (then refilled).
void activate_step(JoinBuilder& b, std::size_t step);
void set_kind(JoinBuilder& b, std::size_t step, JoinKind kind);
void set_step_table(JoinBuilder& b, std::size_t step, std::string table);
/// "t:column" (only the first ':' separates; "+t" is accepted); anything
/// else, or a missing step or condition, changes nothing.
void set_left(JoinBuilder& b, std::size_t step, std::size_t cond, std::string_view value);
void set_right(JoinBuilder& b, std::size_t step, std::size_t cond, std::string column);
void remove_condition(JoinBuilder& b, std::size_t step, std::size_t cond);
/// Appends (first column of the last condition's left table, or of table i;
/// first column of table i + 1) and makes i active.
void add_condition(JoinBuilder& b, std::size_t step);
/// Removes step i, the conditions and column picks on its table, renumbers
/// the later tables and clamps the active step.
void remove_step(JoinBuilder& b, std::size_t step);
/// A new base table: a fresh alias, the base's picks dropped, every step refilled.
void set_base(JoinBuilder& b, std::string table);

/// The chip of (position, column): removed from `chosen` when there, else appended.
void toggle_chip(JoinBuilder& b, std::size_t position, const std::string& column);

}  // namespace tavix::join_builder
