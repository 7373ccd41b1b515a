// Every type-table row, written with a few parameter sets and read back.

#include <gtest/gtest.h>

#include "tavix/ddl/dialects.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/ddl/postgres.hpp"

#include "../column_type_support.hpp"

namespace tavix_core::ddl {
namespace {

using U = std::optional<std::uint32_t>;
constexpr U kNone;

// Parameters written, and the canonical parameters read back.
struct Params {
  U length, scale;
  U want_length, want_scale;
};

// The parameter sets of a row of `kind` (`spec` gives its limits).
std::vector<Params> params_for(Driver driver, const TypeSpec& spec) {
  const bool pg = driver == Driver::Postgres, ms = driver == Driver::Mssql;
  switch (spec.kind) {
    case ParamKind::None:
      return {{kNone, kNone, kNone, kNone}};
    case ParamKind::Width:
      return {{kNone, kNone, kNone, kNone}, {11, kNone, 11, kNone}};
    case ParamKind::Length: {
      // SQL Server's FLOAT(53) is its default and reads back without a length.
      const auto back = [&](std::uint32_t n) { return ms && spec.name == "FLOAT" && n == 53 ? kNone : U(n); };
      // PostgreSQL writes any scale it is given; the others only a length.
      return {{kNone, kNone, kNone, kNone},
              {spec.c, kNone, back(spec.c), kNone},
              {spec.b, kNone, back(spec.b), kNone},
              {7, 2, 7, pg ? U(2) : kNone}};
    }
    case ParamKind::PrecisionScale:
      return {{kNone, kNone, kNone, kNone},
              {10, 2, 10, 2},
              {spec.a, spec.b, spec.a, spec.b},
              // SQL Server reads DECIMAL(10) as DECIMAL(10,0) and writes a lone
              // scale with the default precision; the others drop the scale.
              {10, kNone, 10, ms ? U(0) : kNone},
              {kNone, 4, ms ? U(spec.c) : kNone, ms ? U(4) : kNone}};
    case ParamKind::MD:
      return {{kNone, kNone, kNone, kNone}, {8, kNone, 8, kNone}, {8, 3, 8, 3}};
    case ParamKind::FractionalSeconds:
      return {{kNone, kNone, kNone, kNone},
              {0, kNone, 0, kNone},
              {3, kNone, 3, kNone},
              // The engine's default precision reads back as none.
              {6, kNone, pg ? kNone : U(6), kNone},
              {7, kNone, ms ? kNone : U(7), kNone}};
    case ParamKind::Values:
      return {{kNone, kNone, kNone, kNone}};
  }
  return {};
}

TEST(TypeRoundTrip, EveryRowOfEveryTable) {
  for (const Driver driver : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) {
    const Dialect& d = dialect_for(driver);
    std::size_t checked = 0;
    for (const TypeSpec& spec : d.types()) {
      for (const Params& p : params_for(driver, spec)) {
        ColumnType t = ColumnType::named(std::string(spec.name), p.length, p.scale);
        ColumnType want = ColumnType::named(std::string(spec.name), p.want_length, p.want_scale);
        const std::string sql = d.type_sql(t);
        EXPECT_EQ(d.parse_type(sql), want) << d.name() << ": written " << sql;
        ++checked;
      }
    }
    EXPECT_GE(checked, d.types().size()) << d.name();
  }
}

TEST(TypeRoundTrip, MySqlFlagsAndMembers) {
  for (const TypeSpec& spec : kMySqlDialect.types()) {
    if (spec.family != Family::Integer && spec.family != Family::FixedPoint && spec.family != Family::FloatingPoint)
      continue;
    ColumnType t = ColumnType::named(std::string(spec.name), 5);
    t.is_unsigned = true;
    t.zerofill = true;
    EXPECT_EQ(kMySqlDialect.parse_type(kMySqlDialect.type_sql(t)), t) << spec.name;
    t.zerofill = false;
    EXPECT_EQ(kMySqlDialect.parse_type(kMySqlDialect.type_sql(t)), t) << spec.name;
  }
  for (const char* name : {"ENUM", "SET"}) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {"a"}, {"it's", "x,y", "(z)", "", "''", "é"}, {" padded ", "UPPER"}};
    for (const auto& values : lists) {
      ColumnType t = ColumnType::named(name);
      t.values = values;
      EXPECT_EQ(kMySqlDialect.parse_type(kMySqlDialect.type_sql(t)), t) << kMySqlDialect.type_sql(t);
    }
  }
}

TEST(TypeRoundTrip, PostgresArrays) {
  for (const TypeSpec& spec : kPostgresDialect.types()) {
    for (const Params& p : params_for(Driver::Postgres, spec)) {
      const ColumnType element = ColumnType::named(std::string(spec.name), p.length, p.scale);
      const ColumnType want_element = ColumnType::named(std::string(spec.name), p.want_length, p.want_scale);
      // The array's parameters stay inside its name.
      const ColumnType array = ColumnType::named(kPostgresDialect.type_sql(element) + "[]");
      const ColumnType want = ColumnType::named(kPostgresDialect.type_sql(want_element) + "[]");
      EXPECT_EQ(kPostgresDialect.parse_type(kPostgresDialect.type_sql(array)), want) << array.name;
    }
  }
}

}  // namespace
}  // namespace tavix_core::ddl
