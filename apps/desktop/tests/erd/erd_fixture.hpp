/*
 * Builds small catalogs in memory and opens an ErdTab whose surroundings are replaced by
 * recorders, so a test decides when loads finish and how time moves. A catalog passes into
 * `loaded`, which opens the tab through Harness and answers the newest pending load with it; Laid
 * then sets the canvas bounds and renders once. The callbacks given to the tab hold a raw pointer
 * to the Harness, so the harness has to outlive the tab and stay at one address.
 */
#pragma once
// Small catalogs, a fixed-width measurer and a tab whose loads the test
// completes by hand.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "erd/model/erd_tab.hpp"

namespace erd_test {

using tavix::erd::CatalogPtr;
using tavix_core::ColumnInfo;

/// 7 units per byte in every kind.
inline float fixed_width(const std::string& text, std::uint8_t, const std::string&) {
  // Bytes are counted, not characters, so "users" is 35 units wide and a multi-byte UTF-8 letter
  // counts more than once.
  return 7.0f * static_cast<float>(text.size());
}

inline ColumnInfo col(std::string name, std::string type, std::string key = "", bool nullable = false) {
  ColumnInfo c;
  c.name = std::move(name);
  c.column_type = std::move(type);
  c.nullable = nullable;
  c.key = std::move(key);
  return c;
}

/// A catalog of (table, columns) and (name, child, child column, parent, parent column) keys.
struct Fk {
  std::string name, table, column, ref_table, ref_column;
};
inline CatalogPtr catalog(const std::vector<std::pair<std::string, std::vector<ColumnInfo>>>& tables,
                          const std::vector<Fk>& fks = {}, std::string db = "shop") {
  auto c = std::make_shared<tavix_core::Catalog>();
  c->database = std::move(db);
  for (const auto& [name, cols] : tables) {
    c->tables.push_back(name);
    // The columns are stored by table name, so a name given twice would be listed twice while both
    // entries share the columns given last.
    c->table_columns[name] = cols;
  }
  for (const auto& f : fks) {
    tavix_core::ForeignKey k;
    k.name = f.name;
    k.table = f.table;
    // One Fk makes a key over a single column; composite keys cannot be expressed through this
    // helper.
    k.columns = {f.column};
    k.ref_table = f.ref_table;
    k.ref_columns = {f.ref_column};
    k.on_update = "RESTRICT";
    k.on_delete = "RESTRICT";
    c->foreign_keys.push_back(k);
  }
  return c;
}

/// Three related tables: orders and order_items reference users.
inline CatalogPtr shop() {
  // The order matters because tests address cards and hits by index: users is 0, orders 1,
  // order_items 2.
  return catalog({{"users", {col("id", "int", "PRI"), col("email", "varchar(100)", "UNI")}},
                  {"orders", {col("id", "int", "PRI"), col("user_id", "int", "MUL", true)}},
                  {"order_items", {col("id", "int", "PRI"), col("order_id", "int", "MUL")}}},
                 {{"orders_user", "orders", "user_id", "users", "id"},
                  {"items_order", "order_items", "order_id", "orders", "id"}});
}

/// A tab wired to recorders: loads wait in `pending`, stores land in `stored`.
struct Harness {
  // Answered callbacks are not removed, so back() is the latest request and older entries stay in
  // front of it.
  std::vector<std::function<void(tavix_core::Result<CatalogPtr>)>> pending;
  std::vector<bool> refreshes;
  std::vector<tavix_core::erd::ErdSaved> stored;
  std::vector<std::pair<std::string, bool>> exports;
  int frames = 0;
  int changed = 0;
  int selection_events = 0;
  std::vector<tavix::app::TabEvent> events;
  std::vector<std::string> clipboard;
  std::map<std::string, std::string> vars;
  // Starts at the clock's epoch and moves only when a test or Laid::settle advances it.
  tavix::erd::Clock::time_point now{};
  std::function<std::unique_ptr<tavix::erd::designer::Designer>()> make_designer;
  bool production = false;
  bool safe_mode = false;
  std::function<float(const std::string&, std::uint8_t, const std::string&)> measure = fixed_width;

  tavix::erd::ErdTabEnv env() {
    tavix::erd::ErdTabEnv e;
    // These flags and the measurer are copied when the tab is opened, so later changes to the
    // harness do not reach it. `now`, `vars` and `make_designer` are read through `this` at each
    // call and can still be changed.
    e.production = production;
    e.safe_mode = safe_mode;
    e.measure = measure;
    e.now = [this] { return now; };
    e.load = [this](bool refresh, std::function<void(tavix_core::Result<CatalogPtr>)> done) {
      refreshes.push_back(refresh);
      // The load is only parked here; the tab gets its result when the test calls the stored
      // function, with a catalog or an error.
      pending.push_back(std::move(done));
    };
    e.store = [this](const tavix_core::erd::ErdSaved& s) { stored.push_back(s); };
    e.send = [this](const tavix::app::TabEvent& ev) {
      if (std::holds_alternative<tavix::app::tab_event::Changed>(ev)) ++changed;
      if (std::holds_alternative<tavix::app::tab_event::SelectionChanged>(ev)) ++selection_events;
      events.push_back(ev);
    };
    e.request_frame = [this] { ++frames; };
    e.clipboard = [this](const std::string& text) { clipboard.push_back(text); };
    // A missing path is recorded as an empty string, so the two cannot be told apart in `exports`.
    e.export_file = [this](std::optional<std::string> path, bool png) { exports.push_back({path.value_or(""), png}); };
    e.env = [this](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    e.make_designer = [this]() -> std::unique_ptr<tavix::erd::designer::Designer> {
      return make_designer ? make_designer() : nullptr;
    };
    return e;
  }

  std::unique_ptr<tavix::erd::ErdTab> open(std::string schema = "shop", std::optional<std::string> focus = std::nullopt,
                                           tavix_core::erd::ErdSaved saved = {}) {
    tavix::erd::ErdTabInit init;
    init.schema = std::move(schema);
    init.focus = std::move(focus);
    init.saved = std::move(saved);
    auto tab = std::make_unique<tavix::erd::ErdTab>(std::move(init), env());
    tab->load(false);
    return tab;
  }
};

/// A tab whose first load delivered `cat`.
inline std::unique_ptr<tavix::erd::ErdTab> loaded(Harness& h, CatalogPtr cat, tavix_core::erd::ErdSaved saved = {}) {
  auto tab = h.open("shop", std::nullopt, std::move(saved));
  // Relies on open() having queued a load; without an entry, back() would be undefined.
  h.pending.back()(cat);
  return tab;
}

}  // namespace erd_test

namespace erd_test {

/// A tab with `cat` laid out on a canvas at (ox, oy) of w × h, fitted once.
struct Laid {
  // Declared before `tab` so that it is built first and destroyed last, since the tab's callbacks
  // point into it.
  Harness h;
  std::unique_ptr<tavix::erd::ErdTab> tab;
  explicit Laid(CatalogPtr cat = shop(), tavix::erd::canvas::RectF bounds = {0, 0, 1200, 800},
                tavix_core::erd::ErdSaved saved = {}) {
    tab = loaded(h, std::move(cat), std::move(saved));
    *tab->canvas_bounds = bounds;
    // Comes after the catalog and the bounds are in place, so this first render already has both.
    tab->render(tavix::theme::Ui{});
  }
  tavix::erd::ErdTab* operator->() { return tab.get(); }
  /// Runs the animation to its end.
  void settle() {
    // One second is taken to be longer than any animation, so a single animate() call finishes it.
    h.now += std::chrono::seconds(1);
    tab->animate();
  }
};

/// A chain of n tables t0 … t{n-1}, each t{i+1} referencing t{i}.
inline CatalogPtr chain(int n) {
  std::vector<std::pair<std::string, std::vector<ColumnInfo>>> tables;
  std::vector<Fk> fks;
  for (int i = 0; i < n; ++i) {
    std::string name = "t" + std::to_string(i);
    tables.push_back({name, {col("id", "int", "PRI"), col("parent_id", "int", "MUL")}});
    // The first table has no parent, so n tables give n - 1 keys: chain(3) has fk1 from t1 to t0
    // and fk2 from t2 to t1.
    if (i > 0) fks.push_back({"fk" + std::to_string(i), name, "parent_id", "t" + std::to_string(i - 1), "id"});
  }
  return catalog(tables, fks);
}

}  // namespace erd_test
