// MySQL keeps no record of which function a view or column calls: a
// function is taken when its name stands as a word before "(" in a view's
// definition, a default, a generation expression, a check or the body of a
// function already taken.

#include "my_functions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "tavix/catalog/statements.hpp"
#include "tavix/dump/dump.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::dump::detail {
namespace {

// True when `text` (lowered) calls `name` (lowered): the name, bare or in
// backquotes, as a whole word followed by "(".
bool calls(std::string_view text, std::string_view name) {
  // The search resumes one character after each hit, not after the whole name, so a rejected match
  // cannot hide a later one. With the name "f" and the text "xf + f(1)", the hit at 1 is part of a
  // longer word and the one at 5 is the call.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (!mentions_at(text, at, name.size())) continue;
    std::size_t after = at + name.size();
    // Steps over a closing backquote and any spaces: in "`tax` (price)" the name ends at 4, the
    // backquote moves that to 5, the space to 6, where the "(" stands.
    if (after < text.size() && text[after] == '`') ++after;
    while (after < text.size() && chars::is_space(text[after])) ++after;
    if (after < text.size() && text[after] == '(') return true;
  }
  return false;
}

}  // namespace

// Gathers the expressions of the chosen tables and views, takes the functions they call, follows
// the calls between functions, then reads each CREATE text in dependency order. The parameters are
// taken by value because the coroutine suspends at its queries and its frame has to own them. The
// first failing query ends the call with its error.
asio::awaitable<Result<std::string>> my_functions(std::shared_ptr<Session> session, std::string database,
                                                  std::vector<std::string> tables, std::vector<std::string> views,
                                                  bool drop) {
  constexpr Driver d = Driver::Mysql;
  const std::string schema = sql::quote_value_for(d, database);
  auto query = [&](std::string sql) { return session->query_text(database, std::move(sql)); };
  auto routines = co_await query(
      "SELECT ROUTINE_NAME, COALESCE(ROUTINE_DEFINITION, '') FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
      schema + " AND ROUTINE_TYPE = 'FUNCTION' ORDER BY ROUTINE_NAME");
  if (!routines) co_return routines.error();
  if (routines->rows.empty()) co_return std::string();

  // What the dumped objects evaluate, lowered.
  std::vector<std::string> texts;
  auto chosen = [&](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // The default and the generation expression are joined with a space so that the end of one and
  // the start of the other cannot read as one word.
  auto columns = co_await query(
      "SELECT TABLE_NAME, CONCAT(COALESCE(COLUMN_DEFAULT, ''), ' ', COALESCE(GENERATION_EXPRESSION, '')) FROM "
      "information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
      schema);
  if (!columns) co_return columns.error();
  for (std::size_t r = 0; r < columns->rows.size(); ++r)
    if (chosen(tables, columns->s(r, 0))) texts.push_back(chars::lowered(columns->s(r, 1)));
  auto checks = co_await query(
      "SELECT TABLE_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = " + schema);
  if (!checks) co_return checks.error();
  for (std::size_t r = 0; r < checks->rows.size(); ++r)
    if (chosen(tables, checks->s(r, 0))) texts.push_back(chars::lowered(checks->s(r, 1)));
  if (!views.empty()) {
    auto defs = co_await query(
        "SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + schema);
    if (!defs) co_return defs.error();
    for (std::size_t r = 0; r < defs->rows.size(); ++r)
      if (chosen(views, defs->s(r, 0))) texts.push_back(chars::lowered(defs->s(r, 1)));
  }

  const std::size_t n = routines->rows.size();
  std::vector<std::string> names(n), lowered(n), bodies(n);
  // The three vectors share one index. The original spelling goes into the output, while matching
  // uses lowered text because MySQL function names ignore case.
  for (std::size_t i = 0; i < n; ++i) {
    names[i] = routines->s(i, 0);
    lowered[i] = chars::lowered(names[i]);
    bodies[i] = chars::lowered(routines->s(i, 1));
  }
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> queue;
  // Testing taken first keeps a function named in several texts from entering the queue twice.
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& t : texts)
      if (!taken[i] && calls(t, lowered[i])) {
        taken[i] = true;
        queue.push_back(i);
      }
  std::vector<Edge> edges;
  // The queue grows while it is read, hence an index and not an iterator, which push_back could
  // invalidate. A function enters it once at most, so functions that call each other still end the
  // loop.
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::size_t i = queue[q];
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || !calls(bodies[i], lowered[j])) continue;
      // The edge is recorded even when the callee is already taken: if a view calls both a and b,
      // and a calls b, only this edge puts b before a.
      edges.push_back({names[i], names[j]});
      if (!taken[j]) {
        taken[j] = true;
        queue.push_back(j);
      }
    }
  }
  // Rebuilt from the flags, so the sort starts from the query's name order and not from the order
  // of discovery.
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < n; ++i)
    if (taken[i]) wanted.push_back(names[i]);

  std::string out;
  for (const auto& name : parents_first(wanted, edges)) {
    const std::string qname = sql::quote_ident_for(d, name);
    auto shown = co_await query("SHOW CREATE FUNCTION " + qname);
    if (!shown) co_return shown.error();
    const auto create = shown->get(0, "Create Function");
    // The server gives NULL here when the account may not see the definition. The whole call then
    // fails, so no dump is written that lacks a function its objects call.
    if (!create)
      co_return Error::message(::fmt::format("{} not found (or no permission to view its definition)", name));
    const std::string mode(shown->get(0, "sql_mode").value_or(""));
    out += ::fmt::format("--\n-- Function {}\n--\n", comment_text(name));
    if (drop) out += ::fmt::format("DROP FUNCTION IF EXISTS {};\n", qname);
    // The body reads as it was written under its own mode.
    out += catalog::mysql_create_under_mode(*create, mode, "SET SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';") + "\n";
  }
  co_return out;
}

}  // namespace tavix_core::dump::detail
