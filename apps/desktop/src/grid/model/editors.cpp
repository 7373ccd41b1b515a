// The grid's inline cell editor and long value editor: what opening,
// typing, committing and the panels' buttons do. Both only stage.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "grid/model/data_grid.hpp"
#include "grid/model/update.hpp"
#include "keys/label.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/reindent.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix::grid {

namespace {

std::string json_error(const tavix_core::json::ParseError& e) {
  return fmt::format("Invalid JSON — line {}, column {}: {}", e.line, e.column, e.message);
}

}  // namespace

std::string ValueEditor::title() const {
  return fmt::format("{} · {}", column, rules.col_type.empty() ? std::string("value") : rules.col_type);
}

// Returns an empty string for classes without a fixed format. editor_width() tests for that, so
// giving a class a hint also raises its minimum width from 140 to 220.
std::string class_hint(ValueClass cls) {
  switch (cls) {
    case ValueClass::Date:
      return "YYYY-MM-DD";
    case ValueClass::DateTime:
      return "YYYY-MM-DD HH:MM:SS";
    case ValueClass::Time:
      return "HH:MM:SS";
    case ValueClass::Year:
      return "YYYY";
    default:
      return {};
  }
}

// These patterns must produce the layouts that class_hint() shows. An empty one makes editor_now()
// do nothing.
std::string now_pattern(ValueClass cls) {
  switch (cls) {
    case ValueClass::Date:
      return "%Y-%m-%d";
    case ValueClass::DateTime:
      return "%Y-%m-%d %H:%M:%S";
    case ValueClass::Time:
      return "%H:%M:%S";
    case ValueClass::Year:
      return "%Y";
    default:
      return {};
  }
}

// An empty text or an exact member gives the full list, so an editor opened on a stored value
// still offers the other choices. Other text filters by case-insensitive substring: with small,
// medium and large, "medium" gives all three, "M" gives small and medium.
std::vector<std::string> enum_choices(const std::vector<std::string>& members, const std::string& text) {
  if (text.empty() || std::find(members.begin(), members.end(), text) != members.end()) return members;
  const std::string needle = tavix_core::chars::lowered(text);
  std::vector<std::string> out;
  for (const auto& m : members)
    if (tavix_core::chars::lowered(m).find(needle) != std::string::npos) out.push_back(m);
  return out;
}

// Joins in member order, whatever order the boxes were checked in: a, b, c with checks true,
// false, true give "a,c". With nothing checked the result is empty.
std::string set_text(const std::vector<std::string>& members, const std::vector<bool>& checks) {
  std::string out;
  for (std::size_t i = 0; i < members.size() && i < checks.size(); ++i) {
    if (!checks[i]) continue;
    if (!out.empty()) out += ',';
    out += members[i];
  }
  return out;
}

float editor_width(float cell_width, ValueClass cls) {
  return std::max(cell_width, class_hint(cls).empty() ? 140.0F : 220.0F);
}

std::pair<float, float> value_panel_size(float grid_width, float grid_height) {
  return {std::min(grid_width * 0.86F, 820.0F), std::min(grid_height * 0.86F, 560.0F)};
}

void DataGrid::begin_edit(std::optional<std::string> initial) {
  // Enter inside the open editor: commit it and go one row down.
  if (cell_editor_ && !initial) {
    // The cursor moves down only after a successful commit; a rejected text keeps the editor open
    // with its error.
    if (commit_editor()) move_by(1, 0, false);
    return;
  }
  if (!editable || !sel.has_cursor) return;
  const std::uint64_t row = sel.cursor.row;
  const std::size_t col = sel.cursor.col;
  if (row_deleted(row) || value_editor_) return;
  Update update(*this);
  const ColEdit rules = col_edit(col);
  const auto current = cell_value(row, col);
  // A boolean flips at once, without an editor, on a plain open or a typed space. With texts "1"
  // and "0", a stored "1" becomes "0", while "0", NULL or any other text becomes "1".
  if (rules.cls() == ValueClass::Boolean && (!initial || *initial == " ")) {
    stage(row, col, std::string(current && *current == rules.on_text() ? rules.off_text() : rules.on_text()));
    return;
  }
  std::string text;
  if (initial) {
    text = *initial;
  } else {
    if (rules.cls() == ValueClass::Json) {
      open_value_editor();
      return;
    }
    if (current) {
      // Counted in characters, not bytes: exactly 500 on one line still open inline, 501 go to the
      // value editor.
      if (current->find('\n') != std::string::npos || tavix_core::chars::count_chars(*current) > 500) {
        open_value_editor();
        return;
      }
      text = *current;
    }
  }
  CellEditor e;
  e.rules = rules;
  e.placeholder = current ? class_hint(rules.cls()) : "NULL";
  // The caret is a character index and must be counted before the text is moved out on the next
  // line.
  e.caret = tavix_core::chars::count_chars(text);
  e.text = std::move(text);
  e.row = row;
  e.col = col;
  if (rules.cls() == ValueClass::Set) {
    const std::string value = current.value_or("");
    // The pieces are views into value, which must stay alive and unchanged until the checks are
    // filled. "a,,c" splits into "a", "" and "c".
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = value.find(',', start);
      pieces.emplace_back(
          std::string_view(value).substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    for (const auto& m : rules.members)
      e.set_checks.push_back(std::find(pieces.begin(), pieces.end(), m) != pieces.end());
  }
  // The revision rises when the model itself replaces the text or caret; editor_typed() leaves it
  // alone because that change came from the input.
  e.revision = cell_editor_ ? cell_editor_->revision + 1 : 1;
  cell_editor_ = std::move(e);
  repaint();
}

// Returns true when no editor is left open, including when none was, and false when validation
// failed and the editor was put back.
bool DataGrid::commit_editor() {
  if (!cell_editor_) return true;
  Update update(*this);
  // The editor is taken out first, so stage() runs with none open. The row and column come from
  // the editor, not from the cursor, which may have moved.
  CellEditor e = std::move(*cell_editor_);
  cell_editor_.reset();
  const auto current = cell_value(e.row, e.col);
  // This comes before validation, so leaving a cell untouched succeeds even if its stored value
  // would not pass the rule. Empty text over NULL also counts as untouched and does not stage ''.
  if ((!current && e.text.empty()) || (current && e.text == *current)) {
    repaint();
    return true;
  }
  Validated v = e.rules.validate(e.text);
  if (v.ok()) {
    stage(e.row, e.col, std::move(v.value));
    return true;
  }
  // Clearing a cell whose class rejects empty text often means NULL, so a nullable column's
  // message adds the shortcut for that.
  e.error = e.text.empty() && e.rules.nullable
                ? fmt::format("{} · {} sets NULL", *v.error, keys::label("cmd-backspace"))
                : *v.error;
  cell_editor_ = std::move(e);
  repaint();
  return false;
}

void DataGrid::cancel_editor() {
  if (!cell_editor_) return;
  cell_editor_.reset();
  repaint();
}

void DataGrid::place_caret_at(float x) {
  if (!cell_editor_ || cell_editor_->col >= geom_->edges.size()) return;
  const Geom& g = *geom_;
  // Window x where the text starts. With the grid at 100, a gutter of 44, the column's left edge
  // at 200 and a scroll of 50, this is 100 + 44 + 200 - 50 + 8 = 302.
  const float left = g.x + g.gutter_width + g.edges[cell_editor_->col] - std::round(scroll.first) + 8;
  const std::size_t n = tavix_core::chars::count_chars(cell_editor_->text);
  std::size_t caret = n;
  if (g.char_advance > 0) {
    // With left at 302 and an advance of 7, a click at 324 gives 22 / 7, rounded to caret 3. The
    // clamp to zero must come before the cast, since converting a negative float to an unsigned
    // type is undefined.
    const float at = std::max(std::round((x - left) / g.char_advance), 0.0F);
    caret = std::min(n, static_cast<std::size_t>(at));
  }
  cell_editor_->caret = caret;
  ++cell_editor_->revision;
  repaint();
}

void DataGrid::editor_set_text(std::string text) {
  if (!cell_editor_) return;
  cell_editor_->error.reset();
  cell_editor_->caret = tavix_core::chars::count_chars(text);
  cell_editor_->text = std::move(text);
  ++cell_editor_->revision;
  repaint();
}

void DataGrid::editor_typed(std::string text, std::size_t caret) {
  if (!cell_editor_) return;
  cell_editor_->text = std::move(text);
  cell_editor_->caret = caret;
  if (cell_editor_->error) {
    cell_editor_->error.reset();
    repaint();
  }
}

// Stages the choice without validate(), as it comes from a list rather than from typing; no member
// stages NULL.
void DataGrid::editor_pick(std::optional<std::string> member) {
  if (!cell_editor_) return;
  Update update(*this);
  const CellEditor e = std::move(*cell_editor_);
  cell_editor_.reset();
  stage(e.row, e.col, std::move(member));
  repaint();
}

// Rebuilds the whole text from the checks, so anything typed by hand in the field is replaced.
void DataGrid::editor_toggle_member(std::size_t member) {
  if (!cell_editor_ || member >= cell_editor_->set_checks.size()) return;
  cell_editor_->set_checks[member] = !cell_editor_->set_checks[member];
  editor_set_text(set_text(cell_editor_->rules.members, cell_editor_->set_checks));
}

void DataGrid::editor_now() {
  if (!cell_editor_) return;
  const std::string pattern = now_pattern(cell_editor_->rules.cls());
  if (pattern.empty()) return;
  editor_set_text(local_time ? local_time(pattern) : tavix_core::timefmt::local_format(pattern));
}

void DataGrid::open_value_editor() {
  if (!editable || !sel.has_cursor) return;
  const std::uint64_t row = sel.cursor.row;
  const std::size_t col = sel.cursor.col;
  if (row_deleted(row)) return;
  Update update(*this);
  // An open inline edit is committed before the cell is read below. If its text is invalid, it is
  // dropped and the value editor opens on the cell's value.
  if (cell_editor_ && !commit_editor()) cell_editor_.reset();
  ValueEditor e;
  e.rules = col_edit(col);
  // Kept as read, before any reindenting, because apply_value_editor() compares against it to tell
  // whether anything changed.
  e.opened_value = cell_value(row, col);
  e.text = e.opened_value.value_or("");
  // Lexemes are kept: numbers are shown as stored, not re-serialised.
  if (e.json()) e.text = tavix_core::json::reindent(e.text);
  if (result_ && col < result_->columns().size()) e.column = result_->columns()[col].name;
  e.row = row;
  e.col = col;
  e.revision = value_editor_ ? value_editor_->revision + 1 : 1;
  value_editor_ = std::move(e);
  repaint();
}

void DataGrid::value_editor_typed(std::string text) {
  if (value_editor_) value_editor_->text = std::move(text);
}

void DataGrid::apply_value_editor() {
  if (!value_editor_) return;
  Update update(*this);
  ValueEditor& e = *value_editor_;
  if (e.json()) {
    tavix_core::json::ParseError detail;
    if (!tavix_core::json::parse(e.text, &detail).ok()) {
      e.error = json_error(detail);
      repaint();
      return;
    }
    // Reformatting or reordering members is no change; numbers compare by text.
    const bool same = e.opened_value && tavix_core::json::same_value(*e.opened_value, e.text);
    // Copies, because close_value_editor() destroys the editor that e refers to. The same holds
    // for the pair in the path below.
    const auto [row, col, text] = std::tuple(e.row, e.col, e.text);
    close_value_editor();
    if (!same) stage(row, col, text);
    return;
  }
  Validated v = e.rules.validate(e.text);
  if (!v.ok()) {
    e.error = *v.error;
    repaint();
    return;
  }
  // An untouched editor of a NULL cell is no edit; '' is stored with Set Empty.
  const bool same = e.opened_value ? *e.opened_value == v.value : e.text.empty();
  const auto [row, col] = std::pair(e.row, e.col);
  close_value_editor();
  if (!same) stage(row, col, std::move(v.value));
}

void DataGrid::reformat_value_editor(bool pretty) {
  if (!value_editor_) return;
  ValueEditor& e = *value_editor_;
  tavix_core::json::ParseError detail;
  if (!tavix_core::json::parse(e.text, &detail).ok()) {
    e.error = json_error(detail);
    repaint();
    return;
  }
  // Only text that parsed gets here; after a parse error the text stays as typed. Nothing is
  // staged until the editor is applied.
  e.text = pretty ? tavix_core::json::reindent(e.text) : tavix_core::json::compact(e.text);
  e.error.reset();
  ++e.revision;
  repaint();
}

void DataGrid::value_editor_set_null() {
  if (!value_editor_) return;
  Update update(*this);
  if (!value_editor_->rules.nullable) {
    value_editor_->error = "This column is NOT NULL";
    repaint();
    return;
  }
  const auto [row, col] = std::pair(value_editor_->row, value_editor_->col);
  close_value_editor();
  stage(row, col, std::nullopt);
}

void DataGrid::close_value_editor() {
  if (!value_editor_) return;
  value_editor_.reset();
  repaint();
}

}  // namespace tavix::grid
