#include "tavix/sql/classify.hpp"

#include <algorithm>

#include "scan_bytes.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"

namespace tavix_core::sql {

namespace {

using detail::one_of;
using Words = std::vector<std::string>;

bool has(const Words& w, std::string_view x) { return std::find(w.begin(), w.end(), x) != w.end(); }

template <std::size_t N>
bool has_any(const Words& w, const std::string_view (&list)[N]) {
  for (const auto& x : w)
    if (one_of(x, list)) return true;
  return false;
}

// True when the words hold `a` directly followed by `b`.
bool has_pair(const Words& w, std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == a && w[i + 1] == b) return true;
  return false;
}

std::string second_upper(const Words& w) { return w.size() > 1 ? chars::unicode_upper(w[1]) : std::string(); }

// Warnings shared by every dialect; `current_silences` is the SQL Server and
// PostgreSQL rule that UPDATE/DELETE ... WHERE CURRENT OF needs no warning.
std::optional<std::string> warning_for(const Words& w, bool current_silences) {
  const std::string& f = w[0];
  if (f == "drop") return "DROP " + second_upper(w);
  if (f == "alter" && has(w, "drop")) return std::string("ALTER \u2026 DROP");
  if ((f == "update" || f == "delete") && !has(w, "where") && !(current_silences && has(w, "current")))
    return (f == "update" ? std::string("UPDATE") : std::string("DELETE")) + " without WHERE affects every row";
  if (f == "truncate") return std::string("TRUNCATE removes every row");
  return std::nullopt;
}

constexpr std::string_view kMyRead[] = {"select", "values", "table", "show", "desc", "describe", "help", "explain"};
constexpr std::string_view kMyWrite[] = {"insert", "update", "delete", "replace", "load", "call", "do", "handler"};
constexpr std::string_view kMySchema[] = {"create",  "alter",    "drop",   "truncate", "rename",   "grant", "revoke",
                                          "analyze", "optimize", "repair", "check",    "checksum", "flush"};
constexpr std::string_view kMySession[] = {"use",     "set",  "start",  "begin", "commit",  "rollback", "savepoint",
                                           "release", "lock", "unlock", "kill",  "prepare", "execute",  "deallocate"};
constexpr std::string_view kDml3[] = {"update", "delete", "insert"};
constexpr std::string_view kDml4[] = {"update", "delete", "insert", "merge"};
// PERSIST_ONLY writes the server's option file just like PERSIST.
constexpr std::string_view kMySetUnsafe[] = {"global", "persist", "persist_only", "password"};

}  // namespace

// MySQL rules, on the code the server runs: versioned comments count by
// their content, wherever they stand (words_mysql).
Classification classify(std::string_view statement) {
  const Words w = words_mysql(statement);
  Classification c;
  if (w.empty()) return c;
  const std::string& f = w[0];
  if (f == "with") {
    c.kind = has_any(w, kDml3) ? Kind::Write : Kind::Read;
  } else if (one_of(f, kMyRead)) {
    c.kind = has(w, "into") && (has(w, "outfile") || has(w, "dumpfile")) ? Kind::Write : Kind::Read;
  } else if (one_of(f, kMyWrite)) {
    c.kind = Kind::Write;
  } else if (one_of(f, kMySchema)) {
    c.kind = Kind::Schema;
  } else if (one_of(f, kMySession)) {
    c.kind = Kind::Session;
  } else {
    c.kind = Kind::Other;
  }
  switch (c.kind) {
    case Kind::Read:
      c.read_safe = !(f == "explain" && has(w, "analyze") && has_any(w, kDml3));
      break;
    case Kind::Session:
      if (f == "use" || f == "begin" || f == "start" || f == "commit" || f == "rollback")
        c.read_safe = true;
      else if (f == "set")
        c.read_safe = !has_any(w, kMySetUnsafe);
      break;
    default:
      break;
  }
  c.warning = warning_for(w, false);
  c.verb = chars::unicode_upper(f);
  return c;
}

namespace {

constexpr std::string_view kRead[] = {"select", "values", "table", "show", "explain", "with"};
constexpr std::string_view kWrite[] = {"insert", "update", "delete", "merge", "execute", "exec",
                                       "call",   "copy",   "bulk",   "load",  "do"};
constexpr std::string_view kSchema[] = {"create",  "alter",   "drop",    "grant",    "deny",     "dbcc",    "revoke",
                                        "vacuum",  "backup",  "import",  "rename",   "comment",  "reindex", "cluster",
                                        "analyze", "refresh", "restore", "truncate", "security", "reassign"};
constexpr std::string_view kSession[] = {
    "use",     "set",      "end",      "if",        "kill",      "lock",       "save",      "move",
    "begin",   "start",    "abort",    "print",     "throw",     "reset",      "fetch",     "close",
    "while",   "commit",   "listen",   "notify",    "release",   "declare",    "waitfor",   "discard",
    "prepare", "rollback", "unlisten", "savepoint", "raiserror", "deallocate", "checkpoint"};
constexpr std::string_view kSafeSession[] = {
    "use",    "end",    "move",    "begin",   "start",    "abort",    "print",     "reset", "fetch", "close",
    "commit", "listen", "release", "discard", "rollback", "unlisten", "savepoint", "if",    "while", "declare"};
constexpr std::string_view kAction[] = {"drop",   "exec",   "deny",   "call",   "copy",   "merge",   "alter",   "grant",
                                        "insert", "update", "delete", "create", "revoke", "execute", "truncate"};
// Server administration that a SQL Server control block may run: with them
// an IF or BEGIN block is a write, never read-safe. SELECT ... INTO inside a
// block creates a table like a leading SELECT ... INTO does.
constexpr std::string_view kMssqlBlockAction[] = {"restore",  "backup",      "dbcc", "kill",
                                                  "shutdown", "reconfigure", "into"};
constexpr std::string_view kTran[] = {"tran", "transaction", "distributed"};
constexpr std::string_view kSetUnsafe[] = {"password", "default_transaction_read_only", "transaction_read_only"};
// PostgreSQL functions that write or change session settings from a SELECT.
constexpr std::string_view kPgWritingFunctions[] = {"set_config", "nextval", "setval"};

// A PostgreSQL function called through a quoted name ("set_config"(...))
// is one of the writing functions; a U&"..." name called so counts as one.
bool pg_quoted_writing_call(std::string_view statement) {
  const std::string t = strip_comments_cfg(statement, kPostgresLex);
  for (std::size_t i = 0; i < t.size();) {
    const Scan s = skip_literal(t, i, kPostgresLex);
    if (s.kind == ScanKind::Nothing) {
      ++i;
      continue;
    }
    std::size_t k = s.end;
    while (k < t.size() && chars::is_blank(static_cast<unsigned char>(t[k]))) ++k;
    if (t[i] == '"' && k < t.size() && t[k] == '(') {
      if (i >= 2 && t[i - 1] == '&' && chars::lower(t[i - 2]) == 'u') return true;
      std::string name;
      for (std::size_t j = i + 1; j + 1 < s.end; ++j) {
        name += t[j];
        if (t[j] == '"') ++j;  // a doubled quote stands for one
      }
      if (one_of(name, kPgWritingFunctions)) return true;
    }
    i = s.end;
  }
  return false;
}

bool mssql_block_action(const Words& w) {
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (one_of(w[i], kMssqlBlockAction)) return true;
    if ((w[i] == "enable" || w[i] == "disable") && i + 1 < w.size() && w[i + 1] == "trigger") return true;
  }
  return false;
}

// SELECT ... FOR UPDATE / NO KEY UPDATE / SHARE / KEY SHARE locks rows, which
// a read-only transaction refuses.
bool pg_row_lock(const Words& w) {
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] != "for") continue;
    const std::string& a = w[i + 1];
    if (a == "update" || a == "share") return true;
    if ((a == "no" || a == "key") && i + 2 < w.size() && (w[i + 2] == "key" || w[i + 2] == "share")) return true;
  }
  return false;
}

}  // namespace

Classification classify_for(std::string_view statement, Driver dialect) {
  if (dialect == Driver::Mysql) return classify(statement);
  const bool mssql = dialect == Driver::Mssql;
  const Words w = words_for(statement, dialect);
  Classification c;
  if (w.empty()) return c;
  const std::string& f = w[0];
  const std::string second = w.size() > 1 ? w[1] : std::string();

  if (f == "select") {
    c.kind = has(w, "into") ? Kind::Write : Kind::Read;
  } else if (f == "with") {
    c.kind = has_any(w, kDml4) || has(w, "into") ? Kind::Write : Kind::Read;
  } else if (one_of(f, kRead)) {
    c.kind = Kind::Read;
  } else if (one_of(f, kWrite)) {
    c.kind = Kind::Write;
  } else if (one_of(f, kSchema)) {
    c.kind = Kind::Schema;
  } else if (one_of(f, kSession)) {
    c.kind = Kind::Session;
  } else if (mssql && (f.rfind("sp_", 0) == 0 || f.rfind("xp_", 0) == 0)) {
    c.kind = Kind::Write;
  } else {
    c.kind = Kind::Other;
  }

  const bool mssql_block = mssql && f == "begin" && !one_of(second, kTran);
  const bool control = f == "if" || f == "do" || f == "declare" || f == "while" || mssql_block || c.kind == Kind::Other;
  bool became_write = false;
  if (control) {
    bool action = false;
    for (std::size_t i = 1; i < w.size() && !action; ++i) action = one_of(w[i], kAction);
    if (!action && mssql) action = mssql_block_action(w);
    if (action) {
      c.kind = Kind::Write;
      became_write = true;
    }
  }

  switch (c.kind) {
    case Kind::Read:
      c.read_safe = !(f == "explain" && has(w, "analyze") && has_any(w, kDml4));
      if (!mssql && (pg_row_lock(w) || has_any(w, kPgWritingFunctions) || pg_quoted_writing_call(statement)))
        c.read_safe = false;
      break;
    case Kind::Session:
      if (f == "set")
        c.read_safe = !has_any(w, kSetUnsafe);
      else
        c.read_safe = one_of(f, kSafeSession);
      if (!mssql) {
        // Statements that undo a read-only session or transaction.
        if (f == "reset" || (f == "discard" && second == "all")) c.read_safe = false;
        if ((f == "set" || f == "begin" || f == "start") && has_pair(w, "read", "write")) c.read_safe = false;
        if (has_any(w, kPgWritingFunctions) || pg_quoted_writing_call(statement)) c.read_safe = false;
      }
      break;
    default:
      break;
  }
  c.warning = warning_for(w, true);
  c.verb = (mssql_block && became_write) ? std::string("BEGIN\u2026END") : chars::unicode_upper(f);
  return c;
}

}  // namespace tavix_core::sql
