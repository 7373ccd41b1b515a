/*
 * Builds the right-click menus of a grid as lists of items, choosing the header or the cell menu
 * by whether menu_col is set. Which items appear and which are enabled is decided once, from the
 * grid's state when the menu is built. Items carry either a closure or an action code. Closures
 * that act on the grid hold a weak pointer and their own copies of names and values, so they do
 * nothing if the grid is gone by the time they run.
 */
#include "grid/model/menu.hpp"

#include <QUrl>

#include <memory>

#include "grid/model/data_grid.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/limit.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::grid {

namespace {

using Kind = MenuItem::Kind;

MenuItem item(std::string label, std::function<void()> run, bool enabled = true) {
  MenuItem m;
  m.label = std::move(label);
  m.run = std::move(run);
  m.enabled = enabled;
  return m;
}

// Carries an action code in place of a closure; run stays empty, so whoever handles the click has
// to look at action.
MenuItem dispatch(std::string label, MenuAction action, bool enabled) {
  MenuItem m;
  m.label = std::move(label);
  m.action = action;
  m.enabled = enabled;
  return m;
}

MenuItem separator() {
  MenuItem m;
  m.kind = Kind::Separator;
  return m;
}

std::size_t chars(const std::string& s) { return tavix_core::chars::count_chars(s); }

// Searches from the start after every erase, so a match formed by an earlier removal goes too:
// "aabb" without "ab" becomes "ab", then empty. The part must not be empty, or the loop would
// never end.
std::string strip_all(std::string text, const std::string& part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
  return text;
}

}  // namespace

// Up to 24 characters come back unchanged. A longer value keeps its first 24 and gains an
// ellipsis; the callback appends the 24th before it returns false. Working by character avoids
// cutting a UTF-8 sequence in half.
std::string short_value(const std::string& value) {
  if (chars(value) < 25) return value;
  std::string out;
  std::size_t n = 0;
  tavix_core::chars::for_each_utf8(value, [&](std::string_view ch) {
    out.append(ch);
    return ++n < 24;
  });
  return out + "…";
}

// Returns the trimmed text when the whole value is one http or https URL with a host, else an
// empty string. Inner whitespace rules a value out, so a sentence that contains a link gives none.
std::string link_of(const std::string& value) {
  std::string trimmed(tavix_core::chars::trim_white_space(value));
  if (trimmed.empty() || trimmed.find_first_of(" \t\r\n") != std::string::npos) return {};
  const QUrl url(QString::fromStdString(trimmed), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  if (url.scheme() != "http" && url.scheme() != "https") return {};
  return trimmed;
}

std::vector<MenuItem> header_menu(DataGrid& g, std::size_t col) {
  std::vector<MenuItem> m;
  if (!g.result() || col >= g.result()->columns().size()) return m;
  std::weak_ptr<DataGrid> weak = g.weak_from_this();
  // Wraps an action so that it locks the grid for the length of the call. menu_col is cleared
  // before the action runs, so a later context_menu() does not pick this header again.
  auto on = [weak](auto fn) {
    return [weak, fn] {
      if (auto self = weak.lock()) {
        self->menu_col.reset();
        fn(*self);
      }
    };
  };
  const auto& meta = g.result()->columns()[col];
  MenuItem label;
  label.kind = Kind::Label;
  label.label = meta.type_name.empty() ? meta.name : meta.name + " · " + meta.type_name;
  m.push_back(label);
  m.push_back(separator());
  m.push_back(item("Sort Ascending", on([col](DataGrid& s) { s.sort_by(col, true); })));
  m.push_back(item("Sort Descending", on([col](DataGrid& s) { s.sort_by(col, false); })));
  m.push_back(item("Clear Sort", on([col](DataGrid& s) { s.sort_by(col, std::nullopt); })));
  m.push_back(separator());
  // The name is captured by value because meta refers into a result that may be replaced before
  // the click.
  m.push_back(item("Copy Column Name", on([name = meta.name](DataGrid& s) { s.services().clipboard(name); })));
  // Works by selecting the column first, so the user's previous selection is replaced.
  m.push_back(item("Copy Column Values", on([col](DataGrid& s) {
                     s.select_column(col);
                     s.copy_column_values();
                   })));
  m.push_back(item("Select Column", on([col](DataGrid& s) { s.select_column(col); })));
  m.push_back(separator());
  m.push_back(item("Resize to Fit", on([col](DataGrid& s) { s.autosize_col(col); })));
  // Width 0 is what marks a column as hidden; there is no separate flag, and the check below looks
  // for widths of zero or less.
  m.push_back(item("Hide Column", on([col](DataGrid& s) {
                     if (col < s.col_widths().size()) s.col_widths()[col] = 0;
                     if (col < s.col_fixed().size()) s.col_fixed()[col] = true;
                   })));
  bool hidden = false;
  for (float w : g.col_widths()) hidden = hidden || w <= 0;
  if (hidden)
    m.push_back(item("Show All Columns", on([](DataGrid& s) {
                       for (std::size_t i = 0; i < s.col_widths().size(); ++i)
                         if (s.col_widths()[i] <= 0) {
                           // A positive width unhides the column, and clearing its fixed mark
                           // undoes what Hide Column set. autosize() runs after all columns have
                           // been restored.
                           s.col_widths()[i] = 120;
                           if (i < s.col_fixed().size()) s.col_fixed()[i] = false;
                         }
                       s.autosize();
                     })));
  if (g.target) {
    const auto d = g.session ? g.session->driver() : tavix_core::Driver::Mysql;
    const std::string c = tavix_core::sql::quote_ident_for(d, meta.name);
    const std::string cnt = tavix_core::sql::quote_ident_for(d, "count");
    // For a column named status this selects status and its COUNT(*), grouped by status, largest
    // count first, with a limit of 1000 groups. The quoted alias in cnt is used in both the select
    // list and ORDER BY, so the two must stay the same string.
    const std::string sql = tavix_core::sql::select_top(
        d, c + ", COUNT(*) AS " + cnt, tavix_core::sql::qualified_for(d, g.target->first, g.target->second),
        "GROUP BY " + c + "\nORDER BY " + cnt + " DESC", 1000);
    m.push_back(separator());
    m.push_back(item("Count by " + meta.name, on([sql](DataGrid& s) { s.open_query(sql); })));
  }
  return m;
}

std::vector<MenuItem> cell_menu(DataGrid& g) {
  std::vector<MenuItem> m;
  // Requires a result as well as a cursor, so the code below may use g.result() whenever cursor is
  // true or v holds a value.
  const bool cursor = g.sel.has_cursor && g.result();
  std::weak_ptr<DataGrid> weak = g.weak_from_this();
  auto on = [weak](auto fn) {
    return [weak, fn] {
      if (auto self = weak.lock()) fn(*self);
    };
  };
  m.push_back(dispatch("Copy", MenuAction::Copy, cursor));
  m.push_back(dispatch("Copy with Column Names", MenuAction::CopyHeaders, cursor));
  m.push_back(dispatch("Copy Cell Value", MenuAction::CopyValue, cursor));
  m.push_back(item("Copy Column Values", on([](DataGrid& s) { s.copy_column_values(); }), cursor));
  MenuItem as;
  as.kind = Kind::Submenu;
  as.label = "Copy As";
  // The number goes to copy_as(), so it must match the format codes there; the position in this
  // list carries no meaning. Code 7 also marks where the separator before the SQL formats goes.
  const std::pair<const char*, std::uint8_t> formats[] = {{"CSV", 0},        {"TSV (for spreadsheets)", 1},
                                                          {"JSON", 2},       {"Markdown Table", 4},
                                                          {"HTML Table", 5}, {"SQL INSERT", 7},
                                                          {"SQL UPDATE", 8}, {"SQL DELETE", 9}};
  for (auto [name, code] : formats) {
    if (code == 7) as.children.push_back(separator());
    as.children.push_back(item(name, on([code = code](DataGrid& s) { s.copy_as(code); })));
  }
  as.children.push_back(separator());
  as.children.push_back(item("SQL with Options…", on([](DataGrid& s) { s.open_export(true, true); })));
  m.push_back(as);

  // Items that depend on the cell are gathered apart, so their separator is added only when there
  // is at least one.
  std::vector<MenuItem> middle;
  std::optional<std::string> v;
  std::size_t col = 0;
  std::string name;
  if (cursor) {
    col = g.sel.cursor.col;
    v = g.cell_value(g.sel.cursor.row, col);
    name = g.result()->columns()[col].name;
  }
  const bool table = g.owner_kind() == OwnerKind::Table;
  // Only the label is shortened; the filter gets the full value. A NULL cell has no value here, so
  // it is offered just the IS NULL filter below.
  if (table && v) {
    middle.push_back(item("Filter Rows Where " + name + " = " + short_value(*v),
                          on([name, val = *v](DataGrid& s) { s.add_filter(tavix_core::FilterOp::Eq, name, val); })));
    middle.push_back(item("Exclude " + short_value(*v),
                          on([name, val = *v](DataGrid& s) { s.add_filter(tavix_core::FilterOp::Ne, name, val); })));
  }
  if (table && cursor)
    middle.push_back(item("Filter " + name + " IS NULL",
                          on([name](DataGrid& s) { s.add_filter(tavix_core::FilterOp::IsNull, name, ""); })));
  if (v && col < g.col_refs().size() && g.col_refs()[col]) {
    const ColRef ref = *g.col_refs()[col];
    middle.push_back(
        item("Open Referenced Row in " + ref.table, on([ref, val = *v](DataGrid& s) { s.open_referenced(ref, val); })));
  }
  if (table && v && g.result()->columns()[col].primary_key)
    middle.push_back(
        item("Rows Referencing This", on([name, val = *v](DataGrid& s) { s.show_referencing(name, val); })));
  bool json = false;
  if (v) {
    // The first character is checked before parsing, so plain text is not parsed each time a menu
    // opens. A bare 42 in a text column is valid JSON but gets no JSON item, while a column of
    // JSON kind gets one without a parse.
    const bool looks = !v->empty() && (v->front() == '{' || v->front() == '[');
    json = g.result()->columns()[col].kind == tavix_core::kKindJson || (looks && tavix_core::json::parse(*v).ok());
  }
  if (json) middle.push_back(item("View JSON…", on([name, val = *v](DataGrid& s) { s.show_text(name, val); })));
  const bool long_value = v && (chars(*v) > 80 || v->find('\n') != std::string::npos);
  if (!json && long_value) {
    if (g.editable) {
      middle.push_back(dispatch("Open in Value Editor", MenuAction::EditLong, true));
    } else {
      middle.push_back(item("Open in Value Viewer", on([name, val = *v](DataGrid& s) { s.show_text(name, val); })));
    }
  }
  if (v) {
    const std::string url = link_of(*v);
    // Captures the opener itself rather than the grid, so this item does not depend on the grid
    // still existing.
    if (!url.empty()) middle.push_back(item("Open Link", [open = g.services().open_url, url] { open(url); }));
  }
  if (!middle.empty()) {
    m.push_back(separator());
    for (auto& i : middle) m.push_back(std::move(i));
  }
  m.push_back(separator());
  const std::size_t rows = cursor ? g.sel.rows().size() : 0;
  m.push_back(item(rows < 2 ? "Export Selected Row…" : "Export Selected Rows…",
                   on([](DataGrid& s) { s.open_export(false, true); }), cursor));
  m.push_back(item("Export All Rows…", on([](DataGrid& s) { s.open_export(false, false); }), cursor));
  if (g.editable) {
    m.push_back(separator());
    m.push_back(dispatch("Edit Cell", MenuAction::Edit, cursor));
    m.push_back(dispatch("Edit in Value Editor…", MenuAction::EditLong, cursor));
    m.push_back(dispatch("Set NULL", MenuAction::SetNull, g.can_set_null()));
    m.push_back(item("Set Empty String", on([](DataGrid& s) { s.set_empty_selected(); }), cursor));
    // DEFAULT is an unset cell, a state that only inserted rows have; a staged value of an
    // existing row is either a text or NULL.
    if (g.cursor_on_inserted_row())
      m.push_back(item("Set DEFAULT", on([](DataGrid& s) { s.set_default_selected(); }), cursor));
    m.push_back(separator());
    // One label for both Duplicate and Delete: no row or one row gives "Row", three give "3 Rows".
    const std::string count = rows < 2 ? "Row" : std::to_string(rows) + " Rows";
    m.push_back(item("Duplicate " + count, on([](DataGrid& s) { s.duplicate_selected(); }), cursor));
    m.push_back(item("Insert Row", on([](DataGrid& s) { s.insert_row(); }), cursor));
    m.push_back(dispatch("Delete " + count, MenuAction::Delete, cursor));
  } else if (g.readonly_reason && g.owner_kind() != OwnerKind::List) {
    m.push_back(separator());
    // A disabled line that only explains. The stock phrases are cut to avoid saying it twice:
    // "This result can't be edited: no key — editing is off" becomes "Editing off — no key".
    MenuItem off = item("Editing off — " + strip_all(strip_all(*g.readonly_reason, "This result can't be edited: "),
                                                     " — editing is off"),
                        nullptr, false);
    m.push_back(off);
  }
  return m;
}

std::vector<MenuItem> context_menu(DataGrid& grid) {
  if (grid.menu_col) return header_menu(grid, *grid.menu_col);
  return cell_menu(grid);
}

}  // namespace tavix::grid
