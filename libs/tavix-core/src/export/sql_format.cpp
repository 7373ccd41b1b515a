// SQL INSERT (with its IGNORE, REPLACE, upsert and MERGE flavours), UPDATE
// and DELETE statements in each engine's dialect.

#include <algorithm>

#include <fmt/format.h>

#include "frame.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::export_::detail {
namespace {

// SQL Server's INSERT ... VALUES takes at most 1000 rows.
constexpr std::uint64_t kMssqlMaxBatch = 1000;

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string_view trim_leading_newlines(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  return s;
}

// The constructor builds everything that is the same for each row: table name, column lists,
// statement head and tail. The row calls then only add values. Column lists hold result column
// indexes, except set_positions_, which holds positions in ctx.cols. ctx is kept by reference and
// must outlive the object.
class SqlRows final : public FormatOut {
 public:
  explicit SqlRows(const Ctx& ctx) : ctx_(ctx), d_(ctx.o.driver) {
    const auto& meta = ctx.rs.columns();
    auto kind_of = [&](std::size_t c) { return c < meta.size() ? meta[c].kind : kKindText; };
    const std::string_view table = ctx.o.table.empty() ? std::string_view("table_name") : ctx.o.table;
    table_ = ctx.o.sql.include_database && !ctx.o.database.empty() ? sql::qualified_for(d_, ctx.o.database, table)
                                                                   : sql::quote_key(d_, table);
    // Keys come from the caller if given, else from the primary key columns, else from all
    // exported columns. They index the result, so a key need not be among the exported columns.
    if (ctx.o.keys && !ctx.o.keys->empty()) {
      keys_.assign(ctx.o.keys->begin(), ctx.o.keys->end());
    } else {
      for (std::size_t c = 0; c < meta.size(); ++c)
        if (meta[c].primary_key) keys_.push_back(c);
      if (keys_.empty()) keys_ = ctx.cols;
    }
    auto is_key = [&](std::size_t c) { return std::find(keys_.begin(), keys_.end(), c) != keys_.end(); };
    auto is_generated = [&](std::size_t c) {
      return ctx.o.generated &&
             std::find(ctx.o.generated->begin(), ctx.o.generated->end(), c) != ctx.o.generated->end();
    };
    for (std::size_t c : ctx.cols) {
      // Auto-increment columns drop out only when the option is off, generated ones in any case.
      // This filter shapes inserts; the SET list of UPDATE below leaves out keys and generated
      // columns only.
      if (!ctx.o.sql.include_auto_increment && c < meta.size() && meta[c].auto_increment) continue;
      if (is_generated(c)) continue;
      insert_.push_back(c);
    }
    for (std::size_t c : insert_)
      if (!is_key(c)) update_.push_back(c);
    auto name = [&](std::size_t c) { return sql::quote_ident_for(d_, c < meta.size() ? meta[c].name : ""); };
    for (std::size_t c : ctx.cols) quoted_.push_back(name(c));
    for (std::size_t c : ctx.cols) kinds_.push_back(kind_of(c));
    for (std::size_t c : insert_) insert_kinds_.push_back(kind_of(c));
    for (std::size_t c : keys_) key_names_.push_back(name(c));
    for (std::size_t c : keys_) key_kinds_.push_back(kind_of(c));
    // Keeps the position i, not the column, because quoted_ and kinds_ run parallel to ctx.cols.
    // With cols {4, 7, 9} and key 4 it holds {1, 2}.
    for (std::size_t i = 0; i < ctx.cols.size(); ++i)
      if (!is_key(ctx.cols[i]) && !is_generated(ctx.cols[i])) set_positions_.push_back(i);

    std::vector<std::string> insert_names;
    for (std::size_t c : insert_) insert_names.push_back(name(c));
    const std::string list = join(insert_names, ", ");
    const InsertMode mode = ctx.o.sql.mode;
    std::vector<std::string> parts;
    if (d_ == Driver::Mysql) {
      const char* verb = mode == InsertMode::InsertIgnore ? "INSERT IGNORE INTO"
                         : mode == InsertMode::Replace    ? "REPLACE INTO"
                                                          : "INSERT INTO";
      head_ = fmt::format("{} {} ({}) VALUES", verb, table_, list);
      if (mode == InsertMode::Upsert && !insert_.empty()) {
        // Goes by the primary key flag and not by keys_, since ON DUPLICATE KEY names no key
        // columns.
        for (std::size_t c : insert_)
          if (!(c < meta.size() && meta[c].primary_key)) parts.push_back(fmt::format("{0} = VALUES({0})", name(c)));
        // When every inserted column is a primary key, the clause still needs an assignment, so
        // the first column is set to itself, which changes nothing.
        if (parts.empty()) parts.push_back(fmt::format("{0} = {0}", insert_names[0]));
        tail_ = "\nON DUPLICATE KEY UPDATE " + join(parts, ", ");
      }
    } else if (d_ == Driver::Postgres) {
      head_ = fmt::format("INSERT INTO {} ({}) {}VALUES", table_, list,
                          ctx.o.overriding_system_value ? "OVERRIDING SYSTEM VALUE " : "");
      if (mode == InsertMode::InsertIgnore) {
        // Without a conflict target PostgreSQL skips a row that breaks any unique constraint, not
        // just the chosen keys.
        tail_ = "\nON CONFLICT DO NOTHING";
      } else if (mode == InsertMode::Replace || mode == InsertMode::Upsert) {
        // Replace and upsert give the same statement here. With no column left to update, for
        // example when all exported columns serve as keys, the action becomes DO NOTHING.
        for (std::size_t c : update_) parts.push_back(fmt::format("{0} = EXCLUDED.{0}", name(c)));
        tail_ = parts.empty()
                    ? fmt::format("\nON CONFLICT ({}) DO NOTHING", join(key_names_, ", "))
                    : fmt::format("\nON CONFLICT ({}) DO UPDATE SET {}", join(key_names_, ", "), join(parts, ", "));
      }
    } else if (mode == InsertMode::Insert) {
      head_ = fmt::format("INSERT INTO {} ({}) VALUES", table_, list);
    } else {
      // The head ends inside the parenthesis of USING, the rows follow as for a plain INSERT, and
      // the tail closes it. That lets insert_row and end_statement treat both shapes alike.
      head_ = fmt::format("MERGE INTO {} AS t\nUSING (VALUES", table_);
      std::vector<std::string> on, set, values;
      for (const auto& k : key_names_) on.push_back(fmt::format("t.{0} = s.{0}", k));
      tail_ = fmt::format("\n) AS s ({})\nON {}", list, join(on, " AND "));
      if (mode != InsertMode::InsertIgnore && !update_.empty()) {
        for (std::size_t c : update_) set.push_back(fmt::format("t.{0} = s.{0}", name(c)));
        tail_ += "\nWHEN MATCHED THEN UPDATE SET " + join(set, ", ");
      }
      for (const auto& n : insert_names) values.push_back("s." + n);
      tail_ += fmt::format("\nWHEN NOT MATCHED THEN INSERT ({}) VALUES ({})", list, join(values, ", "));
    }
    // With one row per statement everything goes on a single line, so the tail's line breaks
    // become blanks.
    one_line_tail_ = tail_;
    std::replace(one_line_tail_.begin(), one_line_tail_.end(), '\n', ' ');
    // A batch of 0 means 500. On SQL Server 5000 becomes 1000, and the cap holds for the MERGE
    // form too.
    batch_ = ctx.o.sql.batch == 0 ? 500 : ctx.o.sql.batch;
    if (d_ == Driver::Mssql) batch_ = std::min(batch_, kMssqlMaxBatch);
  }

  Status open(std::string& out) override {
    // The settings come before the table's DDL so that they already apply to it. INSERT scripts
    // get the full block, which close undoes with kMysqlScriptRestore; UPDATE and DELETE get only
    // SET NAMES.
    if (settings()) out += ctx_.o.format == Format::Insert ? kMysqlScriptSettings : "SET NAMES utf8mb4;\n\n";
    if (ctx_.o.sql.structure && ctx_.o.ddl) {
      // Blanks are trimmed first, so that a line break after the last semicolon does not hide it.
      // Trailing semicolons are then dropped and exactly one is added.
      std::string_view ddl = chars::trim_space(*ctx_.o.ddl);
      while (!ddl.empty() && ddl.back() == ';') ddl.remove_suffix(1);
      if (!ddl.empty()) {
        out += ddl;
        out += ";\n\n";
      }
    }
    return {};
  }

  void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t k) override {
    switch (ctx_.o.format) {
      case Format::Update:
        return update_row(out, rows, r);
      case Format::Delete:
        return delete_row(out, rows, r);
      default:
        return insert_row(out, rows, r, k);
    }
  }

  Status close(std::string& out, std::uint64_t written, bool stopped_open, const Sink&) override {
    // insert_row leaves the last statement open unless the batch is 1. With a batch of 500, 700
    // written rows leave 200 in an open statement, and a run that stopped early puts its semicolon
    // on a new line; after 1000 rows the batch is full and it follows the row directly.
    if (ctx_.o.format == Format::Insert && batch_ != 1 && written != 0)
      end_statement(out, stopped_open && written % batch_ != 0);
    if (settings() && ctx_.o.format == Format::Insert) out += kMysqlScriptRestore;
    return {};
  }

 private:
  bool settings() const { return ctx_.o.script_settings && d_ == Driver::Mysql; }

  // Ends the statement whose last row was written without its separator.
  void end_statement(std::string& out, bool stopped) {
    if (tail_.empty() && !stopped) {
      out += ";\n";
      return;
    }
    out += '\n';
    // The line break was just written, so the one that starts the tail is removed to avoid an
    // empty line.
    out += trim_leading_newlines(tail_);
    out += ";\n";
  }

  void insert_row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t k) {
    if (batch_ == 1) {
      out += head_;
      out += " (";
      values(out, rows, r);
      out += ')';
      out += one_line_tail_;
      out += ";\n";
      return;
    }
    // Counts by k, the written rows, not by the result row r. With a batch of 500, row 500 ends
    // the first statement and starts the second. Separators go before a row because only the next
    // call shows whether one follows.
    if (k % batch_ == 0) {
      if (k) end_statement(out, false);
      out += head_;
      out += '\n';
    } else {
      out += ",\n";
    }
    out += "  (";
    values(out, rows, r);
    out += ')';
  }

  void values(std::string& out, const Rows& rows, std::uint64_t r) {
    for (std::size_t i = 0; i < insert_.size(); ++i) {
      if (i) out += ", ";
      value(out, rows.cell(r, insert_[i]), insert_kinds_[i]);
    }
  }

  void update_row(std::string& out, const Rows& rows, std::uint64_t r) {
    // When all exported columns are keys or generated there is nothing to set, and the row
    // produces no statement.
    if (set_positions_.empty()) return;
    // The key may match several rows, above all when it fell back to all columns. TOP (1) here and
    // LIMIT 1 at the end hold the statement to one row; PostgreSQL has neither clause for UPDATE.
    out += d_ == Driver::Mssql ? "UPDATE TOP (1) " : "UPDATE ";
    out += table_;
    out += " SET ";
    for (std::size_t n = 0; n < set_positions_.size(); ++n) {
      const std::size_t i = set_positions_[n];
      if (n) out += ", ";
      out += quoted_[i];
      out += " = ";
      value(out, rows.cell(r, ctx_.cols[i]), kinds_[i]);
    }
    out += " WHERE ";
    where_key(out, rows, r);
    out += d_ == Driver::Mysql ? " LIMIT 1;\n" : ";\n";
  }

  void delete_row(std::string& out, const Rows& rows, std::uint64_t r) {
    out += d_ == Driver::Mssql ? "DELETE TOP (1) FROM " : "DELETE FROM ";
    out += table_;
    out += " WHERE ";
    where_key(out, rows, r);
    out += d_ == Driver::Mysql ? " LIMIT 1;\n" : ";\n";
  }

  void where_key(std::string& out, const Rows& rows, std::uint64_t r) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (i) out += " AND ";
      out += key_names_[i];
      const CellRef cell = rows.cell(r, keys_[i]);
      if (!cell.has_value()) {
        // In SQL "= NULL" is never true, so a NULL key has to be matched with IS NULL.
        out += " IS NULL";
        continue;
      }
      out += " = ";
      value(out, cell, key_kinds_[i]);
    }
  }

  void value(std::string& out, const CellRef& cell, std::uint8_t kind) {
    if (!cell.has_value()) {
      out += "NULL";
      return;
    }
    append_sql_literal(out, d_, cell.bytes(), kind, ctx_.quoting, scratch_);
  }

  const Ctx& ctx_;
  const Driver d_;
  std::string table_;
  std::vector<std::size_t> keys_, insert_, update_, set_positions_;
  std::vector<std::string> quoted_, key_names_;
  std::vector<std::uint8_t> kinds_, insert_kinds_, key_kinds_;
  std::string head_, tail_, one_line_tail_;
  std::uint64_t batch_ = 500;
  // Reused for each cell; its text is appended to the output before the next cell overwrites it.
  std::string scratch_;
};

}  // namespace

namespace {

// "-0", "-0.0", "-0e5": a minus sign before a zero mantissa.
bool negative_zero(std::string_view s) {
  if (s.size() < 2 || s[0] != '-') return false;
  bool digit = false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    // The exponent cannot change a zero mantissa, so the answer is known here. "-0.5" has already
    // failed at the 5, and "-e5" gives false for want of a digit.
    if (c == 'e' || c == 'E') return digit;
    if (c == '0') {
      digit = true;
    } else if (c != '.') {
      return false;
    }
  }
  return digit;
}

}  // namespace

void append_sql_literal(std::string& out, Driver d, std::string_view bytes, std::uint8_t kind,
                        const sql::ValueQuoting& q, std::string& scratch) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // These kinds are tested first because their bytes need not be text. 0A FF becomes X'0AFF' on
  // MySQL and 0x0AFF on SQL Server. PostgreSQL binary is not listed and goes through the value
  // quoting.
  const bool raw = (d == Driver::Mysql && (kind == kKindBinary || kind == kKindBit || kind == kKindGeometry)) ||
                   (d == Driver::Mssql && kind == kKindBinary);
  if (raw) {
    out += d == Driver::Mysql ? "X'" : "0x";
    // The loop variable has to be unsigned: a negative char shifted right would index before the
    // start of kHex.
    for (unsigned char c : bytes) {
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    if (d == Driver::Mysql) out += '\'';
    return;
  }
  // PostgreSQL reads -0 as the integer 0: a float's negative zero keeps its
  // sign only as a typed text.
  if (d == Driver::Postgres && kind == kKindFloat && negative_zero(bytes)) {
    sql::append_value_for(out, d, bytes, q);
    out += "::float8";
    return;
  }
  // A number literal is ASCII: no UTF-8 check is needed before it.
  if (is_numeric_kind(kind) && is_number_literal(bytes)) {
    out += bytes;
    return;
  }
  sql::append_value_for(out, d, cell_text(bytes, scratch), q);
}

}  // namespace tavix_core::export_::detail

namespace tavix_core::export_ {

bool generated_column(Driver dialect, std::string_view extra, std::string_view data_type) {
  const std::string e = chars::lowered(extra);
  switch (dialect) {
    case Driver::Mysql:
      // MySQL reports DEFAULT_GENERATED for a column that merely has an expression as its default.
      // It contains "generated" too but can be written, so it is ruled out.
      return e.find("generated") != std::string::npos && e.find("default_generated") == std::string::npos;
    case Driver::Postgres:
      return e == "generated";
    case Driver::Mssql:
      // SQL Server fills timestamp and rowversion columns itself, so they count as generated
      // whatever `extra` says. Only `extra` is lowered; the type name must already be in lower
      // case.
      return e == "computed" || data_type == "timestamp" || data_type == "rowversion";
  }
  return false;
}

std::string sql_literal(Driver dialect, std::optional<std::string_view> bytes, std::uint8_t kind,
                        const sql::ValueQuoting& quoting) {
  // Only a missing value is NULL; an empty one goes on and becomes an empty literal.
  if (!bytes) return "NULL";
  std::string out, scratch;
  detail::append_sql_literal(out, dialect, *bytes, kind, quoting, scratch);
  return out;
}

}  // namespace tavix_core::export_

namespace tavix_core::export_::detail {

std::unique_ptr<FormatOut> make_sql_format(const Ctx& ctx) { return std::make_unique<SqlRows>(ctx); }

}  // namespace tavix_core::export_::detail
