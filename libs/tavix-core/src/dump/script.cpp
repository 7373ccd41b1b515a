// The dump script's fixed texts and the order of its objects.

#include <fmt/format.h>

#include <algorithm>

#include "tavix/dump/dump.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/json/write.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::dump {

// The name is returned as a copy made under the lock, so a reader on another thread never holds a
// reference into the string while set_current replaces it.
std::string DumpProgress::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DumpProgress::set_current(std::string name) {
  std::lock_guard lock(mutex_);
  current_ = std::move(name);
}

// One table without views is named; anything else is counted. Three tables and two views give "3
// table(s), 2 view(s)", and the view part is dropped when there are none.
std::string contents(const std::vector<std::string>& tables, std::size_t views) {
  if (tables.size() == 1 && views == 0) return "table " + tables[0];
  std::string out = ::fmt::format("{} table(s)", tables.size());
  if (views) out += ::fmt::format(", {} view(s)", views);
  return out;
}

std::string comment_text(std::string_view text) {
  // A JSON string's escapes leave no line break and read back unambiguously.
  const std::string quoted = json::quote(text);
  // Cuts off the quotes that enclose the JSON string. A database name with a line break thus stays
  // on its "-- " line; a raw break would end the comment and leave the rest of the name as SQL.
  return quoted.substr(1, quoted.size() - 2);
}

std::string header(Driver dialect, std::string_view database, std::string_view contents_text) {
  const char* left_out = dialect == Driver::Mysql ? "procedures, triggers, events, functions no dumped view calls"
                         : dialect == Driver::Postgres
                             ? "triggers, procedures, grants, functions no dumped table or view uses"
                             : "functions, procedures, triggers, grants";
  std::string out = ::fmt::format(
      "-- Tavix SQL dump\n-- Database: {}\n-- Contents: {}\n-- Created: {}\n-- Left out: {}\n\n",
      comment_text(database), comment_text(contents_text), timefmt::local_format("%Y-%m-%d %H:%M:%S"), left_out);
  switch (dialect) {
    case Driver::Mysql:
      out += export_::kMysqlScriptSettings;
      break;
    case Driver::Mssql:
      // With NOCOUNT on, SQL Server sends no row-count message after each statement of the script.
      out += "SET NOCOUNT ON;\n\n";
      break;
    case Driver::Postgres:
      // Functions are created before the tables their bodies name.
      out +=
          "SET client_encoding = 'UTF8';\nSET check_function_bodies = false;\nSET standard_conforming_strings = "
          "on;\n\n";
      break;
  }
  return out;
}

std::string footer(Driver dialect) {
  if (dialect == Driver::Mysql) return std::string(export_::kMysqlScriptRestore) + "\n-- Dump completed\n";
  return "\n-- Dump completed\n";
}

std::string drop_stmt(Driver dialect, std::string_view name, DropKind kind, bool cascade) {
  const char* what = kind == DropKind::Table ? "TABLE" : kind == DropKind::View ? "VIEW" : "MATERIALIZED VIEW";
  // PostgreSQL refuses to drop a table that a view or foreign key still depends on, unless CASCADE
  // drops the view or constraint with it. For views and the other dialects the flag has no effect.
  const bool with_cascade = cascade && kind == DropKind::Table && dialect == Driver::Postgres;
  return ::fmt::format("DROP {} IF EXISTS {}{};\n", what, sql::quote_key(dialect, name),
                       with_cascade ? " CASCADE" : "");
}

std::string create_text(std::string_view ddl) {
  std::string_view s = chars::trim_white_space_end(ddl);
  // A final ";" or a last line "GO" already ends the statement and gets a line break only. GO has
  // to stand alone on its line, so a ";" after it would spoil the batch separator. Text that is
  // empty after trimming becomes ";".
  const bool ended = (!s.empty() && s.back() == ';') || (s.size() >= 3 && s.substr(s.size() - 3) == "\nGO");
  return std::string(s) + (ended ? "\n" : ";\n");
}

Error io(const std::error_code& ec) { return Error::io("Couldn't write the dump file: " + ec.message()); }

Error cancelled() { return Error::message("Dump cancelled"); }

// Each round places the first name, in the given order, whose parents are all placed. For names a,
// b, c where a has parent c, the rounds pick b, then c, then a. Names without edges between them
// keep their order as far as the parents allow.
std::vector<std::string> parents_first(const std::vector<std::string>& names, const std::vector<Edge>& edges) {
  const std::size_t n = names.size();
  // A name that is not in the list gets the index n, which the range test below filters out.
  auto index = [&](const std::string& s) -> std::size_t {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), s) - names.begin());
  };
  std::vector<std::vector<std::size_t>> parents(n);
  for (const auto& e : edges) {
    const std::size_t c = index(e.child), p = index(e.parent);
    // An edge to itself would keep a name from ever being ready, and a parent outside the list is
    // never placed, so both kinds are dropped. A repeated edge does no harm.
    if (c < n && p < n && c != p) parents[c].push_back(p);
  }
  std::vector<bool> placed(n, false);
  std::vector<std::string> out;
  while (out.size() < n) {
    std::size_t pick = n;
    for (std::size_t i = 0; i < n && pick == n; ++i) {
      if (placed[i]) continue;
      bool ready = true;
      for (std::size_t p : parents[i]) ready = ready && placed[p];
      if (ready) pick = i;
    }
    if (pick == n)  // a cycle: the earliest remaining name
      for (std::size_t i = 0; i < n && pick == n; ++i)
        if (!placed[i]) pick = i;
    // An unplaced name exists while out is shorter than n, so one of the two searches has set pick
    // below n. Each round places one name, and the loop ends after n rounds.
    placed[pick] = true;
    out.push_back(names[pick]);
  }
  return out;
}

// True when the hit is a whole word: the ends of the text count as borders, while "_" and "$"
// count as part of a name. "sales" is thus not found in "sales_2024" but is in "from sales".
bool mentions_at(std::string_view text, std::size_t at, std::size_t length) {
  auto word_char = [](char c) { return chars::is_alnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  const bool before = at == 0 || !word_char(text[at - 1]);
  const bool after = at + length >= text.size() || !word_char(text[at + length]);
  return before && after;
}

// Links a view to each other view whose bare name its definition mentions. This is a text search,
// so a column or string of the same name also makes an edge; parents_first copes with a cycle that
// results and still places every view.
std::vector<Edge> view_edges(const std::vector<std::string>& views, const std::vector<std::string>& definitions) {
  std::vector<Edge> edges;
  // A view without a definition at its index gets no parents of its own but can still be the
  // parent of another.
  for (std::size_t i = 0; i < views.size() && i < definitions.size(); ++i) {
    const std::string def = chars::lowered(definitions[i]);
    for (std::size_t j = 0; j < views.size(); ++j) {
      if (i == j) continue;
      const std::string& key = views[j];
      const std::size_t dot = key.rfind('.');
      // Only the part after the last dot is searched for, in lower case like the definition:
      // "public.Sales" is looked up as "sales".
      const std::string bare = chars::lowered(dot == std::string::npos ? key : key.substr(dot + 1));
      // find() with an empty text succeeds at every position, so a key that ends in a dot is
      // skipped.
      if (bare.empty()) continue;
      // A hit inside a longer word is passed over and the search goes on one character later. For
      // "v" in "from orders_v join v" the first hit fails the word test and the last one makes the
      // edge; one edge per pair is enough.
      for (std::size_t at = def.find(bare); at != std::string::npos; at = def.find(bare, at + 1)) {
        if (mentions_at(def, at, bare.size())) {
          edges.push_back({views[i], views[j]});
          break;
        }
      }
    }
  }
  return edges;
}

}  // namespace tavix_core::dump
