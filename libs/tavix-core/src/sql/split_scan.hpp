#pragma once
// The two statement scanners behind split, split_for and statement_at_for
// (internal). A scanner is a plain value: a copy taken at a line start can be
// resumed later on any script that equals the old one up to `read_until()`.
//
// A sink receives what a scan finds:
//   statement(a, b, psql)
//                    a statement's trimmed range that holds code (psql: it
//                    holds psql commands its text leaves out);
//   done(start)      after the next statement's start moved; true ends the scan;
//   line(scanner)    at each line start that follows a line feed, before the
//                    line is looked at;
//   go(count)        after a GO line ended a batch (count 0 when none given);
//   client(a, b, effect, data_lines)
//                    a client command script[a, b) that is skipped (a whole
//                    line, or on PostgreSQL a psql command anywhere on one).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lex_scan.hpp"
#include "line_rules.hpp"
#include "probe.hpp"
#include "scan_bytes.hpp"
#include "split_words.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::sql::detail {

/// The piece holds something besides white space and comments.
bool has_content(std::string_view piece, const LexConfig& cfg);

/// A GO line of SQL Server at `c`: "GO", an optional repeat count, nothing
/// else but a trailing comment. Sets `line_end` to its line feed (or the end)
/// and `count` to the repeat count (0 when none; large counts saturate).
bool go_line(std::string_view script, std::size_t c, std::size_t& line_end, std::uint64_t& count);

/// Where scanning starts: past a UTF-8 byte order mark.
inline std::size_t script_begin(std::string_view script) { return script.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

/// End of the client command line at `c` (its line feed or the end), or
/// npos when the line is SQL.
std::size_t client_line_end(std::string_view script, std::size_t c, Driver dialect);

/// A new line's first word may start a statement: WITH only when it opens a
/// common table expression.
inline bool starts_statement(std::string_view word, std::string_view line, const LexConfig& cfg) {
  return word != "with" || opens_cte(line, cfg);
}

/// The PostgreSQL statement so far is COPY ... FROM STDIN (or its synonym
/// FROM STDOUT), whose data lines follow it up to a line "\.".
bool copy_from_stdin(std::string_view so_far);

/// End of the COPY data that starts on the line after `semi`: the end of
/// its "\." line, or npos when no such line follows.
std::size_t copy_data_end(std::string_view script, std::size_t semi);

/// A psql backslash command at `c` (script[c] is a backslash outside any
/// literal or comment), as psql reads it: its name, then arguments up to the
/// line's end or the next unquoted backslash.
struct PsqlCommand {
  enum class Kind : std::uint8_t {
    Other,      // skipped; the query buffer stays
    Send,       // \g, \gx, \gset, \gdesc, \gexec, \crosstabview, \watch: sends the buffer
    Reset,      // \r: drops the buffer
    Quit,       // \q: ends the script
    Separator,  // a double backslash: the rest of the line is SQL again
    Semicolon,  // backslash-semicolon: a ";" in the query that does not end it
  } kind = Kind::Other;
  /// End of the command's own text (trailing blanks and CR excluded).
  std::size_t text_end = 0;
  /// Where SQL goes on: the line feed, the next command's backslash, the
  /// byte after a separator, or after \copy's "\." line.
  std::size_t end = 0;
  /// \copy ... from stdin: the data lines after it.
  std::size_t data_lines = 0;
};

PsqlCommand psql_command_at(std::string_view script, std::size_t c);

/// What psql sends for the statement in script[a, b): psql commands in it
/// left out, backslash-semicolon as ";"; COPY data after the statement's own ";" kept.
std::string psql_sent_text(std::string_view script, std::size_t a, std::size_t b, const LexConfig& cfg = kPostgresLex);

/// The text of a statement found in script[a, b) by the dialect's rules.
inline std::string statement_text(std::string_view script, std::size_t a, std::size_t b, bool psql,
                                  const LexConfig& cfg = kPostgresLex) {
  return psql ? psql_sent_text(script, a, b, cfg) : std::string(script.substr(a, b - a));
}

/// The statement in script[start, end) begins, after blanks and comments,
/// with the word COPY. Reads only its first word.
inline bool starts_with_copy(std::string_view script, std::size_t start, std::size_t end, const LexConfig& cfg) {
  const std::size_t i = skip_blanks_and_comments(script.substr(0, end), start, cfg);
  return end - i > 4 && istarts_at(script, i, "copy") && !is_word_byte(static_cast<unsigned char>(script[i + 4]));
}

/// How a text splits: its statement count, its client lines, and the
/// parenthesis and block depth it leaves open (SQL Server and PostgreSQL),
/// which decide whether the statement after it splits off.
struct SplitShape {
  std::size_t statements = 0;
  std::pair<long long, long long> open{0, 0};
  /// DELIMITER, GO and client command lines the splitter takes as such.
  std::size_t client_lines = 0;
  bool operator==(const SplitShape&) const = default;
};

SplitShape split_shape(std::string_view text, Driver dialect);

/// The leading run of ASCII letters at text[pos..], lower-cased into `buf`;
/// runs longer than the buffer give an empty word (no listed word is that long).
inline std::string_view word_at(std::string_view text, std::size_t pos, char (&buf)[24]) {
  std::size_t k = 0;
  while (pos + k < text.size() && chars::is_alpha(static_cast<unsigned char>(text[pos + k]))) {
    if (k == sizeof buf) return {};
    buf[k] = chars::lower(text[pos + k]);
    ++k;
  }
  return {buf, k};
}

inline std::size_t indent_at(std::string_view text, std::size_t j) {
  std::size_t g = 0;
  while (j + g < text.size() && (text[j + g] == ' ' || text[j + g] == '\t')) ++g;
  return g;
}

/// The line above line start j (j >= 2) is empty: from j-2 back over spaces,
/// tabs and carriage returns a line feed is found.
inline bool empty_line_above(std::string_view text, std::size_t j) {
  if (j < 2) return false;
  std::size_t k = j - 2;
  for (;;) {
    const char c = text[k];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
    if (k == 0) return false;
    --k;
  }
}

/// `psql`: the range holds psql commands that its text leaves out.
template <class Sink>
void emit_to(Sink& sink, std::string_view script, const LexConfig& cfg, std::size_t a, std::size_t b,
             bool psql = false) {
  trim_blanks(script, a, b);
  if (a >= b || !has_content(script.substr(a, b - a), cfg)) return;
  sink.statement(a, b, psql);
}

/// MySQL rules: the delimiter, DELIMITER lines, the parenthesis depth;
/// `cfg` is kMysqlLex under a session's string setting. A scan may begin
/// at `from`, the end of a statement, with the delimiter then in force.
class MysqlScan {
 public:
  explicit MysqlScan(std::string_view script, const LexConfig& cfg = kMysqlLex,
                     std::size_t from = std::string_view::npos, std::string_view delimiter = ";")
      : script_(script),
        cfg_(cfg),
        probe_(script, cfg),
        delim_(delimiter),
        start_(from == std::string_view::npos ? script_begin(script) : from),
        j_(start_) {}

  /// Points the scanner at a script that equals the old one up to `read_until()`.
  void rebind(std::string_view script) {
    script_ = script;
    probe_.rebind(script);
  }

  /// Where the scan stands.
  std::size_t pos() const { return j_; }
  /// Every decision so far read bytes before this offset only.
  std::size_t read_until() const { return j_; }

  template <class Sink>
  void run(Sink& sink);

 private:
  std::string_view script_;
  LexConfig cfg_;
  StatementProbe probe_;
  std::string delim_;
  long long depth_ = 0;
  std::size_t start_ = 0;
  std::size_t j_ = 0;
  std::size_t client_lines_ = 0;

 public:
  /// DELIMITER and client command lines the runs went past.
  std::size_t client_lines() const { return client_lines_; }
  /// The delimiter in force where the scan stands.
  const std::string& delimiter() const { return delim_; }
};

template <class Sink>
void MysqlScan::run(Sink& sink) {
  const std::string_view script = script_;
  const std::size_t n = script.size();
  long long depth = depth_;
  std::size_t start = start_;
  std::size_t j = j_;
  bool line_start = true;  // scans begin, and copies are taken, at line starts
  char buf[24];
  const LexConfig cfg = cfg_;
  auto emit = [&](std::size_t a, std::size_t b) { emit_to(sink, script, cfg, a, b); };
  while (j < n) {
    if (line_start) {
      if (j > 0 && script[j - 1] == '\n') {
        depth_ = depth;
        start_ = start;
        j_ = j;
        sink.line(*this);
      }
      const std::size_t g = indent_at(script, j);
      const std::size_t c = j + g;
      if (n - c >= 10 && istarts_at(script, c, "delimiter") && script[c + 9] == ' ') {
        ++client_lines_;
        emit(start, j);
        std::size_t e = script.find('\n', c + 10);
        if (e == std::string_view::npos) e = n;
        // As the client reads it: the first word after DELIMITER ("// -- note" gives "//").
        std::string_view value = chars::trim_white_space(script.substr(c + 10, e - (c + 10)));
        value = value.substr(0, value.find_first_of(" \t"));
        if (!value.empty()) delim_.assign(value);
        start = e;
        if (sink.done(start)) return;
        j = e;
        continue;
      }
      if (c < n && (script[c] == '\\' || script[c] == 's' || script[c] == 'S')) {
        const std::size_t e = client_line_end(script, c, Driver::Mysql);
        // mysql reads "source" only where no statement is open.
        if (e != std::string_view::npos && (script[c] == '\\' || !has_content(script.substr(start, j - start), cfg))) {
          ++client_lines_;
          emit(start, j);
          sink.client(c, e);
          depth = 0;
          start = e;
          if (sink.done(start)) return;
          j = e;
          continue;
        }
      }
      if (depth == 0 && start < j && delim_ == ";") {
        probe_.begin_at(start);
        const std::string_view word = word_at(script, c, buf);
        if (empty_line_above(script, j) && one_of(word, kStarters) && starts_statement(word, script.substr(c), cfg)) {
          probe_.advance(j);
          if (probe_.has_content() && !probe_.routine_header()) {
            emit(start, j);
            start = j;
            if (sink.done(start)) return;
          }
        } else if (g == 0 && one_of(word, kLineStarters)) {
          probe_.advance(j);
          if (probe_.adjacent_break(script.substr(c), g)) {
            emit(start, j);
            start = j;
            if (sink.done(start)) return;
          }
        }
      }
    }
    const char ch = script[j];
    if (ch == delim_[0] && script.compare(j, delim_.size(), delim_) == 0) {
      emit(start, j);
      depth = 0;
      line_start = false;
      start = j + delim_.size();
      if (sink.done(start)) return;
      j = start;
      continue;
    }
    line_start = false;
    switch (ch) {
      case '\'':
      case '"':
        j = quoted_end(script, j, ch, cfg.backslash_escapes);
        continue;
      case '`':
        j = quoted_end(script, j, '`', false);
        continue;
      case '(':
        ++depth;
        break;
      case ')':
        --depth;
        break;
      case '#':
      case '-':
        if (ch == '#' || (j + 1 < n && script[j + 1] == '-' && (j + 2 >= n || chars::is_blank(script[j + 2])))) {
          const std::size_t e = script.find('\n', j);
          j = e == std::string_view::npos ? n : e;
          continue;
        }
        break;
      case '/':
        if (j + 1 < n && script[j + 1] == '*') {
          const std::size_t e = script.find("*/", j + 2);
          j = e == std::string_view::npos ? n : e + 2;
          continue;
        }
        break;
      case '\n':
        line_start = true;
        break;
      default:
        break;
    }
    ++j;
  }
  emit(start, n);
}

/// SQL Server and PostgreSQL rules: semicolons outside parentheses and
/// blocks, GO lines (SQL Server), module bodies; strings read under the
/// session's string setting. A scan may begin at `from`, the end of a statement.
class DialectScan {
 public:
  DialectScan(std::string_view script, Driver dialect, const ValueQuoting& quoting = {},
              std::size_t from = std::string_view::npos)
      : script_(script),
        cfg_(lex_config_for(dialect, quoting)),
        mssql_(dialect == Driver::Mssql),
        probe_(script, cfg_),
        start_(from == std::string_view::npos ? script_begin(script) : from),
        j_(start_) {}

  const LexConfig& cfg() const { return cfg_; }

  void rebind(std::string_view script) {
    script_ = script;
    probe_.rebind(script);
  }

  std::size_t pos() const { return j_; }
  /// The word after BEGIN may lie past the line it is on.
  std::size_t read_until() const { return reach_ > j_ ? reach_ : j_; }

  template <class Sink>
  void run(Sink& sink);

 private:
  std::string_view script_;
  LexConfig cfg_;
  bool mssql_;
  StatementProbe probe_;
  long long pdepth_ = 0;
  long long bdepth_ = 0;
  std::size_t start_ = 0;
  std::size_t j_ = 0;
  std::size_t reach_ = 0;
  std::pair<long long, long long> end_depths_{0, 0};
  std::size_t client_lines_ = 0;
  bool psql_in_ = false;

 public:
  /// Parenthesis and block depth where the last run ended.
  std::pair<long long, long long> end_depths() const { return end_depths_; }
  /// GO and client command lines the runs went past.
  std::size_t client_lines() const { return client_lines_; }
};

template <class Sink>
void DialectScan::run(Sink& sink) {
  const std::string_view script = script_;
  const LexConfig cfg = cfg_;
  const bool mssql = mssql_;
  const std::size_t n = script.size();
  const std::size_t begin = script_begin(script);  // no name goes on from a byte order mark
  long long pdepth = pdepth_, bdepth = bdepth_;
  std::size_t start = start_;
  std::size_t j = j_;
  bool psql_in = psql_in_;  // the statement so far holds psql commands
  bool line_start = true;
  char buf[24];
  auto emit = [&](std::size_t a, std::size_t b) {
    emit_to(sink, script, cfg, a, b, psql_in);
    psql_in = false;
  };
  // T-SQL: a ";" that ends the body of an IF, directly before its ELSE.
  auto else_follows = [&](std::size_t semi) {
    const std::size_t k = skip_blanks_and_comments(script, semi + 1, cfg);
    if (k + 5 > reach_) reach_ = k + 5 < n ? k + 5 : n;
    return n - k >= 4 && istarts_at(script, k, "else") &&
           (n - k == 4 || !word_cont(static_cast<unsigned char>(script[k + 4]), true));
  };
  auto module_at = [&](std::size_t end) {
    probe_.begin_at(start);
    return probe_.mssql_module_to(end);
  };
  // psql's backslash command at c, as psql takes it; false ends the scan.
  auto psql_command = [&](std::size_t c) {
    using Kind = PsqlCommand::Kind;
    using Effect = ClientCommand::Effect;
    const PsqlCommand cmd = psql_command_at(script, c);
    j = cmd.end;
    line_start = false;
    if (cmd.kind == Kind::Semicolon || cmd.kind == Kind::Separator) {
      psql_in = true;
      return true;
    }
    ++client_lines_;
    // A command inside a query leaves it open; before any query it is no part of one.
    const bool buffered = has_content(script.substr(start, c - start), cfg);
    Effect effect = Effect::None;
    if (cmd.kind == Kind::Send) {
      emit(start, c);
      start = cmd.end;
      pdepth = bdepth = 0;
    } else if (cmd.kind == Kind::Reset) {
      if (buffered) effect = Effect::DroppedText;
      start = cmd.end;
      pdepth = bdepth = 0;
      psql_in = false;
    } else if (cmd.kind == Kind::Quit) {
      if (has_content(script.substr(cmd.end), cfg)) effect = Effect::EndedRun;
      start = j = n;
    } else if (!buffered) {
      start = cmd.end;
      pdepth = bdepth = 0;
      psql_in = false;
    } else {
      psql_in = true;
      // The line rules read the statement as psql sends it.
      probe_.begin_at(start);
      probe_.advance(c);
      probe_.skip_to(cmd.end);
    }
    sink.client(c, cmd.text_end, effect, cmd.data_lines);
    return !sink.done(start);
  };
  while (j < n) {
    if (line_start) {
      if (j > 0 && script[j - 1] == '\n') {
        pdepth_ = pdepth;
        bdepth_ = bdepth;
        start_ = start;
        j_ = j;
        psql_in_ = psql_in;
        sink.line(*this);
      }
      const std::size_t g = indent_at(script, j);
      const std::size_t c = j + g;
      std::size_t line_end = 0;
      std::uint64_t count = 0;
      if (mssql && go_line(script, c, line_end, count)) {
        ++client_lines_;
        emit(start, j);
        sink.go(count);
        start = line_end;
        pdepth = bdepth = 0;
        if (sink.done(start)) return;
        line_start = false;
        j = line_end;
        continue;
      }
      if (!mssql && c < n && script[c] == '\\') {
        if (!psql_command(c)) return;
        continue;
      }
      if (mssql && c < n && script[c] == ':') {
        const std::size_t e = client_line_end(script, c, Driver::Mssql);
        if (e != std::string_view::npos) {
          ++client_lines_;
          emit(start, j);
          sink.client(c, e);
          pdepth = bdepth = 0;
          start = e;
          if (sink.done(start)) return;
          line_start = false;
          j = e;
          continue;
        }
      }
      if (pdepth == 0 && bdepth == 0 && start < j) {
        const std::string_view word = word_at(script, c, buf);
        const bool starter =
            one_of(word, kStarters) || (mssql ? one_of(word, kMssqlStarters) : one_of(word, kPostgresStarters));
        if (starter && empty_line_above(script, j) && starts_statement(word, script.substr(c), cfg)) {
          probe_.begin_at(start);
          probe_.advance(j);
          if (probe_.has_content() && !(mssql && probe_.mssql_module_to(j)) && !(mssql && probe_.awaits_body())) {
            emit(start, j);
            start = j;
            if (sink.done(start)) return;
          }
        } else if (g == 0 && one_of(word, kLineStarters)) {
          if (!(mssql && module_at(j))) {
            probe_.begin_at(start);
            probe_.advance(j);
            if (probe_.adjacent_break(script.substr(c), g) && !(mssql && probe_.awaits_body())) {
              emit(start, j);
              start = j;
              if (sink.done(start)) return;
            }
          }
        }
      }
      if (g > 0) {
        line_start = false;
        j = c;
        continue;
      }
    }
    const auto ch = static_cast<unsigned char>(script[j]);
    if (may_start_literal(ch, cfg)) {
      const Scan s = scan_at(script, j, cfg);
      if (s.kind != ScanKind::Nothing) {
        j = s.end;
        line_start = script[j - 1] == '\n';
        continue;
      }
    }
    line_start = false;
    switch (ch) {
      case '\n':
        line_start = true;
        break;
      case '(':
        ++pdepth;
        break;
      case ')':
        --pdepth;
        break;
      case ';':
        if (pdepth <= 0 && bdepth <= 0 && !(mssql && module_at(j)) && !(mssql && else_follows(j))) {
          if (!mssql && starts_with_copy(script, start, j, cfg) && copy_from_stdin(script.substr(start, j - start))) {
            // The data lines up to "\." belong to the COPY; nothing in them is SQL.
            const std::size_t e = copy_data_end(script, j);
            if (e != std::string_view::npos) {
              emit(start, e);
              pdepth = bdepth = 0;
              start = e;
              if (sink.done(start)) return;
              j = e;
              line_start = false;
              continue;
            }
            // Without "\." the lines after it are read as SQL, as psql reads
            // them once the server refuses the COPY.
            sink.client(skip_blanks_and_comments(script.substr(0, j), start, cfg), j,
                        ClientCommand::Effect::CopyWithoutEnd, 0);
          }
          emit(start, j);
          pdepth = bdepth = 0;
          start = j + 1;
          if (sink.done(start)) return;
        }
        break;
      case '\\':
        if (!mssql) {
          if (!psql_command(j)) return;
          continue;
        }
        break;
      default:
        if ((chars::is_alpha(ch) || ch == '_') && (j == begin || word_start_ok(script, j))) {
          std::size_t e = j;
          while (e < n && word_cont(static_cast<unsigned char>(script[e]), mssql)) ++e;
          const std::string_view w = script.substr(j, e - j);
          if (chars::iequals(w, "end")) {
            if (bdepth > 0) --bdepth;
          } else if (chars::iequals(w, "case")) {
            ++bdepth;
          } else if (chars::iequals(w, "begin")) {
            std::size_t k = e;
            while (k < n && (script[k] == ' ' || (script[k] >= 9 && script[k] <= 13))) ++k;
            std::size_t m = k;
            while (m < n && word_cont(static_cast<unsigned char>(script[m]), mssql)) ++m;
            if (m + 1 > reach_) reach_ = m < n ? m + 1 : n;
            const std::string_view next = script.substr(k, m - k);
            if (mssql) {
              if (!(chars::iequals(next, "tran") || chars::iequals(next, "transaction") ||
                    chars::iequals(next, "distributed") || chars::iequals(next, "dialog") ||
                    chars::iequals(next, "conversation")))
                ++bdepth;
            } else if (chars::iequals(next, "atomic")) {
              ++bdepth;
            }
          }
          j = e;
          continue;
        }
        // The rest of a name or number (a long 0x... literal) holds no word.
        if (ident_byte(ch)) {
          while (j < n && word_cont(static_cast<unsigned char>(script[j]), mssql)) ++j;
          continue;
        }
        break;
    }
    ++j;
  }
  end_depths_ = {pdepth, bdepth};
  emit(start, n);
}

}  // namespace tavix_core::sql::detail
