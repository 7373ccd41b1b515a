// validate + alter_sql after a one-column edit, p50 and p99 per table size
// (MariaDB, then PostgreSQL at its 1,600 columns and SQL Server at its
// 1,024); the ratio is one 60 Hz frame (16.7 ms) over the p99.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tavix/ddl/dialects.hpp"

namespace {

using namespace tavix_core::ddl;
using tavix_core::Driver;
using Clock = std::chrono::steady_clock;

ServerMeta meta() {
  ServerMeta m;
  m.charsets = {{"utf8mb4", "utf8mb4_general_ci", 4, ""}};
  m.collations = {{"utf8mb4_general_ci", "utf8mb4", true}};
  m.engines = {{"InnoDB", "DEFAULT", ""}};
  m.default_charset = "utf8mb4";
  m.server = ServerInfo{10, 11, 6, Flavor::MariaDb};
  return m;
}

// A loaded table of n columns: a key, every fourth column a VARCHAR, an
// index on every 50th column and a foreign key on every 100th.
TableDesign table(std::size_t n, const char* int_type = "INT", std::optional<std::uint32_t> width = 11,
                  const char* text_type = "VARCHAR") {
  TableDesign d;
  d.schema = "shop";
  d.name = "wide";
  d.original_name = d.name;
  for (std::size_t i = 0; i < n; ++i) {
    ColumnDef c = ColumnDef::create(fmt::format("c{}", i),
                                    i % 4 == 1 ? ColumnType::named(text_type, 12) : ColumnType::named(int_type, width));
    c.nullable = i != 0;
    c.default_value = i ? DefaultValue::null() : DefaultValue::none();
    c.original_name = c.name;
    d.columns.push_back(std::move(c));
  }
  d.indexes.push_back(IndexDef::create("PRIMARY", IndexKind::Primary, {"c0"}));
  for (std::size_t i = 50; i < n; i += 50)
    d.indexes.push_back(IndexDef::create(fmt::format("ix{}", i), IndexKind::Index, {fmt::format("c{}", i)}));
  for (std::size_t i = 100; i < n; i += 100)
    d.foreign_keys.push_back(ForeignKeyDef::create(fmt::format("fk{}", i), {fmt::format("c{}", i)}, "other", {"id"}));
  for (auto& ix : d.indexes) ix.original_name = ix.name;
  for (auto& fk : d.foreign_keys) fk.original_name = fk.name;
  return d;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
  const ServerMeta m = meta();
  for (const std::size_t n : {10u, 100u, 1000u, 4096u}) {
    const TableDesign original = table(n);
    TableDesign draft = original;
    const int runs = n > 1000 ? 200 : 1000;
    std::vector<double> ms;
    std::size_t sink = 0;
    for (int r = 0; r < runs; ++r) {
      // One keystroke: the middle column's name grows by a letter.
      ColumnDef& c = draft.columns[n / 2];
      c.name += 'x';
      const auto start = Clock::now();
      const auto issues = mysql::validate(draft, m, nullptr);
      const auto sql = MySqlDialect::alter_sql(original, draft, m.server);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      sink += issues.size() + sql.size();
      if (c.name.size() > 40) c.name = original.columns[n / 2].name;
    }
    const double p50 = percentile(ms, 0.50), p99 = percentile(ms, 0.99);
    std::printf("figure ddl_refresh_p50_%zu %.4f ms\n", n, p50);
    std::printf("figure ddl_refresh_p99_%zu %.4f ms\n", n, p99);
    std::printf("ratio ddl_refresh_%zu %.2f\n", n, 16.7 / p99);
    if (sink == 0) std::printf("(no output)\n");
  }
  // PostgreSQL and SQL Server through their dialects, at their column limits.
  struct Engine {
    const char* label;
    Driver driver;
    std::size_t n;
    const char* int_type;
    const char* text_type;
    Flavor flavor;
  };
  for (const Engine& e : {Engine{"postgres", Driver::Postgres, 1600, "INTEGER", "VARCHAR", Flavor::Postgres},
                          Engine{"mssql", Driver::Mssql, 1024, "INT", "NVARCHAR", Flavor::SqlServer}}) {
    const Dialect& dialect = dialect_for(e.driver);
    ServerMeta em;
    em.server = ServerInfo{16, 0, 0, e.flavor};
    const TableDesign original = table(e.n, e.int_type, std::nullopt, e.text_type);
    TableDesign draft = original;
    std::vector<double> ms;
    std::size_t sink = 0;
    for (int r = 0; r < 300; ++r) {
      ColumnDef& c = draft.columns[e.n / 2];
      c.name += 'x';
      const auto start = Clock::now();
      const auto issues = dialect.validate(draft, ValidationContext{em, nullptr, &original});
      const auto sql = dialect.alter_sql(original, draft, em.server);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      sink += (issues ? issues->size() : 0) + (sql ? sql->size() : 0);
      if (c.name.size() > 40) c.name = original.columns[e.n / 2].name;
    }
    const double p50 = percentile(ms, 0.50), p99 = percentile(ms, 0.99);
    std::printf("figure ddl_refresh_%s_p50_%zu %.4f ms\n", e.label, e.n, p50);
    std::printf("figure ddl_refresh_%s_p99_%zu %.4f ms\n", e.label, e.n, p99);
    std::printf("ratio ddl_refresh_%s_%zu %.2f\n", e.label, e.n, 16.7 / p99);
    if (sink == 0) std::printf("(no output)\n");
  }
  return 0;
}
