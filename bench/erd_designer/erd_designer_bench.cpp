// One render's designer derivation against a plain rebuild and the frame.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "erd/model/designer/state.hpp"
#include "erd/model/erd_tab.hpp"
#include "fake_console.hpp"
#include "tavix/ddl/dialects.hpp"

namespace {

namespace ddl = tavix_core::ddl;
using Clock = std::chrono::steady_clock;
using tavix::erd::ErdTab;

// The 20 drafts come from i = 0 to 19: five new tables where i divides by four, and added columns
// on t7 up to t133 for the rest. kTables therefore has to stay above 133, or add_column would name
// a table the catalog lacks.
constexpr int kTables = 300, kColumns = 20, kDrafts = 20, kRounds = 200;
constexpr double kFrameMs = 16.0;

std::string table_name(int t) { return "t" + std::to_string(t); }

// The keys form a binary tree over 300 tables, 299 keys in all. t0 has a parent_id column like the
// others but no foreign key.
std::shared_ptr<tavix_core::Catalog> catalog() {
  auto c = std::make_shared<tavix_core::Catalog>();
  c->database = "bench";
  for (int t = 0; t < kTables; ++t) {
    const std::string name = table_name(t);
    c->tables.push_back(name);
    auto& cols = c->table_columns[name];
    for (int k = 0; k < kColumns; ++k) {
      tavix_core::ColumnInfo col;
      col.name = k == 0 ? "id" : k == 1 ? "parent_id" : "c" + std::to_string(k);
      col.column_type = k < 2 ? "int" : "varchar(64)";
      col.key = k == 0 ? "PRI" : "";
      col.nullable = k != 0;
      cols.push_back(col);
    }
    if (t > 0) {
      tavix_core::ForeignKey fk;
      fk.name = "fk_" + name;
      fk.table = name;
      fk.columns = {"parent_id"};
      // Halving gives an index below t for every t above zero, so no table references itself and
      // no cycle appears: t1 points to t0, t2 and t3 to t1, t7 to t3.
      fk.ref_table = table_name(t / 2);
      fk.ref_columns = {"id"};
      fk.on_update = fk.on_delete = "RESTRICT";
      c->foreign_keys.push_back(fk);
    }
  }
  return c;
}

/// The loaded design of a catalog table.
ddl::TableDesign design_of(const tavix_core::Catalog& c, const std::string& name) {
  const auto& d = ddl::kMySqlDialect;
  ddl::TableDesign t;
  t.schema = "bench";
  // emplace returns the stored string, so the current and the original name start out equal, as
  // they do for the columns and keys below.
  t.name = t.original_name.emplace(name);
  for (const auto& col : c.table_columns.at(name)) {
    auto def = ddl::ColumnDef::create(col.name, d.parse_type(col.column_type));
    def.original_name = col.name;
    def.nullable = col.nullable;
    t.columns.push_back(def);
  }
  auto pk = ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {"id"});
  pk.original_name = pk.name;
  t.indexes.push_back(pk);
  for (const auto& fk : c.foreign_keys)
    if (fk.table == name) {
      auto k = ddl::ForeignKeyDef::create(fk.name, fk.columns, fk.ref_table, fk.ref_columns);
      k.original_name = k.name;
      t.foreign_keys.push_back(k);
    }
  return t;
}

// Both callbacks call done before they return, so a console and a design arrive within the request
// and no event loop has to run. The lambdas share ownership of the catalog, which keeps it alive
// as long as the tab can still load from it.
std::unique_ptr<ErdTab> tab_of(std::shared_ptr<const tavix_core::Catalog> cat) {
  tavix::erd::ErdTabEnv env;
  env.make_designer = [cat] {
    tavix::erd::designer::StateEnv de;
    de.dialect = &ddl::kMySqlDialect;
    de.schema = "bench";
    de.catalog = cat;
    de.open_console = [](std::function<void(tavix::erd::designer::Opened)> done) {
      done(tavix::erd::designer::Opened{tavix_test::fake_console(), {}});
    };
    de.load = [cat](std::shared_ptr<tavix_core::Console>, std::optional<std::string> table,
                    std::function<void(tavix::erd::designer::Loaded)> done) {
      tavix::erd::designer::Loaded l;
      // A request without a table name leaves the design as Loaded constructs it.
      if (table) l.design = design_of(*cat, *table);
      l.meta = ddl::ServerMeta{};
      done(std::move(l));
    };
    return std::make_unique<tavix::erd::designer::State>(std::move(de));
  };
  tavix::erd::ErdTabInit init;
  init.schema = "bench";
  auto tab = std::make_unique<ErdTab>(std::move(init), std::move(env));
  // The lambdas above already hold their own copies of the pointer, so it can be moved here. The
  // catalog has to be in place before rebuild derives the model from it.
  tab->catalog = std::move(cat);
  tab->loading = false;
  tab->rebuild();
  return tab;
}

// Takes the upper of the two middle values for an even count: index 100 of 200 sorted samples. The
// vector must not be empty.
double p50(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double time_ms(F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return p50(std::move(ms));
}

}  // namespace

int main() {
  auto cat = catalog();
  auto plain = tab_of(cat);
  auto staged = tab_of(cat);
  staged->toggle_designer();
  auto* state = dynamic_cast<tavix::erd::designer::State*>(staged->designer.get());
  for (int i = 0; i < kDrafts; ++i) {
    if (i % 4 == 0)
      state->new_table(*staged, 0, 0);
    else
      state->add_column(*staged, table_name(i * 7));
  }
  // The edits touch distinct tables, so each must leave its own draft. With fewer drafts the
  // timings below would cover less work than the printed count says.
  if (state->drafts().size() != static_cast<std::size_t>(kDrafts)) {
    std::fprintf(stderr, "expected %d drafts, have %zu\n", kDrafts, state->drafts().size());
    return 1;
  }
  // Summing the sizes and printing a digit of the sum keeps the measured results in use, so the
  // optimizer can't drop them.
  std::size_t sink = 0;
  const double rebuild_ms = time_ms([&] {
    plain->rebuild();
    sink += plain->model->tables.size();
  });
  const double render_ms = time_ms([&] {
    sink += state->statements().size();
    sink += state->issues().size();
    staged->rebuild();
    sink += staged->overlay->tables.size();
  });
  std::printf("%d tables x %d columns, %d drafts (%zu)\n", kTables, kColumns, kDrafts, sink % 10);
  std::printf("figure erd_designer_render_p50 %.4g ms\n", render_ms);
  std::printf("figure erd_designer_plain_rebuild_p50 %.4g ms\n", rebuild_ms);
  // Ratios above one are within budget: a 4 ms render gives 16 / 4 = 4. The floor of 1e-6 keeps a
  // zero timing from dividing by zero.
  std::printf("ratio erd_designer_render_vs_frame %.4g\n", kFrameMs / std::max(render_ms, 1e-6));
  std::printf("ratio erd_designer_render_vs_3ms %.4g\n", 3.0 / std::max(render_ms, 1e-6));
  std::printf("ratio erd_designer_render_vs_4x_rebuild %.4g\n", 4.0 * rebuild_ms / std::max(render_ms, 1e-6));
  return 0;
}
