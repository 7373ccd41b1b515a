/*
 * Turns a task and a catalog into prompt text, and finds the SQL in a reply. In schema_context,
 * Focus decides which tables the text mentions, SchemaTables supplies the work already done for
 * the catalog, and table_line writes lines while the budget lasts. The summary it returns feeds
 * privacy_line, so the user sees the counts of the text that was really built. SchemaTables holds
 * pointers into its catalog and must not be used after that catalog is gone. is_checkable is the
 * gate for statements that are to be planned.
 */
#include "tavix/ai/prompt.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tavix/catalog/catalog.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "words.hpp"

namespace tavix_core::ai {

using namespace tavix_core::chars;
namespace {

// Joins several lambdas into one visitor. std::visit needs a match for each alternative, so a new
// task kind without its lambda stops the build.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Overload{...} deduce its types from the lambdas given.
template <class... F>
Overload(F...) -> Overload<F...>;

// The focus words, for the three mention rules: equal to the name, equal to
// the name without one trailing "s", or (4 bytes or more) a prefix of it.
// A name is hashed once: its prefixes' hashes fall out on the way.
class Focus {
 public:
  // Builds a hash set of the lower-cased words, plus the distinct lengths of those long enough for
  // the prefix rule. mentions then probes prefixes at these lengths only.
  explicit Focus(std::string_view focus) {
    std::vector<std::string> words;
    for (auto& w : detail::unicode_words(focus)) {
      // Counts bytes before lower-casing: "a" is dropped, while a single letter of two bytes
      // stays.
      if (w.size() < 2) continue;
      std::string lower = detail::unicode_lower(w);
      // The length is taken after lower-casing, which can change the byte count, because it is
      // compared with positions in a lower-cased name.
      if (lower.size() >= 4) lengths_.push_back(lower.size());
      words.push_back(std::move(lower));
    }
    std::sort(lengths_.begin(), lengths_.end());
    lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
    // A power of two, so that a mask can replace the modulo, and at least twice the word count, so
    // that find meets an empty slot. Nine words need 18, so 16 is doubled to 32.
    std::size_t size = 16;
    while (size < 2 * words.size()) size *= 2;
    slots_.resize(size);
    for (auto& w : words) {
      const std::uint64_t h = hash_of(w);
      Slot* slot = find(h, w);
      // A repeated word is already stored.
      if (slot->word) continue;
      slot->hash = h;
      // A deque doesn't move its elements when it grows at the end, so the slots' pointers stay
      // valid; a vector's could dangle.
      slot->word = &words_.emplace_back(std::move(w));
    }
  }

  // Expects a lower-cased name. With the words "cust" and "order", "customers" matches by prefix
  // after four bytes and "orders" by the plural rule; "ord" would match neither, being under four
  // bytes.
  bool mentions(std::string_view lower_name) const {
    if (words_.empty()) return false;
    std::uint64_t h = kOffset;
    auto length = lengths_.begin();
    for (std::size_t i = 0; i < lower_name.size(); ++i) {
      // The name without its last byte, for the plural rule.
      if (i + 1 == lower_name.size() && lower_name[i] == 's' && find(h, lower_name.substr(0, i))->word) return true;
      // From here h covers the first i + 1 bytes; before it, the first i, which is what the plural
      // test above needs.
      h = step(h, lower_name[i]);
      while (length != lengths_.end() && *length < i + 1) ++length;
      // Both the position and the lengths rise, so the cursor only moves forward. The whole name
      // is left to the last lookup.
      if (length != lengths_.end() && *length == i + 1 && i + 1 < lower_name.size() &&
          find(h, lower_name.substr(0, i + 1))->word)
        return true;
    }
    return find(h, lower_name)->word != nullptr;
  }

 private:
  // A null word marks a free slot. Comparing the hashes first avoids most string comparisons.
  struct Slot {
    std::uint64_t hash = 0;
    const std::string* word = nullptr;
  };
  static constexpr std::uint64_t kOffset = 14695981039346656037ULL;
  // The hash grows byte by byte, so the running value after n bytes is the hash of that prefix.
  // The cast keeps bytes above 127 from being sign-extended into the upper bits.
  static std::uint64_t step(std::uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL; }
  static std::uint64_t hash_of(std::string_view s) {
    std::uint64_t h = kOffset;
    for (char c : s) h = step(h, c);
    return h;
  }
  // The slot of `word` (hashed to `h`), or the empty slot where it would go.
  const Slot* find(std::uint64_t h, std::string_view word) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.word || (slot.hash == h && *slot.word == word)) return &slot;
    }
  }
  // The non-const form is for the constructor, which fills the slot that is returned.
  Slot* find(std::uint64_t h, std::string_view word) { return const_cast<Slot*>(std::as_const(*this).find(h, word)); }

  std::deque<std::string> words_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> lengths_;
};

// What the schema text needs of one catalog, built once per catalog value and
// kept beside it: the tables in the order their lines are tried, each with the
// shortest its line can be.
class SchemaTables {
 public:
  struct Table {
    // Points into the catalog, as do the columns and foreign keys; nothing is copied but the
    // lower-cased name.
    const std::string* name;
    const std::vector<ColumnInfo>* columns;
    // The lower-cased name, at `lower` in `names_`.
    std::uint32_t lower;
    std::uint32_t lower_size;
    // Its foreign keys, at `keys` in `keys_`.
    std::uint32_t keys;
    std::uint32_t key_count;
    // The name and the columns alone, with "TABLE ", "(", ")" and the ", "
    // between columns: a line never takes less.
    std::size_t least;
  };

  explicit SchemaTables(const Catalog& catalog)
      : stamp_(catalog.stamp.value()),
        tables_(catalog.tables.size()),
        columns_(catalog.table_columns.size()),
        foreign_keys_(catalog.foreign_keys.size()) {
    // The catalog's own list comes first, then tables known only by their columns. The final sort
    // is stable, so this order settles ties between names that differ only in case.
    std::vector<const std::string*> order;
    order.reserve(catalog.tables.size());
    for (const auto& t : catalog.tables) order.push_back(&t);
    // Tables with columns that the list lacks (the list's names are unique).
    if (catalog.table_columns.size() != catalog.tables.size()) {
      std::vector<const std::string*> extra;
      std::unordered_set<std::string_view> listed(catalog.tables.begin(), catalog.tables.end());
      for (const auto& [name, cols] : catalog.table_columns)
        if (!listed.contains(name)) extra.push_back(&name);
      // Sorted so that the result doesn't depend on the order in which table_columns is walked.
      std::sort(extra.begin(), extra.end(), [](auto* a, auto* b) { return *a < *b; });
      order.insert(order.end(), extra.begin(), extra.end());
    }
    // Grouped once, so each table finds its keys without scanning the full list; within a table
    // they keep the catalog's order.
    std::unordered_map<std::string_view, std::vector<const ForeignKey*>> keys;
    for (const auto& fk : catalog.foreign_keys) keys[fk.table].push_back(&fk);
    tables_list_.reserve(order.size());
    for (const std::string* name : order) {
      const auto& columns = catalog.columns(*name);
      // Offsets are stored instead of views because names_ may reallocate while it grows. The 8 is
      // "TABLE " plus the two parentheses: for "TABLE users(id int)" that is 8 + 5, then 2 + 1 + 3
      // for the column, 19 in all.
      Table t{name, &columns, static_cast<std::uint32_t>(names_.size()), 0, 0, 0, 8 + name->size()};
      names_ += detail::unicode_lower(*name);
      // Measured from the result, since lower-casing may change the length in bytes.
      t.lower_size = static_cast<std::uint32_t>(names_.size() - t.lower);
      for (std::size_t i = 0; i < columns.size(); ++i)
        t.least += columns[i].name.size() + 1 + columns[i].full_type().size() + (i ? 2 : 0);
      if (auto it = keys.find(*name); it != keys.end()) {
        t.keys = static_cast<std::uint32_t>(keys_.size());
        t.key_count = static_cast<std::uint32_t>(it->second.size());
        keys_.insert(keys_.end(), it->second.begin(), it->second.end());
      }
      tables_list_.push_back(t);
    }
    // By lower-cased name, ties in catalog order.
    std::stable_sort(tables_list_.begin(), tables_list_.end(),
                     [&](const Table& a, const Table& b) { return lower(a) < lower(b); });
  }

  // Compares the stamp and three sizes but no names, so the test costs the same for a large
  // catalog as for a small one.
  bool made_for(const Catalog& catalog) const {
    return stamp_ == catalog.stamp.value() && tables_ == catalog.tables.size() &&
           columns_ == catalog.table_columns.size() && foreign_keys_ == catalog.foreign_keys.size();
  }

  const std::vector<Table>& tables() const { return tables_list_; }
  // The view points into names_ and is valid only while this object lives.
  std::string_view lower(const Table& t) const { return std::string_view(names_).substr(t.lower, t.lower_size); }
  // A table without foreign keys has offset and count 0 and gives an empty span.
  std::span<const ForeignKey* const> keys(const Table& t) const {
    return std::span<const ForeignKey* const>(keys_).subspan(t.keys, t.key_count);
  }

 private:
  std::uint64_t stamp_;
  std::size_t tables_;
  std::size_t columns_;
  std::size_t foreign_keys_;
  std::vector<Table> tables_list_;
  std::string names_;
  std::vector<const ForeignKey*> keys_;
};

// Returns the index kept with the catalog, or builds and stores a new one if that was made for
// another state. The shared pointer keeps an index alive for its caller even if a later call
// replaces it, but not the catalog it points into.
std::shared_ptr<const SchemaTables> schema_tables(const Catalog& catalog) {
  // Only this function stores there, always a SchemaTables.
  return std::static_pointer_cast<const SchemaTables>(
      catalog.prompt_derived.update([&](const std::shared_ptr<const void>& kept) -> std::shared_ptr<const void> {
        if (kept && static_cast<const SchemaTables*>(kept.get())->made_for(catalog)) return kept;
        return std::make_shared<const SchemaTables>(catalog);
      }));
}

void append_joined(std::string& out, const std::vector<std::string>& parts, char sep) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
}

// The table's line (without its line feed) into `line`.
void table_line(std::string& line, const std::string& table, const std::vector<ColumnInfo>& columns,
                std::span<const ForeignKey* const> keys, const RowCounts& rows) {
  // The caller passes the same buffer for each table; clearing it usually keeps its memory. A full
  // line reads "TABLE orders(id int PK NOT NULL, user_id int) FK(user_id)->users(id) ~120 rows".
  line.clear();
  line += "TABLE ";
  line += table;
  line += '(';
  bool first = true;
  for (const auto& c : columns) {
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
  // A key over several columns stays one entry, such as FK(a,b)->t(x,y), with the columns paired
  // by position.
  for (const ForeignKey* fk : keys) {
    line += " FK(";
    append_joined(line, fk->columns, ',');
    line += ")->";
    line += fk->ref_table;
    line += '(';
    append_joined(line, fk->ref_columns, ',');
    line += ')';
  }
  // A count of zero is left out just like an unknown one, so the line doesn't claim that a table
  // is empty.
  if (auto it = rows.find(table); it != rows.end() && it->second != 0)
    fmt::format_to(std::back_inserter(line), " ~{} rows", it->second);
}

// The first word after the opening parentheses of a text that starts with "(".
std::string first_inner_word(std::string_view s) {
  // Skips blanks and parentheses in any mix: "( (Select 1)" gives "select". If no letter follows,
  // the result is empty.
  std::size_t i = 0;
  while (i < s.size() && (s[i] == '(' || is_space(static_cast<unsigned char>(s[i])))) ++i;
  std::size_t j = i;
  while (j < s.size() && is_alpha(static_cast<unsigned char>(s[j]))) ++j;
  return lowered(s.substr(i, j - i));
}

}  // namespace

// The texts for slow queries ask for a ```sql block because extract_sql looks for fenced blocks in
// the reply.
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
            // With a plan the model is asked to explain it as well as to propose fixes; without
            // one it is asked for suggestions only.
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

// The text whose words choose the tables to describe first. Error and plan are added because they
// can name tables the SQL doesn't, for example those behind a view.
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
  // Blank samples are treated like none, so the heading doesn't appear with nothing under it.
  if (samples && !trim_white_space(*samples).empty()) {
    out += "\nSample rows (a few per table, shared by the user for this request only):\n";
    out += *samples;
  }
  return out;
}

// Describes tables in full while they fit the budget and lists the rest by name. A table that is
// too large doesn't end the loop: smaller ones after it may still fit. The budget limits the full
// lines only; the list of names is added on top, so no table goes unnamed.
std::pair<std::string, SchemaSummary> schema_context(const Catalog& catalog, const RowCounts& rows,
                                                     std::string_view focus, std::uint64_t budget) {
  const Focus words(focus);
  const auto index = schema_tables(catalog);
  const auto& tables = index->tables();
  // Mentioned first, each part in the index's order.
  std::vector<std::uint32_t> order(tables.size());
  std::size_t mentioned = 0;
  std::size_t other = tables.size();
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (words.mentions(index->lower(tables[i])))
      order[mentioned++] = static_cast<std::uint32_t>(i);
    else
      order[--other] = static_cast<std::uint32_t>(i);
  std::reverse(order.begin() + static_cast<std::ptrdiff_t>(mentioned), order.end());

  SchemaSummary summary;
  summary.database = catalog.database;
  std::string text;
  // Capped at 1 MiB so that a huge budget doesn't reserve memory for text that may never come.
  text.reserve(std::min<std::uint64_t>(budget, 1 << 20) + 64);
  std::vector<const std::string*> omitted;
  omitted.reserve(tables.size());
  std::string line;
  for (std::uint32_t i : order) {
    const auto& t = tables[i];
    // Lines that cannot fit are never built.
    const std::size_t room = budget > text.size() ? budget - text.size() : 0;
    if (t.least > room) {
      omitted.push_back(t.name);
      continue;
    }
    table_line(line, *t.name, *t.columns, index->keys(t), rows);
    // A second test is needed because keys, flags and the row count can make the line longer than
    // its least size.
    if (text.size() + line.size() <= budget) {
      text += line;
      text += '\n';
      ++summary.tables;
      summary.columns += t.columns->size();
    } else {
      omitted.push_back(t.name);
    }
  }
  if (!omitted.empty()) {
    std::size_t names = 0;
    for (const std::string* name : omitted) names += name->size() + 2;
    // 32 bytes for the heading and one for the line feed; the names were counted with a separator
    // each, one more than is used.
    text.reserve(text.size() + 33 + names);
    text += "Other tables (columns omitted): ";
    for (std::size_t i = 0; i < omitted.size(); ++i) {
      if (i) text += ", ";
      text += *omitted[i];
    }
    text += '\n';
  }
  summary.omitted = omitted.size();
  // Counts bytes, including the list of omitted names.
  summary.chars = text.size();
  return {std::move(text), std::move(summary)};
}

// States what leaves the machine, in the user's terms. For example: "the query + schema of `shop`
// (12 tables, 80 columns: names, types, keys; 3 more by name only). No row data."
std::string privacy_line(const Task& task, const SchemaSummary& summary, bool samples, std::string_view destination) {
  // Each branch returns a view of a literal, so it stays valid after the visit.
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
  // The 3 is fixed in the text and has to be kept in step with the number of rows prepare samples.
  return fmt::format("Sends to {}: {} + schema of {} ({} tables, {} columns: names, types, keys{}).{}", destination,
                     what, whose, summary.tables, summary.columns, rest,
                     samples ? " Includes up to 3 sample rows per mentioned table." : " No row data.");
}

// Returns the first non-empty block whose tag is empty or one of the SQL tags, trimmed. Blocks in
// other languages are passed over.
std::optional<std::string> extract_sql(std::string_view reply) {
  std::size_t fence = reply.find("```");
  while (fence != std::string_view::npos) {
    std::size_t info = fence + 3;
    std::size_t nl = reply.find('\n', info);
    // Without a line feed after the fence there is no body to read.
    if (nl == std::string_view::npos) return std::nullopt;
    std::string tag = lowered(trim_white_space(reply.substr(info, nl - info)));
    std::size_t close = reply.find("```", nl + 1);
    // A last block without a closing fence runs to the end of the reply, so an answer that was cut
    // short still yields its SQL.
    std::string_view body =
        reply.substr(nl + 1, close == std::string_view::npos ? std::string_view::npos : close - nl - 1);
    std::string_view trimmed = trim_white_space(body);
    if ((tag.empty() || tag == "sql" || tag == "tsql" || tag == "mysql") && !trimmed.empty())
      return std::string(trimmed);
    if (close == std::string_view::npos) return std::nullopt;
    // Continues behind the closing fence; otherwise that fence would be taken for the opening of a
    // new block.
    fence = reply.find("```", close + 3);
  }
  return std::nullopt;
}

// The text must be one plain read under MySQL's rules and, for another dialect, under that
// dialect's rules too. Dialects differ in quoting and comments, so a text may split into one
// statement under one set and two under the other; such a text is refused.
bool is_checkable(std::string_view sql, Driver dialect) {
  auto one_plain_read = [&](Driver rules) {
    auto statements = sql::split_for(sql, rules);
    // Refuses empty input as well as several statements.
    if (statements.size() != 1) return false;
    auto c = sql::classify_for(statements.front().text, rules);
    if (c.kind != sql::Kind::Read || !c.read_safe) return false;
    std::string_view text = trim_white_space(statements.front().text);
    // Being a read isn't enough: other reading statements, such as SHOW, are turned away here.
    if (istarts_with(text, "select") || istarts_with(text, "with")) return true;
    // PostgreSQL's EXPLAIN reads a leading parenthesis as its option list.
    if (!text.starts_with('(') || rules == Driver::Postgres) return false;
    std::string word = first_inner_word(text);
    // "(select 1) union (select 2)" passes for MySQL and SQL Server. For PostgreSQL it passes the
    // first round under MySQL's rules and is refused in the second.
    return word == "select" || word == "with" || word == "values";
  };
  if (!one_plain_read(Driver::Mysql)) return false;
  return dialect == Driver::Mysql || one_plain_read(dialect);
}

}  // namespace tavix_core::ai
