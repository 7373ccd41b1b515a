// The diagram's context menus: which entries the object under a right click
// gets, and what each action does.

#include <algorithm>

#include <fmt/format.h>

#include "erd/model/erd_tab.hpp"

namespace tavix::erd {

namespace {

using A = MenuAct::Kind;

MenuItem item(std::string label, std::string icon, MenuAct act, bool danger = false) {
  return MenuItem{std::move(label), std::nullopt, std::move(act), std::move(icon), danger};
}
MenuItem separator() { return MenuItem{"", std::nullopt, std::nullopt, "minus", false}; }
MenuAct act(A kind, std::string text = {}, std::string column = {}) {
  MenuAct a;
  a.kind = kind;
  a.text = std::move(text);
  a.column = std::move(column);
  return a;
}
MenuAct indexed(A kind, std::size_t index) {
  MenuAct a;
  a.kind = kind;
  a.index = index;
  return a;
}
MenuAct at_point(A kind, Pt p) {
  MenuAct a;
  a.kind = kind;
  a.point = p;
  return a;
}
// An entry that offers the palette. The act carries only the targets, which are table names or
// group references as group_ref reads them; the picked colour reaches run_menu as its value.
MenuItem colour(std::vector<std::string> targets) {
  MenuAct a;
  a.kind = A::Colour;
  a.targets = std::move(targets);
  MenuItem i = item("Colour", "palette", std::move(a));
  i.swatches = menu_palette();
  return i;
}
MenuAct group_of(std::vector<std::string> tables) {
  MenuAct a;
  a.kind = A::Group;
  a.targets = std::move(tables);
  return a;
}

/// The group index of a target "\x01{digits}" (an optional "+" first).
std::optional<std::size_t> group_ref(const std::string& t) {
  // The leading byte 1 tells a group from a table name in the same target list. Followed by "12"
  // it gives 12; with no digits, or with "1a", it gives none, and the target is then taken as a
  // table name.
  if (t.empty() || t[0] != '\x01') return std::nullopt;
  std::size_t i = 1;
  if (i < t.size() && t[i] == '+') ++i;
  if (i == t.size()) return std::nullopt;
  std::size_t n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Tested before the multiplication, so n never passes 10000009 and can't overflow however many
    // digits follow.
    if (n > 1000000) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(t[i] - '0');
  }
  return n;
}

}  // namespace

// New groups pick their colour from here by index modulo 8, so the list must keep at least eight
// entries.
const std::vector<std::string>& menu_palette() {
  static const std::vector<std::string> colours = {"#3B82F6", "#8B5CF6", "#EC4899", "#F97316",
                                                   "#EAB308", "#22C55E", "#14B8A6", "#64748B"};
  return colours;
}

// Places the menu relative to the canvas, assuming it is 240 wide and 28 per item plus 12 high,
// separators included. On a canvas 800 wide, a click at 700 puts the left edge at 560. The lower
// bound of 4 is applied last, so on a canvas that is too small the menu overflows to the right and
// bottom, not to the left or top.
Pt menu_place(const Menu& menu, const canvas::RectF& c) {
  auto n = static_cast<float>(menu.items.size());
  float left = std::max(std::min(menu.at.first - c.x, c.w - 240), 4.0f);
  float top = std::max(std::min(menu.at.second - c.y, c.h - 28 * n - 12), 4.0f);
  return {left, top};
}

// Builds the menu for the object under the pointer; nothing on the entries runs until run_menu
// gets the chosen act. Besides the menu, a right click can change the selection or the selected
// edge.
void ErdTab::on_right(canvas::Pt window) {
  using K = Hit::Kind;
  Hit h = hit(window);
  Menu m;
  m.at = window;
  auto& items = m.items;
  switch (h.kind) {
    case K::Table:
    case K::Column:
    case K::More:
    case K::AddColumn:
    case K::Handle: {
      const auto& t = model->tables[h.index];
      const std::string& name = t.name;
      // A click inside the selection keeps it, so Colour and Group apply to all of it. A click on
      // another table selects that table alone.
      if (std::find(selection.begin(), selection.end(), name) == selection.end()) selection = {name};
      if (h.kind == K::Column) {
        // The hit's row counts the rows shown on the card, which the geometry maps to the column's
        // index in the model.
        const auto& c = t.columns[(*geoms)[h.index].rows[h.row]];
        if (!designer) {
          // Only the first relationship that leaves from this column gets an entry.
          for (const auto& e : model->edges)
            if (e.from == h.index &&
                std::find(e.from_columns.begin(), e.from_columns.end(), c.name) != e.from_columns.end()) {
              const std::string& to = model->tables[e.to].name;
              items.push_back(item(fmt::format("Go to {}", to), "arrow-right", act(A::GoTo, to)));
              break;
            }
          items.push_back(item(fmt::format("Copy \xE2\x80\x9C{}\xE2\x80\x9D", c.name), "copy", act(A::Copy, c.name)));
          items.push_back(separator());
        } else if (overlay->col(name, c.name) != St::Dropped) {
          // A column already staged as dropped gets none of these entries, only the table's own
          // ones further down.
          items.push_back(item(fmt::format("Rename \xE2\x80\x9C{}\xE2\x80\x9D", c.name), "text-cursor-input",
                               act(A::RenameColumn, name, c.name)));
          items.push_back(item("Change Type\xE2\x80\xA6", "type", act(A::ChangeType, name, c.name)));
          items.push_back(
              item(c.nullable ? "Make NOT NULL" : "Allow NULL", "circle-dot", act(A::ToggleNull, name, c.name)));
          if (!c.pk) items.push_back(item("Set as Primary Key", "key-round", act(A::SetPrimary, name, c.name)));
          items.push_back(item("Drop Column", "trash", act(A::DropColumn, name, c.name), true));
          items.push_back(separator());
        }
      }
      St st = overlay->table(name);
      // The act's text carries the table to focus. Empty text, as in Clear Focus, is what run_menu
      // turns into no focus.
      if (focus == name)
        items.push_back(item("Clear Focus", "focus", act(A::Focus)));
      else
        items.push_back(item("Focus Neighbours", "focus", act(A::Focus, name)));
      // A table staged as new isn't on the server yet, so it has no data or structure to open.
      if (st != St::New) {
        items.push_back(item("Open Data", "table", act(A::OpenData, name)));
        items.push_back(item("Open Structure", "columns-3", act(A::OpenStructure, name)));
      }
      if (designer) {
        items.push_back(separator());
        items.push_back(item("Add Column", "plus", act(A::AddColumn, name)));
        items.push_back(item("Rename Table", "text-cursor-input", act(A::RenameTable, name)));
        // Offered only when the table has staged changes to throw away.
        if (st != St::None) items.push_back(item("Discard Changes to Table", "undo-2", act(A::Discard, name), true));
      }
      items.push_back(separator());
      items.push_back(colour(selection));
      items.push_back(item(selection.size() > 1 ? "Group Selection" : "New Group", "group", group_of(selection)));
      // Finds the first group holding the clicked table. The entry removes that whole group, not
      // just this table's membership.
      for (std::size_t g = 0; g < saved.groups.size(); ++g) {
        const auto& members = saved.groups[g].tables;
        if (std::find(members.begin(), members.end(), name) == members.end()) continue;
        items.push_back(item("Remove Group", "square-dashed", indexed(A::RemoveGroup, g)));
        break;
      }
      items.push_back(item("Copy Name", "copy", act(A::Copy, name)));
      break;
    }
    case K::Edge: {
      selected_edge = h.index;
      const auto& e = model->edges[h.index];
      const std::string& to = model->tables[e.to].name;
      const std::string& from = model->tables[e.from].name;
      items.push_back(item(fmt::format("Go to {}", to), "arrow-right", act(A::GoTo, to)));
      items.push_back(item(fmt::format("Go to {}", from), "arrow-left", act(A::GoTo, from)));
      items.push_back(item("Copy Constraint Name", "copy", act(A::Copy, e.name)));
      if (designer && overlay->edge(from, e.name) != St::Dropped) {
        items.push_back(separator());
        // The act's column field carries the constraint name here, next to the owning table in
        // text; run_menu passes both on in that order.
        items.push_back(item("Drop Relationship", "trash", act(A::DropFk, from, e.name), true));
      }
      break;
    }
    case K::Group:
      items.push_back(item("Rename Group", "text-cursor-input", indexed(A::RenameGroup, h.index)));
      // Byte 1 before the index makes this a group reference, so the colour goes to the group and
      // not to a table of that name.
      items.push_back(colour({"\x01" + std::to_string(h.index)}));
      items.push_back(item("Remove Group", "square-dashed", indexed(A::RemoveGroup, h.index), true));
      break;
    case K::Note:
      items.push_back(item("Edit Note", "pencil", indexed(A::EditNote, h.index)));
      items.push_back(item("Delete Note", "trash", indexed(A::DeleteNote, h.index), true));
      break;
    case K::Canvas:
    case K::Minimap: {
      // World coordinates, so a new table or note lands under the pointer whatever the pan and
      // zoom.
      Pt p = world(window);
      if (designer) items.push_back(item("New Table Here", "square-plus", at_point(A::NewTable, p)));
      items.push_back(item("Add Note Here", "sticky-note", at_point(A::AddNote, p)));
      items.push_back(separator());
      items.push_back(item("Zoom to Fit", "maximize", act(A::ZoomFit)));
      items.push_back(item("Auto Layout", "wand-sparkles", act(A::AutoLayout)));
      break;
    }
  }
  menu = std::move(m);
  // Changes with every menu opened, even when the same entries come up at the same place.
  ++menu_serial;
  redraw();
}

void ErdTab::run_menu(const MenuAct& a, std::optional<std::string> value) {
  // The menu is destroyed before the act is read, so a must not refer into its items; callers pass
  // a copy.
  menu.reset();
  switch (a.kind) {
    case A::Focus:
      set_focus(a.text.empty() ? std::nullopt : std::optional<std::string>(a.text));
      break;
    case A::OpenData:
    case A::OpenStructure: {
      app::tab_event::OpenTable open{schema, a.text, std::nullopt, std::nullopt, std::nullopt};
      if (a.kind == A::OpenStructure) open.section = app::TableSection::Structure;
      notify(open);
      break;
    }
    case A::Colour:
      // Without a value a table loses its own colour, while a group keeps the one it has. The
      // group index is checked again because it was fixed when the menu was built.
      for (const auto& t : a.targets) {
        if (auto g = group_ref(t)) {
          if (value && *g < saved.groups.size()) saved.groups[*g].color = *value;
        } else if (value) {
          saved.colors[t] = *value;
        } else {
          saved.colors.erase(t);
        }
      }
      needs_layout = true;
      persist();
      break;
    case A::Group: {
      // The targets leave their old groups first, so a table ends up in no group but the new one.
      for (auto& g : saved.groups)
        std::erase_if(g.tables, [&](const std::string& n) {
          return std::find(a.targets.begin(), a.targets.end(), n) != a.targets.end();
        });
      // Emptied groups go before n is taken, since n is both the new group's index and the one its
      // name editor opens on. With two groups of which one was emptied, n is 1 and the new one is
      // called "Group 2".
      std::erase_if(saved.groups, [](const tavix_core::erd::ErdGroup& g) { return g.tables.empty(); });
      std::size_t n = saved.groups.size();
      saved.groups.push_back({fmt::format("Group {}", n + 1), menu_palette()[n % 8], a.targets});
      persist();
      start_inline({EditTarget::Kind::Group, n, {}, {}});
      break;
    }
    case A::RemoveGroup:
      if (a.index < saved.groups.size()) {
        saved.groups.erase(saved.groups.begin() + static_cast<std::ptrdiff_t>(a.index));
        persist();
      }
      break;
    case A::RenameGroup:
      if (a.index < saved.groups.size()) start_inline({EditTarget::Kind::Group, a.index, {}, {}});
      break;
    case A::Copy:
      if (env_.clipboard) env_.clipboard(a.text);
      notify(app::tab_event::Toast{"Copied " + a.text});
      break;
    case A::GoTo:
      jump_to(a.text, true);
      break;
    case A::AddNote:
      // Starts blank and goes straight into its editor; commit_inline then saves it, or removes it
      // when nothing was typed.
      saved.notes.push_back({"", a.point.first, a.point.second, 200, "#EAB308"});
      start_inline({EditTarget::Kind::Note, saved.notes.size() - 1, {}, {}});
      break;
    case A::EditNote:
      if (a.index < saved.notes.size()) start_inline({EditTarget::Kind::Note, a.index, {}, {}});
      break;
    case A::DeleteNote:
      if (a.index < saved.notes.size()) {
        saved.notes.erase(saved.notes.begin() + static_cast<std::ptrdiff_t>(a.index));
        persist();
      }
      break;
    case A::ZoomFit:
      fit();
      break;
    case A::AutoLayout:
      // Only raises flags: no card moves during this call.
      needs_layout = force_layout = fit_pending = true;
      break;
    case A::NewTable:
      designer_new_table(a.point);
      break;
    case A::AddColumn:
      designer_add_column(a.text);
      break;
    case A::RenameTable:
      if (designer) start_inline({EditTarget::Kind::Table, 0, a.text, {}});
      break;
    case A::RenameColumn:
      if (designer) start_inline({EditTarget::Kind::ColumnName, 0, a.text, a.column});
      break;
    case A::ChangeType:
      if (designer) start_inline({EditTarget::Kind::ColumnType, 0, a.text, a.column});
      break;
    case A::ToggleNull:
      if (designer) designer->toggle_null(*this, a.text, a.column);
      break;
    case A::SetPrimary:
      if (designer) designer->set_primary(*this, a.text, a.column);
      break;
    case A::DropColumn:
      if (designer) designer->drop_column(*this, a.text, a.column);
      break;
    case A::DropFk:
      designer_drop_fk(a.text, a.column);
      break;
    case A::Discard: {
      if (!designer) break;
      auto draft = designer->discard(a.text);
      // A draft without a server side was a table that existed only here, so its position and
      // selection go with it.
      if (draft && !draft->server) {
        saved.positions.erase(a.text);
        std::erase(selection, a.text);
      } else if (draft && draft->server && draft->server->name != draft->edited.name) {
        // A discarded rename: what was keyed by the new name goes back.
        rekey(draft->edited.name, draft->server->name);
        persist();
      }
      // Runs even when there was no draft to discard.
      after_edit();
      break;
    }
  }
  redraw();
}

// Moves everything the tab stores under one table name to another. Neither name may refer into
// selection or a group's tables, because std::replace overwrites matching elements while it still
// compares against them.
void ErdTab::rekey(const std::string& from, const std::string& to) {
  auto move_key = [&](auto& map) {
    auto it = map.find(from);
    if (it == map.end()) return;
    // The value is copied out because erasing destroys it. Erasing before inserting also keeps the
    // entry when both names are equal. An entry already under the new name is overwritten, but
    // only if the old name had one.
    auto value = it->second;
    map.erase(it);
    map[to] = value;
  };
  move_key(saved.positions);
  move_key(saved.colors);
  for (auto& g : saved.groups) std::replace(g.tables.begin(), g.tables.end(), from, to);
  std::replace(selection.begin(), selection.end(), from, to);
}

void ErdTab::copy_text(bool mermaid) {
  auto set = export_set();
  std::string text = mermaid ? model->to_mermaid(set) : model->to_dbml(set);
  if (env_.clipboard) env_.clipboard(text);
  notify(app::tab_event::Toast{mermaid ? "Copied as Mermaid" : "Copied as DBML"});
}

void ErdTab::after_edit() {
  // The model is rebuilt before Changed goes out, so a listener that reads the tab sees the edited
  // tables.
  rebuild();
  notify(app::tab_event::Changed{});
  redraw();
}

}  // namespace tavix::erd
