/*
 * Edits a JoinBuilder's query in place for the step cards and builds the choice lists those cards
 * offer. Tables are numbered by position: 0 is the base and step i brings in table i + 1, and both
 * a condition's left_index and the first half of a `chosen` entry use that number. Changing a
 * table goes through refill, while removing a step renumbers the stored positions here. A step or
 * condition index past the end changes nothing.
 */
#include "join_builder/model/step_edits.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tavix/session/server_queries.hpp"

namespace tavix::join_builder {

namespace join = tavix_core::join;

namespace {

// Indexed by the numeric value of JoinKind, so the rows must stay in the enum's order.
constexpr std::array<KindTexts, 8> kKinds{{
    {"Inner join", "INNER", "Only rows that match on both sides"},
    {"Left join", "LEFT", "All of A, plus matching B rows"},
    {"Right join", "RIGHT", "All of B, plus matching A rows"},
    {"Full outer join", "FULL OUTER", "Everything from both, matched where possible"},
    {"Left anti join", "LEFT ANTI", "Rows in A with no match in B"},
    {"Right anti join", "RIGHT ANTI", "Rows in B with no match in A"},
    {"Full anti join", "FULL ANTI", "Only the rows without a partner"},
    {"Cross join", "CROSS", "Every A paired with every B"},
}};

// Position t > 0 belongs to steps[t - 1], so t may be at most steps.size().
const std::string& alias_at(const JoinBuilder& b, std::size_t t) {
  return t == 0 ? b.query.base_alias : b.query.steps[t - 1].alias;
}

std::string first_column(const JoinBuilder& b, std::size_t t) {
  auto cols = b.columns_of(t);
  return cols.empty() ? std::string() : cols.front();
}

// The pointer goes into the conds vector: use it before anything adds or removes conditions or
// steps.
join::Cond* cond_at(JoinBuilder& b, std::size_t step, std::size_t cond) {
  if (step >= b.query.steps.size() || cond >= b.query.steps[step].conds.size()) return nullptr;
  return &b.query.steps[step].conds[cond];
}

}  // namespace

// The modulo keeps an out-of-range value inside the table: 8 would give the first row.
const KindTexts& kind_texts(JoinKind kind) { return kKinds[static_cast<std::size_t>(kind) % kKinds.size()]; }

std::vector<PickChoice> left_choices(const JoinBuilder& b, std::size_t step) {
  std::vector<PickChoice> out;
  if (step >= b.query.steps.size()) return out;
  // A condition may refer to any table joined before its own: step 1 offers tables 0 and 1, not 2.
  // The position in the value keeps equal column names apart, and set_left parses it back.
  for (std::size_t t = 0; t <= step; ++t)
    for (const auto& c : b.columns_of(t))
      out.push_back({fmt::format("{}:{}", t, c), fmt::format("{}.{}", alias_at(b, t), c), b.table_at(t), false});
  return out;
}

std::vector<PickChoice> right_choices(const JoinBuilder& b, std::size_t step) {
  std::vector<PickChoice> out;
  if (step >= b.query.steps.size()) return out;
  // The right side is fixed to table step + 1, so the value is the bare column, which set_right
  // stores as it is.
  for (const auto& c : b.columns_of(step + 1))
    out.push_back({c, fmt::format("{}.{}", b.query.steps[step].alias, c), std::string(), false});
  return out;
}

void activate_step(JoinBuilder& b, std::size_t step) {
  if (step < b.query.steps.size()) b.active = step;
}

void set_kind(JoinBuilder& b, std::size_t step, JoinKind kind) {
  if (step >= b.query.steps.size()) return;
  b.query.steps[step].kind = kind;
  b.active = step;
}

void set_step_table(JoinBuilder& b, std::size_t step, std::string table) {
  if (step >= b.query.steps.size()) return;
  b.query.steps[step].table = std::move(table);
  // Unlike set_base, this does not put the column picks back after the refill.
  b.refill(step);
  b.active = step;
}

void set_left(JoinBuilder& b, std::size_t step, std::size_t cond, std::string_view value) {
  // "1:a:b" means table 1, column "a:b". Everything is parsed before the condition is touched, so
  // a bad value can't leave it half changed.
  std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return;
  auto index = tavix_core::parse_unsigned(value.substr(0, colon));
  if (!index) return;
  join::Cond* c = cond_at(b, step, cond);
  if (!c) return;
  c->left_index = static_cast<std::size_t>(*index);
  c->left = std::string(value.substr(colon + 1));
}

void set_right(JoinBuilder& b, std::size_t step, std::size_t cond, std::string column) {
  if (join::Cond* c = cond_at(b, step, cond)) c->right = std::move(column);
}

void remove_condition(JoinBuilder& b, std::size_t step, std::size_t cond) {
  if (!cond_at(b, step, cond)) return;
  auto& conds = b.query.steps[step].conds;
  // The last condition may go too; add_condition copes with an empty list.
  conds.erase(conds.begin() + static_cast<std::ptrdiff_t>(cond));
}

void add_condition(JoinBuilder& b, std::size_t step) {
  if (step >= b.query.steps.size()) return;
  auto& conds = b.query.steps[step].conds;
  std::size_t left = conds.empty() ? step : conds.back().left_index;
  conds.push_back({first_column(b, left), first_column(b, step + 1), left});
  b.active = step;
}

void remove_step(JoinBuilder& b, std::size_t step) {
  // The count before the erase. With 3 steps and the last one active (2), the end of this function
  // sets active to min(2, 1) = 1.
  std::size_t n = b.query.steps.size();
  if (step >= n) return;
  b.query.steps.erase(b.query.steps.begin() + static_cast<std::ptrdiff_t>(step));
  std::size_t removed = step + 1;
  for (auto& s : b.query.steps) {
    // Must come before the renumbering, because table removed + 1 then takes over the removed
    // number. When step 0 goes, removed is 1: conditions on table 1 are dropped, then 2 becomes 1.
    std::erase_if(s.conds, [&](const join::Cond& c) { return c.left_index == removed; });
    for (auto& c : s.conds)
      if (c.left_index > removed) --c.left_index;
  }
  std::erase_if(b.chosen, [&](const auto& e) { return e.first == removed; });
  for (auto& e : b.chosen)
    if (e.first > removed) --e.first;
  // n >= 1 here; with no step left the active step is 0.
  b.active = n >= 2 ? std::min(b.active, n - 2) : 0;
}

void set_base(JoinBuilder& b, std::string table) {
  b.query.base = std::move(table);
  std::vector<std::string> taken;
  for (const auto& s : b.query.steps) taken.push_back(s.alias);
  b.query.base_alias = join::alias_for(b.dialect, b.query.base, taken);
  // Done before the copy below, so the old base's picks are not restored with the others.
  std::erase_if(b.chosen, [](const auto& e) { return e.first == 0; });
  // The steps keep their tables, so their picks stay (a refill alone drops them).
  auto kept = b.chosen;
  // Every step is refilled, since a condition of any step can have the base as its left table.
  for (std::size_t i = 0; i < b.query.steps.size(); ++i) b.refill(i);
  b.chosen = std::move(kept);
}

// A new pick goes to the end, so switching a chip off and on again moves its column last.
void toggle_chip(JoinBuilder& b, std::size_t position, const std::string& column) {
  auto it = std::find_if(b.chosen.begin(), b.chosen.end(),
                         [&](const auto& e) { return e.first == position && e.second == column; });
  if (it != b.chosen.end())
    b.chosen.erase(it);
  else
    b.chosen.emplace_back(position, column);
}

}  // namespace tavix::join_builder
