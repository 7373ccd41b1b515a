/*
 * Stands in for the table designer in canvas tests: edit requests are written to `calls` as text
 * and change no draft, while tests fill the draft map and flags directly. Draft queries are
 * answered from that map, and `discard` is the one call that removes an entry from it. Placed
 * combines the fake with a Laid tab at known card positions, handing ownership to the tab and
 * keeping a plain pointer for the test to inspect.
 */
#pragma once
// A designer that keeps drafts in a map and records the canvas edits it is
// asked for.

#include <map>
#include <string>
#include <vector>

#include "erd/model/designer.hpp"
#include "erd/model/erd_tab.hpp"

namespace erd_test {

class FakeDesigner : public tavix::erd::designer::Designer {
 public:
  using Draft = tavix::erd::designer::Draft;
  // Keyed by the name a draft was filed under, which may differ from `edited.name` once the table
  // is renamed.
  std::map<std::string, Draft> map;
  /// The edits asked for, as "new_table x y", "add_column t", "link 0.1>2.-", "drop_fk t c".
  std::vector<std::string> calls;
  bool popover = false;

  std::vector<std::pair<std::string, const Draft*>> drafts() const override {
    std::vector<std::pair<std::string, const Draft*>> out;
    // The pointers lead into the map's nodes, so they survive other insertions and end when their
    // own entry is erased. The list comes out in key order.
    for (const auto& [k, d] : map) out.push_back({k, &d});
    return out;
  }
  std::optional<std::string> key_for(const std::string& t) const override {
    // Matches the edited name or the key, so a draft filed under "orders" and renamed to "sales"
    // is found by both. If two drafts match, the first in key order wins.
    for (const auto& [k, d] : map)
      if (d.edited.name == t || k == t) return k;
    return std::nullopt;
  }
  tavix_core::erd::ErdTable table_from(const Draft& d, tavix::erd::Overlay& ov) const override {
    tavix_core::erd::ErdTable t{d.edited.name, {}};
    // The type is "int" whatever the draft says, so card contents do not depend on draft types.
    for (const auto& c : d.edited.columns) t.columns.push_back({c.name, "int"});
    // A draft with a server side counts as changed, one without as new. The mark is filed under
    // the edited name, the same name the returned table carries.
    ov.tables[d.edited.name] = d.server ? tavix::erd::St::Changed : tavix::erd::St::New;
    return t;
  }
  // Returns what the test put in `staged`; nothing is derived from the drafts.
  std::vector<std::string> statements() const override { return staged; }
  bool review() const override { return review_open; }
  void toggle_review() override { review_open = !review_open; }
  bool review_open = false;
  std::vector<std::string> staged;
  QWidget* render_review(QWidget*) override { return nullptr; }
  QWidget* render_fk_popover(QWidget*) override { return nullptr; }
  bool popover_open() const override { return popover; }
  void close_popover() override {
    popover = false;
    // Recorded even when the popover was already closed, so the log counts requests, not changes
    // of state.
    calls.push_back("close_popover");
  }
  void new_table(tavix::erd::ErdTab&, float x, float y) override {
    // The cast cuts toward zero, so 12.7 is logged as 12 and -0.5 as 0.
    calls.push_back("new_table " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  }
  void add_column(tavix::erd::ErdTab&, const std::string& table) override { calls.push_back("add_column " + table); }
  void link(tavix::erd::ErdTab&, std::size_t st, std::size_t sc, std::size_t tt,
            std::optional<std::size_t> tc) override {
    // A link dropped on a table rather than a column has no target column; the dash keeps it
    // distinct from column 0.
    calls.push_back("link " + std::to_string(st) + "." + std::to_string(sc) + ">" + std::to_string(tt) + "." +
                    (tc ? std::to_string(*tc) : std::string("-")));
  }
  void drop_fk(tavix::erd::ErdTab&, const std::string& table, const std::string& constraint) override {
    calls.push_back("drop_fk " + table + " " + constraint);
  }
  void set_primary(tavix::erd::ErdTab&, const std::string& table, const std::string& column) override {
    calls.push_back("set_primary " + table + " " + column);
  }
  void toggle_null(tavix::erd::ErdTab&, const std::string& table, const std::string& column) override {
    calls.push_back("toggle_null " + table + " " + column);
  }
  void drop_column(tavix::erd::ErdTab&, const std::string& table, const std::string& column) override {
    calls.push_back("drop_column " + table + " " + column);
  }
  void rename_table(tavix::erd::ErdTab&, const std::string& table, const std::string& name) override {
    calls.push_back("rename_table " + table + " " + name);
  }
  void rename_column(tavix::erd::ErdTab&, const std::string& table, const std::string& column,
                     const std::string& name) override {
    calls.push_back("rename_column " + table + " " + column + " " + name);
  }
  void retype(tavix::erd::ErdTab&, const std::string& table, const std::string& column,
              const std::string& type) override {
    calls.push_back("retype " + table + " " + column + " " + type);
  }
  /// Refuses "foo".
  std::optional<std::string> type_error(const std::string& type) const override {
    // The comparison is exact, so "FOO" or "foo(3)" would be accepted.
    if (type == "foo") return std::string("Unknown type FOO");
    return std::nullopt;
  }
  std::optional<Draft> discard(const std::string& table) override {
    // Logged before the lookup, so a request for a table without a draft is recorded too.
    calls.push_back("discard " + table);
    auto key = key_for(table);
    if (!key) return std::nullopt;
    // The draft is moved out before its entry is erased. Pointers from an earlier drafts() call to
    // this draft are invalid afterwards.
    Draft d = std::move(map.at(*key));
    map.erase(*key);
    return d;
  }
};

}  // namespace erd_test

namespace erd_test {

/// The shop tables at fixed places on one row, zoom 1, with `pan` on both
/// axes; optionally in designer mode with a fake designer.
struct Placed {
  Laid l;
  // Not owned: the tab holds the designer, so this is valid only while the tab keeps it. It stays
  // null when designer mode is off.
  FakeDesigner* fake = nullptr;
  Placed(bool designer, float pan) {
    if (designer) {
      auto d = std::make_unique<FakeDesigner>();
      fake = d.get();
      l->designer = std::move(d);
    }
    // Cards go by model index and saved positions by table name, so both must describe the same
    // places. The cards are 200 wide with gaps of 200 between them.
    l->cards = {{0, 0, 200, 150}, {400, 0, 200, 150}, {800, 0, 200, 150}};
    l->saved.positions = {{"users", {0, 0}}, {"orders", {400, 0}}, {"order_items", {800, 0}}};
    l->zoom = 1;
    l->pan_x = l->pan_y = pan;
    // Drops whatever was stored while the tab was opened, so a test sees only the stores it causes
    // itself.
    l.h.stored.clear();
  }
};

}  // namespace erd_test
