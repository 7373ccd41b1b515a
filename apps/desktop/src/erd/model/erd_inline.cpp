// Inline editors over the canvas: seeds, commit rules, placement, and the
// type suggestions of the column-type editor.

#include <algorithm>

#include <fmt/format.h>

#include "erd/model/erd_tab.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd {

namespace {

using K = EditTarget::Kind;

// Strips ASCII blanks from both ends. The second loop stops at a, so a string of blanks gives an
// empty one.
std::string trimmed(const std::string& s) {
  auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

// Opens an editor seeded with the target's current text, replacing an open one without committing
// it. A target that no longer exists gives an empty seed.
void ErdTab::start_inline(EditTarget target) {
  Inline ed;
  switch (target.kind) {
    case K::Table:
      ed.text = target.table;
      ed.placeholder = "name";
      break;
    case K::ColumnName:
      ed.text = target.column;
      ed.placeholder = "name";
      break;
    case K::ColumnType:
      if (auto t = model->table(target.table))
        if (auto c = model->tables[*t].column(target.column))
          ed.text = tavix_core::chars::lowered(model->tables[*t].columns[*c].type_text);
      ed.placeholder = "type, e.g. varchar(64)";
      break;
    case K::Note:
      if (target.index < saved.notes.size()) ed.text = saved.notes[target.index].text;
      ed.placeholder = "Note\xE2\x80\xA6";
      break;
    case K::Group:
      if (target.index < saved.groups.size()) ed.text = saved.groups[target.index].name;
      ed.placeholder = "name";
      break;
  }
  // Moved only now, because the switch above still reads the target.
  ed.target = std::move(target);
  // A serial of its own: a closed editor's view, still being torn down,
  // must not take this one for its own.
  ed.serial = ++inline_opened;
  inline_edit = std::move(ed);
  redraw();
}

void ErdTab::commit_inline() {
  if (!inline_edit) return;
  // The editor is taken out before anything is committed. The steps below may open a follow-up
  // editor, and the check at the end tells by inline_edit whether one did.
  Inline ed = std::move(*inline_edit);
  inline_edit.reset();
  std::string text = trimmed(ed.text);
  const EditTarget& t = ed.target;
  switch (t.kind) {
    case K::Note:
      if (t.index < saved.notes.size()) {
        auto& note = saved.notes[t.index];
        // A note that was blank and stays blank is removed, which is how a newly added note is
        // abandoned. Clearing a note that had text keeps it, with empty text.
        if (text.empty() && note.text.empty())
          saved.notes.erase(saved.notes.begin() + static_cast<std::ptrdiff_t>(t.index));
        else
          note.text = text;
      }
      persist();
      break;
    case K::Group:
      // A blank name leaves the group's old name in place.
      if (t.index < saved.groups.size() && !text.empty()) saved.groups[t.index].name = text;
      persist();
      break;
    case K::Table: {
      const std::string& old = t.table;
      if (text.empty() || text == old) break;
      if (model->table(text)) {
        notify(app::tab_event::Toast{fmt::format("A table named {} already exists", text)});
        break;
      }
      // Position, colour, groups and selection move to the new name before the designer's edit, so
      // a rebuild that follows the edit finds them under it.
      rekey(old, text);
      if (designer) designer->rename_table(*this, old, text);
      break;
    }
    case K::ColumnName:
      if (!text.empty() && text != t.column && designer) designer->rename_column(*this, t.table, t.column, text);
      // Goes on to the type even when the name was left unchanged. It runs after the rename
      // because the type editor looks its seed up under the new name.
      if (!text.empty() && t.then_type) start_inline({K::ColumnType, 0, t.table, text, false});
      break;
    case K::ColumnType:
      if (text.empty()) break;
      if (designer) {
        // A rejected type is reported and dropped: the editor is already closed and the column
        // keeps its old type.
        if (auto message = designer->type_error(text)) {
          notify(app::tab_event::Toast{*message});
          break;
        }
        designer->retype(*this, t.table, t.column, text);
      }
      break;
  }
  // Keyboard focus returns to the tab unless a follow-up editor has just opened.
  if (!inline_edit) focus_request = KeyPlace::Tab;
  redraw();
}

// Gives the open editor's rectangle in canvas pixels, or none when its target is gone or not
// drawn.
std::optional<canvas::RectF> ErdTab::inline_place() const {
  if (!inline_edit) return std::nullopt;
  const EditTarget& t = inline_edit->target;
  float z = zoom;
  // Pan is in world units and is taken off before scaling: with zoom 2 and pan_x 100, world x 150
  // becomes 100.
  auto cx = [&](float x) { return z * (x - pan_x); };
  auto cy = [&](float y) { return z * (y - pan_y); };
  switch (t.kind) {
    case K::Note: {
      if (t.index >= saved.notes.size()) return std::nullopt;
      const auto& n = saved.notes[t.index];
      // Widths follow the zoom down to a minimum, while heights are fixed, so the editor stays
      // usable when zoomed out. A note 200 wide at zoom 0.5 would give 100 and gets 200.
      return canvas::RectF{cx(n.x), cy(n.y), std::max(z * n.w, 200.0f), 30};
    }
    case K::Group: {
      if (t.index >= saved.groups.size()) return std::nullopt;
      auto g = canvas::group_rect(saved.groups[t.index].tables, *model, cards);
      if (!g) return std::nullopt;
      return canvas::RectF{cx(g->x), cy(g->y - 26) - 2, 220, 28};
    }
    case K::Table: {
      auto i = model->table(t.table);
      if (!i || *i >= cards.size()) return std::nullopt;
      const auto& r = cards[*i];
      // Centres the 28 pixel editor in the card's 34 unit header: 3 pixels down at zoom 1, 20 at
      // zoom 2.
      return canvas::RectF{cx(r.x) + 6, cy(r.y) + (z * 34 - 28) / 2, std::max(z * r.w - 12, 180.0f), 28};
    }
    case K::ColumnName:
    case K::ColumnType: {
      auto i = model->table(t.table);
      if (!i || *i >= cards.size() || *i >= geoms->size()) return std::nullopt;
      auto c = model->tables[*i].column(t.column);
      if (!c) return std::nullopt;
      const auto& g = (*geoms)[*i];
      // The geometry's rows hold the column indexes the card shows, in order. A column that isn't
      // among them has no row to edit over.
      auto at = std::find(g.rows.begin(), g.rows.end(), *c);
      if (at == g.rows.end()) return std::nullopt;
      const auto& r = cards[*i];
      float k = static_cast<float>(at - g.rows.begin());
      // Rows are 22 units high and start below the 34 unit header. At zoom 1, row 2 begins 78
      // below the card's top, and the 26 pixel editor starts 2 above that to be centred on it.
      float top = cy(r.y + 34 + 22 * k) + (z * 22 - 26) / 2;
      // The name editor runs from 22 units in to 4 short of type_x; the type editor below runs
      // from 8 before type_x to 4 short of the card's right edge.
      if (t.kind == K::ColumnName)
        return canvas::RectF{cx(r.x) + z * 22, top, std::max(z * (g.type_x - 26), 150.0f), 26};
      return canvas::RectF{cx(r.x) + z * (g.type_x - 8), top, std::max(z * (r.w - g.type_x + 4), 150.0f), 26};
    }
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ErdTab::type_suggestions() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!inline_edit || inline_edit->target.kind != K::ColumnType || !env_.dialect) return out;
  const std::string& raw = inline_edit->text;
  // A parenthesis or space means the type's name is finished, so "varchar(" gets no suggestions.
  // The raw text is tested, so a leading space ends them too.
  if (raw.find('(') != std::string::npos || raw.find(' ') != std::string::npos) return out;
  std::string word;
  for (char c : trimmed(raw)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) break;
    word += tavix_core::chars::upper(c);
  }
  static const std::vector<std::string_view> common = {"INT",  "BIGINT", "TINYINT",  "DECIMAL",   "VARCHAR",
                                                       "TEXT", "DATE",   "DATETIME", "TIMESTAMP", "JSON"};
  for (const auto& spec : env_.dialect->types()) {
    if (!env_.dialect->type_available(spec, env_.server)) continue;
    // With nothing typed, only the common types are offered, in the dialect's order. Otherwise a
    // name must be longer than the typed word and start with it: "date" offers DATETIME but not
    // DATE itself.
    bool keep = word.empty() ? std::find(common.begin(), common.end(), spec.name) != common.end()
                             : spec.name.size() > word.size() && spec.name.compare(0, word.size(), word) == 0;
    if (!keep) continue;
    out.push_back({std::string(spec.name), std::string(spec.description)});
    if (out.size() == 8) break;
  }
  return out;
}

// Turns a chosen suggestion into the text to insert, adding parameters where the type takes them.
// A precision-and-scale type DECIMAL whose c is 10 becomes "decimal(10,2)". A type whose length is
// optional stays bare, apart from CHAR and BINARY, and an unknown name is only lowercased.
std::string ErdTab::type_completion(const std::string& name) const {
  const tavix_core::ddl::TypeSpec* spec = env_.dialect ? env_.dialect->type_spec(name) : nullptr;
  if (!spec) return tavix_core::chars::lowered(name);
  std::string n = tavix_core::chars::lowered(spec->name);
  using P = tavix_core::ddl::ParamKind;
  if (spec->kind == P::Length && (spec->needs_length || spec->name == "CHAR" || spec->name == "BINARY"))
    return fmt::format("{}({})", n, spec->c);
  if (spec->kind == P::PrecisionScale) return fmt::format("{}({},2)", n, spec->c);
  if (spec->kind == P::Values) return n + "('a','b')";
  return n;
}

std::optional<std::string> ErdTab::inline_type_error() const {
  if (!inline_edit || inline_edit->target.kind != K::ColumnType || !designer) return std::nullopt;
  // Checks the text as typed, whereas commit_inline trims it first.
  return designer->type_error(inline_edit->text);
}

}  // namespace tavix::erd
