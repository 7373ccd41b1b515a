#pragma once
// A designer over the shop catalog whose console and table designs a test
// serves from memory, failing, holding or finishing each as it likes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "erd/model/designer/state.hpp"
#include "erd_fixture.hpp"
#include "fake_console.hpp"
#include "tavix/ddl/dialects.hpp"

namespace designer_test {

namespace ddl = tavix_core::ddl;
using tavix::erd::St;
using tavix::erd::designer::State;
using tavix::erd::designer::StateEnv;

inline ddl::TableDesign design(std::string name, std::vector<std::pair<std::string, std::string>> cols,
                               const ddl::Dialect& d) {
  ddl::TableDesign t;
  t.schema = "shop";
  t.name = name;
  t.original_name = name;
  for (auto& [n, ty] : cols) {
    auto c = ddl::ColumnDef::create(n, d.parse_type(ty));
    c.original_name = n;
    c.nullable = n != "id";
    t.columns.push_back(c);
  }
  auto pk = ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {"id"});
  pk.original_name = "PRIMARY";
  t.indexes.push_back(pk);
  return t;
}

// A designer over the shop catalog whose server designs live in `server`.
struct Fixture {
  erd_test::Harness h;
  std::map<std::string, ddl::TableDesign> server;
  std::map<std::string, std::string> failures;
  std::vector<std::string> loads;
  /// Loads wait here until run, when set.
  bool deferred = false;
  std::vector<std::function<void()>> held;
  std::unique_ptr<tavix::erd::ErdTab> tab;
  State* state = nullptr;

  /// Console opens asked for; held ones wait in `opening` when set; while
  /// `console_failure` is set they fail with it.
  int opens = 0;
  bool hold_console = false;
  std::vector<std::function<void(tavix::erd::designer::Opened)>> opening;
  std::optional<std::string> console_failure;
  /// The console each load and apply was given, in order.
  std::vector<std::weak_ptr<tavix_core::Console>> used;

  /// Metadata loads of entering designer mode, finished by the test.
  std::vector<std::function<void(tavix::erd::designer::Loaded)>> meta_loads;
  /// Applies asked for and their completions; timers; "[erd] " lines.
  std::vector<std::vector<std::string>> runs;
  std::vector<std::function<void(tavix::erd::designer::RunResult)>> finish;
  std::vector<std::pair<int, std::function<void()>>> timers;
  std::vector<std::string> logs;
  unsigned port = 3307;
  bool dev_connection = true;

  explicit Fixture(tavix_core::Driver driver = tavix_core::Driver::Mysql,
                   std::function<void(erd_test::Harness&)> setup = {}) {
    if (setup) setup(h);
    const auto& d = ddl::dialect_for(driver);
    server["users"] = design("users", {{"id", "int"}, {"email", "varchar(100)"}}, d);
    server["orders"] = design("orders", {{"id", "int"}, {"user_id", "int"}}, d);
    auto fk = ddl::ForeignKeyDef::create("orders_user", {"user_id"}, "users", {"id"});
    fk.original_name = fk.name;
    server["orders"].foreign_keys.push_back(fk);
    server["order_items"] = design("order_items", {{"id", "int"}, {"order_id", "int"}}, d);
    auto cat = erd_test::shop();
    h.make_designer = [this, &d, cat] {
      StateEnv env;
      env.dialect = &d;
      env.meta.server.major = 8;
      env.schema = "shop";
      env.catalog = cat;
      env.open_console = [this](std::function<void(tavix::erd::designer::Opened)> done) {
        ++opens;
        if (hold_console) return opening.push_back(std::move(done));
        done(next_console());
      };
      env.load = [this](std::shared_ptr<tavix_core::Console> console, std::optional<std::string> table,
                        std::function<void(tavix::erd::designer::Loaded)> done) {
        used.push_back(console);
        if (!table) return meta_loads.push_back(std::move(done));
        const std::string& t = *table;
        loads.push_back(t);
        tavix::erd::designer::Loaded r;
        if (auto f = failures.find(t); f != failures.end())
          r.error = f->second;
        else if (auto it = server.find(t); it != server.end())
          r.design = it->second;
        r.meta = ddl::ServerMeta{};
        r.meta->server.major = 8;
        r.meta->default_engine = "meta " + std::to_string(loads.size());
        if (deferred)
          held.push_back([done, r] { done(r); });
        else
          done(r);
      };
      env.apply = [this](std::shared_ptr<tavix_core::Console> console, std::vector<std::string> statements,
                         tavix_core::ddl::StatementBuilder, std::function<void(tavix::erd::designer::RunResult)> done) {
        used.push_back(console);
        runs.push_back(std::move(statements));
        finish.push_back(std::move(done));
      };
      env.after = [this](int ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); };
      env.log = [this](const std::string& line) { logs.push_back(line); };
      env.port = port;
      env.dev_connection = dev_connection;
      return std::make_unique<State>(std::move(env));
    };
    tab = erd_test::loaded(h, cat);
    tab->toggle_designer();
    state = dynamic_cast<State*>(tab->designer.get());
  }
  /// What the next open gives: a new console, or the set failure.
  tavix::erd::designer::Opened next_console() const {
    tavix::erd::designer::Opened o;
    if (console_failure)
      o.error = *console_failure;
    else
      o.console = tavix_test::fake_console();
    return o;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& e : h.events)
      if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) out.push_back(t->text);
    return out;
  }
  /// Stages a change made by hand.
  void change(const std::string& table, std::function<void(ddl::TableDesign&)> fn) {
    state->stage(*tab, table, [fn](tavix::erd::ErdTab&, ddl::TableDesign& d) {
      fn(d);
      return true;
    });
  }
  ddl::TableDesign& edited(const std::string& table) { return state->draft(table)->edited; }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [k, d] : state->drafts()) out.push_back(k);
    return out;
  }
};

/// The last modal the tab asked for, or null.
inline const tavix::app::Modal* last_modal(const Fixture& f) {
  for (auto it = f.h.events.rbegin(); it != f.h.events.rend(); ++it)
    if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&*it)) return &m->modal;
  return nullptr;
}

}  // namespace designer_test
