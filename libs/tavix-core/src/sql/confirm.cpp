/*
 * Words the question to put to the user about a statement or a batch of row edits, with nullopt
 * meaning that nothing is asked. Statements are classified and then pass one shared rule, while
 * row edits are judged by their counts alone. Both paths ask only in safe mode or on a production
 * connection, and the production wording wins when both are set.
 */
#include "tavix/sql/confirm.hpp"

#include <fmt/format.h>

#include "tavix/sql/classify.hpp"

namespace tavix_core::sql {

namespace {

std::optional<std::string> question(const Classification& c, bool mysql_rules, bool safe_mode, bool production) {
  // A session statement counts only when it is not read-safe, and then only KILL, or SET under the
  // MySQL rules.
  const bool risky =
      c.kind == Kind::Write || c.kind == Kind::Schema ||
      (c.kind == Kind::Session && !c.read_safe && (c.verb == "KILL" || (mysql_rules && c.verb == "SET")));
  if (!risky || (!safe_mode && !production)) return std::nullopt;
  if (production) {
    if (c.warning) return ::fmt::format("{}, on a Production connection", *c.warning);
    return ::fmt::format("{} on a Production connection", c.verb);
  }
  if (c.warning) return *c.warning;
  return ::fmt::format("{} changes data or schema", c.verb);
}

}  // namespace

std::optional<std::string> confirmation(std::string_view statement, bool safe_mode, bool production) {
  // No dialect is given here, so the MySQL rules apply and a SET that is not read-safe asks too.
  return question(classify(statement), true, safe_mode, production);
}

std::optional<std::string> confirmation_for(std::string_view statement, bool safe_mode, bool production,
                                            Driver dialect) {
  return confirmation_for(statement, safe_mode, production, dialect, ValueQuoting{});
}

std::optional<std::string> confirmation_for(std::string_view statement, bool safe_mode, bool production, Driver dialect,
                                            const ValueQuoting& quoting) {
  return question(classify_for(statement, dialect, quoting), dialect == Driver::Mysql, safe_mode, production);
}

std::optional<std::string> edits_confirmation(std::uint64_t updated, std::uint64_t inserted, std::uint64_t deleted,
                                              bool safe_mode, bool production) {
  if ((!safe_mode && !production) || (updated == 0 && inserted == 0 && deleted == 0)) return std::nullopt;
  std::string parts;
  // Zero counts drop out and the comma goes in only before a later part: 2 updated, 0 inserted and
  // 1 deleted give "update 2 rows, delete 1 row".
  auto part = [&](std::string_view verb, std::uint64_t n) {
    if (n == 0) return;
    if (!parts.empty()) parts += ", ";
    parts += ::fmt::format("{} {} row{}", verb, n, n == 1 ? "" : "s");
  };
  part("update", updated);
  part("insert", inserted);
  part("delete", deleted);
  if (production) return ::fmt::format("This will {} on a Production connection.", parts);
  return ::fmt::format("This will {}.", parts);
}

}  // namespace tavix_core::sql
