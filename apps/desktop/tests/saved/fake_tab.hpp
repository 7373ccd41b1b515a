#pragma once
// A query tab and a workspace for the saved-query glue, recording what the
// glue asked of them.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saved/tab_ref.hpp"
#include "saved/tabs_registry.hpp"

namespace saved_test {

struct FakeTab final : tavix::saved::TabRef {
  bool open = true;
  std::uint64_t entity = 0;
  std::string title_text;
  bool modified = true;
  std::string sql;
  std::string db;
  /// The database a switch request moves to (none: requests fail).
  bool switch_works = true;
  std::uint64_t edit_count = 0;
  std::size_t caret = 0;
  std::vector<std::string> switches;
  std::vector<std::string> log;  // "run on {db}", "focus", "redraw", "toast: ..."
  std::string conn_id = "p1";
  std::string conn_name = "Local";

  bool alive() const override { return open; }
  std::uint64_t id() const override { return entity; }
  std::string title() const override { return title_text; }
  void set_title(std::string t) override { title_text = std::move(t); }
  void set_modified(bool m) override { modified = m; }
  std::string text() const override { return sql; }
  void set_text(std::string t) override {
    sql = std::move(t);
    modified = true;
    ++edit_count;
  }
  std::uint64_t edits() const override { return edit_count; }
  std::size_t cursor() const override { return caret; }
  void set_cursor(std::size_t offset) override { caret = offset; }
  void insert_at(std::size_t offset, const std::string& text) override {
    sql.insert(std::min(offset, sql.size()), text);
    ++edit_count;
  }
  void focus_editor() override { log.push_back("focus"); }
  std::string database() const override { return db; }
  void use_database(std::string name) override {
    switches.push_back(name);
    if (switch_works) db = name;
  }
  void run_all() override { log.push_back("run on " + db); }
  void run_statements(std::vector<std::string> statements) override {
    for (auto& s : statements) log.push_back("run " + s);
  }
  void redraw() override { log.push_back("redraw"); }
  std::string connection_id() const override { return conn_id; }
  std::string connection_name() const override { return conn_name; }
  void toast(std::string text) override { log.push_back("toast: " + text); }
  QWidget* window() const override { return nullptr; }
};

struct FakeHost final : tavix::saved::Host {
  bool connected = true;
  /// Registers new tabs in the registry under this restore key when both are
  /// set, as the workspace does.
  tavix::saved::tabs::Registry* registry = nullptr;
  std::optional<std::string> key;
  std::string start_db = "a";
  std::uint64_t next_id = 100;
  std::vector<std::shared_ptr<FakeTab>> tabs;
  int redraws = 0;
  /// Switch requests of new tabs take effect.
  bool switch_works = true;

  std::shared_ptr<tavix::saved::TabRef> new_query(std::string sql) override {
    if (!connected) return nullptr;
    auto tab = std::make_shared<FakeTab>();
    tab->entity = next_id++;
    tab->title_text = "Query " + std::to_string(tabs.size() + 1);
    tab->sql = std::move(sql);
    tab->db = start_db;
    tab->switch_works = switch_works;
    tabs.push_back(tab);
    if (key && registry) registry->register_tab(tab->entity, *key, tab);
    return tab;
  }
  void redraw() override { ++redraws; }
};

}  // namespace saved_test
