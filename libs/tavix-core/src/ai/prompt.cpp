#include "tavix/ai/prompt.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "words.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ai {

using namespace tavix_core::chars;
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

bool mentioned(std::string_view lower_name, const std::vector<std::string>& words) {
  for (const auto& w : words) {
    if (w == lower_name) return true;
    if (lower_name.ends_with('s') && w == lower_name.substr(0, lower_name.size() - 1)) return true;
    if (w.size() >= 4 && lower_name.starts_with(w)) return true;
  }
  return false;
}

std::string table_line(const Catalog& catalog, const RowCounts& rows, const std::string& table) {
  std::string line = "TABLE " + table + "(";
  bool first = true;
  for (const auto& c : catalog.columns(table)) {
    if (!first) line += ", ";
    first = false;
    line += c.name;
    line += ' ';
    line += c.full_type();
    if (c.key == "PRI")
      line += " PK";
    else if (c.key == "UNI")
      line += " UNIQUE";
    if (!c.nullable) line += " NOT NULL";
  }
  line += ')';
  for (const auto& fk : catalog.foreign_keys)
    if (fk.table == table)
      line += fmt::format(" FK({})->{}({})", join(fk.columns, ","), fk.ref_table, join(fk.ref_columns, ","));
  if (auto it = rows.find(table); it != rows.end() && it->second != 0) line += fmt::format(" ~{} rows", it->second);
  return line;
}

// The first word after the opening parentheses of a text that starts with "(".
std::string first_inner_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == '(' || is_space(static_cast<unsigned char>(s[i])))) ++i;
  std::size_t j = i;
  while (j < s.size() && is_alpha(static_cast<unsigned char>(s[j]))) ++j;
  return lowered(s.substr(i, j - i));
}

}  // namespace

std::string Task::prompt() const {
  return std::visit(
      Overload{
          [](const Ask& a) { return fmt::format("Write a query for: {}", a.question); },
          [](const Explain& e) {
            return fmt::format(
                "Explain what this query does, step by step, in a few short bullet points. Mention any performance "
                "concerns.\n```sql\n{}\n```",
                e.sql);
          },
          [](const Fix& f) {
            return fmt::format("This query failed. Fix it and briefly say what was wrong.\nError: {}\n```sql\n{}\n```",
                               f.error, f.sql);
          },
          [](const Optimize& o) {
            if (o.plan)
              return fmt::format(
                  "Here is a query and the server's EXPLAIN output (plan only, no rows). Explain in a few short "
                  "bullets why it is slow (or why it's fine), then give concrete fixes: CREATE INDEX statements "
                  "and/or a rewritten query in one ```sql block.\n```sql\n{}\n```\nPlan:\n```\n{}\n```",
                  o.sql, *o.plan);
            return fmt::format(
                "Suggest how to make this query faster (rewrites and indexes), then give the improved query in one "
                "```sql block.\n```sql\n{}\n```",
                o.sql);
          },
      },
      kind);
}

std::string Task::focus() const {
  return std::visit(Overload{
                        [](const Ask& a) { return a.question; },
                        [](const Explain& e) { return e.sql; },
                        [](const Fix& f) { return f.sql + " " + f.error; },
                        [](const Optimize& o) { return o.sql + " " + o.plan.value_or(""); },
                    },
                    kind);
}

std::string system(std::string_view dialect, std::string_view version, std::string_view database,
                   std::string_view schema, const std::optional<std::string>& samples) {
  std::string out = fmt::format(
      "You are a senior {0} engineer inside Tavix, a database client. Target server: {0} {1}. Current database: "
      "{2}.\n\nWrite correct, efficient {0} for this exact schema. Use only tables and columns that exist below; if "
      "the request needs something missing, say so briefly instead of inventing it. Prefer explicit JOINs on the "
      "listed foreign keys, add a {3} to exploratory SELECTs, and never write statements that modify data or schema "
      "unless explicitly asked. Put SQL in a single ```sql fenced block. Keep any explanation short and plain. The "
      "user reviews and runs the SQL themselves.\n\nSchema:\n{4}",
      dialect, version.empty() ? std::string_view("8.x") : version,
      database.empty() ? std::string_view("(none)") : database,
      dialect == "SQL Server" ? std::string_view("TOP (n)") : std::string_view("LIMIT"), schema);
  if (samples && !trim_white_space(*samples).empty()) {
    out += "\nSample rows (a few per table, shared by the user for this request only):\n";
    out += *samples;
  }
  return out;
}

std::pair<std::string, SchemaSummary> schema_context(const Catalog& catalog, const RowCounts& rows,
                                                     std::string_view focus, std::uint64_t budget) {
  std::vector<std::string> words;
  for (auto& w : detail::unicode_words(focus))
    if (w.size() >= 2) words.push_back(detail::unicode_lower(w));

  struct Candidate {
    const std::string* name;
    std::string lower;
    bool mentioned;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(catalog.tables.size());
  auto add = [&](const std::string& name) {
    std::string lower = detail::unicode_lower(name);
    bool m = mentioned(lower, words);
    candidates.push_back({&name, std::move(lower), m});
  };
  for (const auto& t : catalog.tables) add(t);
  if (catalog.table_columns.size() > 0) {
    std::vector<const std::string*> extra;
    std::unordered_set<std::string_view> listed(catalog.tables.begin(), catalog.tables.end());
    for (const auto& [name, cols] : catalog.table_columns)
      if (!listed.contains(name)) extra.push_back(&name);
    std::sort(extra.begin(), extra.end(), [](auto* a, auto* b) { return *a < *b; });
    for (auto* name : extra) add(*name);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.mentioned != b.mentioned) return a.mentioned;
    return a.lower < b.lower;
  });

  SchemaSummary summary;
  summary.database = catalog.database;
  std::string text;
  std::vector<std::string> omitted;
  for (const auto& c : candidates) {
    std::string line = table_line(catalog, rows, *c.name);
    if (text.size() + line.size() <= budget) {
      text += line;
      text += '\n';
      ++summary.tables;
      summary.columns += catalog.columns(*c.name).size();
    } else {
      omitted.push_back(*c.name);
    }
  }
  if (!omitted.empty()) text += "Other tables (columns omitted): " + join(omitted, ", ") + "\n";
  summary.omitted = omitted.size();
  summary.chars = text.size();
  return {std::move(text), std::move(summary)};
}

std::string privacy_line(const Task& task, const SchemaSummary& summary, bool samples, std::string_view destination) {
  std::string_view what = std::visit(Overload{
                                         [](const Task::Ask&) { return std::string_view("your question"); },
                                         [](const Task::Explain&) { return std::string_view("the query"); },
                                         [](const Task::Fix&) { return std::string_view("the query and its error"); },
                                         [](const Task::Optimize& o) {
                                           return o.plan ? std::string_view("the query and its EXPLAIN plan")
                                                         : std::string_view("the query");
                                         },
                                     },
                                     task.kind);
  std::string whose = summary.database.empty() ? "the current database" : "`" + summary.database + "`";
  std::string rest = summary.omitted ? fmt::format("; {} more by name only", summary.omitted) : "";
  return fmt::format("Sends to {}: {} + schema of {} ({} tables, {} columns: names, types, keys{}).{}", destination,
                     what, whose, summary.tables, summary.columns, rest,
                     samples ? " Includes up to 3 sample rows per mentioned table." : " No row data.");
}

std::optional<std::string> extract_sql(std::string_view reply) {
  std::size_t fence = reply.find("```");
  while (fence != std::string_view::npos) {
    std::size_t info = fence + 3;
    std::size_t nl = reply.find('\n', info);
    if (nl == std::string_view::npos) return std::nullopt;
    std::string tag = lowered(trim_white_space(reply.substr(info, nl - info)));
    std::size_t close = reply.find("```", nl + 1);
    std::string_view body =
        reply.substr(nl + 1, close == std::string_view::npos ? std::string_view::npos : close - nl - 1);
    std::string_view trimmed = trim_white_space(body);
    if ((tag.empty() || tag == "sql" || tag == "tsql" || tag == "mysql") && !trimmed.empty())
      return std::string(trimmed);
    if (close == std::string_view::npos) return std::nullopt;
    fence = reply.find("```", close + 3);
  }
  return std::nullopt;
}

bool is_checkable(std::string_view sql, Driver dialect) {
  auto one_plain_read = [&](Driver rules) {
    auto statements = sql::split_for(sql, rules);
    if (statements.size() != 1) return false;
    auto c = sql::classify_for(statements.front().text, rules);
    if (c.kind != sql::Kind::Read || !c.read_safe) return false;
    std::string_view text = trim_white_space(statements.front().text);
    if (istarts_with(text, "select") || istarts_with(text, "with")) return true;
    if (!text.starts_with('(')) return false;
    std::string word = first_inner_word(text);
    return word == "select" || word == "with" || word == "values";
  };
  if (!one_plain_read(Driver::Mysql)) return false;
  return dialect == Driver::Mysql || one_plain_read(dialect);
}

std::string_view dialect_name(Driver driver) {
  switch (driver) {
    case Driver::Mysql:
      return "MySQL";
    case Driver::Mssql:
      return "SQL Server";
    case Driver::Postgres:
      return "PostgreSQL";
  }
  return "MySQL";
}

}  // namespace tavix_core::ai
