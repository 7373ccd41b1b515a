#include "tavix/sql/classify.hpp"

#include <algorithm>
#include <functional>
#include <mutex>

#include "names.hpp"
#include "scan_bytes.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "words_internal.hpp"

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

using Tokens = std::vector<detail::NameToken>;

// The token texts, ASCII lower-cased: setting names are case-blind.
Words texts_of(const Tokens& tokens) {
  Words out;
  out.reserve(tokens.size());
  for (const auto& t : tokens) out.push_back(chars::lowered(t.text));
  return out;
}

// A query in parentheses ("(SELECT 1) UNION (SELECT 2)") reads by its first keyword.
void drop_leading_parens(Words& w) {
  std::size_t k = 0;
  while (k < w.size() && w[k] == "(") ++k;
  if (k > 0 && k < w.size()) w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(k));
}

// The statement an EXPLAIN names: its offset (npos when none) and whether
// the EXPLAIN runs it (ANALYZE). PostgreSQL: "EXPLAIN ANALYZE [VERBOSE]" or an option
// list "(ANALYZE [value], ...)" whose ANALYZE is not false/off/0, any option
// name quoted or not, ANALYSE too; MySQL: "EXPLAIN [FORMAT=...] ANALYZE".
struct Explained {
  std::size_t start = std::string::npos;
  bool analyze = false;
};

Explained explained_statement(const Tokens& t) {
  if (t.empty() || !(t[0].text == "explain" || t[0].text == "describe" || t[0].text == "desc")) return {};
  auto is_analyze = [](const std::string& x) { return x == "analyze" || x == "analyse"; };
  bool analyze = false;
  std::size_t i = 1;
  if (i < t.size() && t[i].text == "(" && !t[i].quoted) {
    int depth = 1;
    ++i;
    bool at_name = true;
    bool in_analyze = false;
    for (; i < t.size() && depth > 0; ++i) {
      const std::string& x = t[i].text;
      if (!t[i].quoted && x == "(") ++depth;
      if (!t[i].quoted && x == ")") {
        if (--depth == 0) break;
        continue;
      }
      if (depth == 1 && !t[i].quoted && x == ",") {
        at_name = true;
        in_analyze = false;
        continue;
      }
      if (at_name) {
        at_name = false;
        in_analyze = is_analyze(x);
        if (in_analyze) analyze = true;
      } else if (in_analyze && (x == "false" || x == "off" || x == "0")) {
        analyze = false;
      }
    }
    if (i < t.size()) ++i;  // the closing parenthesis
  }
  constexpr std::string_view kExplainWords[] = {"analyze",     "analyse",  "verbose",    "format", "json", "tree",
                                                "traditional", "extended", "partitions", "=",      "costs"};
  for (; i < t.size() && !t[i].quoted && one_of(t[i].text, kExplainWords); ++i)
    if (is_analyze(t[i].text)) analyze = true;
  if (i >= t.size()) return {};
  return {t[i].start, analyze};
}

std::size_t analyzed_statement(const Tokens& t) {
  const Explained e = explained_statement(t);
  return e.analyze ? e.start : std::string::npos;
}

// True when a token of the list is called ("name(" or a quoted name's call),
// or stands unquoted anywhere.
template <std::size_t N>
bool calls_any(const Tokens& t, const std::string_view (&list)[N]) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!one_of(t[i].text, list)) continue;
    if (!t[i].quoted || (i + 1 < t.size() && t[i + 1].text == "(" && !t[i + 1].quoted)) return true;
  }
  return false;
}

#ifdef TAVIX_DEV_HOOKS
std::mutex& override_mutex() {
  static std::mutex m;
  return m;
}
std::function<bool(std::string_view)>& read_safe_override() {
  static std::function<bool(std::string_view)> fn;
  return fn;
}
#endif

// The test builds' hook: statements it names count as read-safe.
void apply_override(std::string_view statement, Classification& c) {
#ifdef TAVIX_DEV_HOOKS
  std::lock_guard lock(override_mutex());
  if (read_safe_override() && read_safe_override()(statement)) c.read_safe = true;
#else
  (void)statement;
  (void)c;
#endif
}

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
// The session's read-only switches (MariaDB spells both).
constexpr std::string_view kMyReadOnlyVariables[] = {"transaction_read_only", "tx_read_only"};

bool writes_file(const Words& w) {
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == "into" && (w[i + 1] == "outfile" || w[i + 1] == "dumpfile")) return true;
  return false;
}

// A SET, START or BEGIN that makes the session or its next transaction
// read-write, or MariaDB's SET STATEMENT ... FOR, which runs another
// statement under settings of its own. `raw` reads every word whatever the
// quotes, so a string the server reads otherwise hides no switch.
bool my_lifts(const Words& names, const Words& raw) {
  if (names.empty()) return false;
  const std::string& first = names[0];
  if (first != "set" && first != "start" && first != "begin") return false;
  if (first == "set" && names.size() > 1 && names[1] == "statement") return true;
  if (first == "set" && (has_any(names, kMyReadOnlyVariables) || has_any(raw, kMyReadOnlyVariables))) return true;
  return has_pair(names, "read", "write") || has_pair(raw, "read", "write");
}

Classification classify_mysql(std::string_view statement, const LexConfig& cfg) {
  const std::string code = detail::mysql_code(statement, cfg);
  Words w = detail::words_of_mysql_code(code, cfg);
  Classification c;
  drop_leading_parens(w);
  if (w.empty()) return c;
  const Tokens tokens = detail::name_tokens(code, cfg);
  Words names = texts_of(tokens);
  drop_leading_parens(names);
  // Only a backslash reads otherwise under another string setting
  // (NO_BACKSLASH_ESCAPES, ANSI_QUOTES): then every word counts.
  const Words raw = statement.find('\\') != std::string_view::npos ? detail::raw_words(statement) : Words();
  const std::string& f = w[0];
  if (f == "with") {
    c.kind = has_any(w, kDml3) ? Kind::Write : Kind::Read;
  } else if (one_of(f, kMyRead)) {
    c.kind = writes_file(w) || writes_file(raw) ? Kind::Write : Kind::Read;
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
      c.read_safe = true;
      break;
    case Kind::Session:
      if (f == "use" || f == "begin" || f == "start" || f == "commit" || f == "rollback")
        c.read_safe = true;
      else if (f == "set")
        c.read_safe = !has_any(names, kMySetUnsafe);
      if (my_lifts(names, raw)) c.read_safe = false;
      break;
    default:
      break;
  }
  c.warning = warning_for(w, false);
  c.verb = chars::unicode_upper(f);
  // EXPLAIN ANALYZE runs its statement: it is what that statement is.
  if (const std::size_t at = analyzed_statement(tokens); at != std::string::npos) {
    Classification inner = classify_mysql(std::string_view(code).substr(at), cfg);
    c.kind = inner.kind;
    c.read_safe = inner.read_safe;
    c.warning = inner.warning;
  }
  return c;
}

}  // namespace

// MySQL rules, on the code the server runs: versioned comments count by
// their content, wherever they stand (words_mysql).
Classification classify(std::string_view statement) { return classify_for(statement, Driver::Mysql, ValueQuoting{}); }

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
// The read-only switches and SET SESSION CHARACTERISTICS AS TRANSACTION.
constexpr std::string_view kSetUnsafe[] = {"password", "default_transaction_read_only", "transaction_read_only",
                                           "characteristics"};
// PostgreSQL functions that change session settings or sequences from a SELECT.
constexpr std::string_view kPgWritingFunctions[] = {"set_config", "nextval", "setval"};
// Functions that write inside a read-only transaction (large objects, server
// files, server administration, other connections), or run SQL given as a
// string: a query calling one writes.
constexpr std::string_view kPgWritingCalls[] = {"lo_unlink",
                                                "lo_put",
                                                "lo_from_bytea",
                                                "lo_import",
                                                "lo_export",
                                                "lo_create",
                                                "lo_creat",
                                                "lo_truncate",
                                                "lo_truncate64",
                                                "lowrite",
                                                "pg_terminate_backend",
                                                "pg_cancel_backend",
                                                "pg_reload_conf",
                                                "pg_rotate_logfile",
                                                "pg_promote",
                                                "pg_switch_wal",
                                                "pg_create_restore_point",
                                                "pg_create_physical_replication_slot",
                                                "pg_create_logical_replication_slot",
                                                "pg_drop_replication_slot",
                                                "pg_copy_physical_replication_slot",
                                                "pg_copy_logical_replication_slot",
                                                "pg_logical_slot_get_changes",
                                                "pg_logical_slot_get_binary_changes",
                                                "pg_logical_emit_message",
                                                "pg_file_write",
                                                "pg_file_rename",
                                                "pg_file_unlink",
                                                "query_to_xml",
                                                "query_to_xmlschema",
                                                "query_to_xml_and_xmlschema",
                                                "cursor_to_xml",
                                                "cursor_to_xmlschema",
                                                "table_to_xml",
                                                "table_to_xmlschema",
                                                "table_to_xml_and_xmlschema",
                                                "ts_stat"};
// Families of such functions, by the start of their names.
constexpr std::string_view kPgWritingPrefixes[] = {"dblink", "pg_replication_", "pg_stat_reset"};

bool pg_writing_call(const Tokens& t) {
  if (calls_any(t, kPgWritingCalls)) return true;
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::string_view p : kPgWritingPrefixes)
      if (t[i].text.starts_with(p) && (!t[i].quoted || (i + 1 < t.size() && t[i + 1].text == "("))) return true;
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
  return classify_for(statement, dialect, ValueQuoting{});
}

Classification classify_for(std::string_view statement, Driver dialect, const ValueQuoting& quoting) {
  const LexConfig cfg = lex_config_for(dialect, quoting);
  Classification c;
  if (dialect == Driver::Mysql) {
    c = classify_mysql(statement, cfg);
    apply_override(statement, c);
    return c;
  }
  const bool mssql = dialect == Driver::Mssql;
  const std::string code = strip_comments_cfg(statement, cfg);
  Words w = detail::words_of_stripped(code, cfg);
  drop_leading_parens(w);
  if (w.empty()) return c;
  const Tokens tokens = mssql ? Tokens() : detail::name_tokens(code, cfg);
  const Words names = texts_of(tokens);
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
  const bool writing_call = !mssql && pg_writing_call(tokens);
  if (writing_call && c.kind == Kind::Read) c.kind = Kind::Write;
  const bool session_call = !mssql && (writing_call || calls_any(tokens, kPgWritingFunctions));

  switch (c.kind) {
    case Kind::Read:
      c.read_safe = true;
      if (!mssql && (pg_row_lock(w) || session_call)) c.read_safe = false;
      break;
    case Kind::Session:
      if (f == "set")
        c.read_safe = !has_any(mssql ? w : names, kSetUnsafe);
      else
        c.read_safe = one_of(f, kSafeSession);
      if (!mssql) {
        // Statements that undo a read-only session or transaction.
        if (f == "reset" || (f == "discard" && second == "all")) c.read_safe = false;
        if ((f == "set" || f == "begin" || f == "start") && has_pair(w, "read", "write")) c.read_safe = false;
        if (session_call) c.read_safe = false;
      }
      break;
    default:
      break;
  }
  c.warning = warning_for(w, true);
  c.verb = (mssql_block && became_write) ? std::string("BEGIN\u2026END") : chars::unicode_upper(f);
  // EXPLAIN ANALYZE runs its statement: it is what that statement is.
  if (!mssql) {
    if (const std::size_t at = analyzed_statement(tokens); at != std::string::npos) {
      Classification inner = classify_for(std::string_view(code).substr(at), dialect, quoting);
      c.kind = inner.kind;
      c.read_safe = inner.read_safe;
      c.warning = inner.warning;
    }
  }
  apply_override(statement, c);
  return c;
}

Classification classify_explained(std::string_view statement, Driver dialect, const ValueQuoting& quoting) {
  if (dialect == Driver::Mssql) return classify_for(statement, dialect, quoting);
  const LexConfig cfg = lex_config_for(dialect, quoting);
  const std::string code =
      dialect == Driver::Mysql ? detail::mysql_code(statement, cfg) : strip_comments_cfg(statement, cfg);
  const Explained e = explained_statement(detail::name_tokens(code, cfg));
  if (e.start == std::string::npos) return classify_for(statement, dialect, quoting);
  return classify_for(std::string_view(code).substr(e.start), dialect, quoting);
}

#ifdef TAVIX_DEV_HOOKS
void testing::set_read_safe_override(std::function<bool(std::string_view)> fn) {
  std::lock_guard lock(override_mutex());
  read_safe_override() = std::move(fn);
}
#endif

}  // namespace tavix_core::sql
