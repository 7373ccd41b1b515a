#include <gtest/gtest.h>

#include "tavix/sql/lex.hpp"
#include "tavix/sql/params.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;
using Names = std::vector<std::string>;

struct Case {
  Driver d;
  std::string_view sql;
  Names names;
};

const Case kCases[] = {
    {My, "SELECT * FROM t WHERE a = :a AND b = :b OR c = :a", {"a", "b"}},
    {My, "SELECT :1, ::x, a := 1, :_x", {"_x"}},
    {Pg, "SELECT x::int, :y", {"y"}},
    {My, "SELECT a:b, arr[1:n] FROM t WHERE x = :x", {"b", "n", "x"}},
    {My, "SELECT ':a', \":b\", `:c` -- :d\n/* :e */ # :f\n, :g", {"g"}},
    {Ms, "SELECT [:a], ':b' -- :c\n, :d", {"d"}},
    {Pg, "SELECT $$ :a $$, E'\\' :b', :c", {"c"}},
    {My, "SELECT :Id, :id", {"Id", "id"}},
    {My, "WHERE a = :x", {"x"}},
    {Pg, "SELECT :name\xC3\xA9", {"name"}},
};

TEST(Parameters, CaseTable) {
  for (const auto& c : kCases) {
    EXPECT_EQ(parameters_for(c.sql, c.d), c.names) << c.sql;
    if (c.d == My) {
      EXPECT_EQ(params_in(mask_literals(c.sql)), c.names);
    }
  }
}

struct BindCase {
  Driver d;
  std::string_view sql;
  ParamValues values;
  std::string_view bound;
};

const BindCase kBind[] = {
    {My, "SELECT :a, :b, :a", {{"a", "1"}, {"b", "'x'"}}, "SELECT 1, 'x', 1"},
    {My, "SELECT :id", {{"ID", "1"}}, "SELECT :id"},
    {My, "SELECT :a", {{"a", "1"}, {"a", "2"}}, "SELECT 1"},
    {My, "SELECT ':a', :a", {{"a", "2"}}, "SELECT ':a', 2"},
    {My, "SELECT :a", {{"a", ":b"}, {"b", "3"}}, "SELECT :b"},
    {My, "SELECT :a FROM t", {{"a", ""}}, "SELECT  FROM t"},
    {Pg, "SELECT :nameé", {{"name", "1"}}, "SELECT 1é"},
    {Pg, "SELECT :x", {}, "SELECT :x"},
    {Ms, "SELECT [:a], :a", {{"a", "N'v'"}}, "SELECT [:a], N'v'"},
};

TEST(Parameters, Binding) {
  for (const auto& c : kBind) {
    EXPECT_EQ(bind_parameters_for(c.sql, c.values, c.d), c.bound) << c.sql;
    const std::string masked = c.d == My ? mask_literals(c.sql) : mask_literals_for(c.sql, c.d);
    EXPECT_EQ(bind_in(c.sql, masked, c.values), c.bound);
  }
}

}  // namespace
}  // namespace tavix_core::sql
