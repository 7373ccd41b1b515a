/*
 * Splits SQL scripts into statements and finds the lines meant for a command-line client instead
 * of the server. A scanner for the dialect walks the script and reports to a sink given to its run
 * method; the sinks here collect statements, count them, collect client commands or stop the scan
 * early. The helpers recognise GO lines, psql commands and COPY data, and rebuild the text psql
 * would send. Further functions take a COPY statement apart, word the messages about skipped
 * commands and answer the splitter's questions about a whole text at once.
 */
#include "tavix/sql/split.hpp"

#include <algorithm>

#include "tavix/sql/classify.hpp"

#include "mysql_strip.hpp"
#include "scan_bytes.hpp"
#include "split_scan.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::sql {

namespace detail {

// True when something other than white space and comments is found. MySQL comments are recognised
// by hand here, the other dialects' through scan_at.
bool has_content(std::string_view t, const LexConfig& cfg) {
  const bool mysql = cfg.hash_comments;  // under any string setting
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b >= 0x80) {
      std::size_t len = 0;
      if (!chars::is_white_space(chars::decode_utf8(t, i, len))) return true;
      i += len;
      continue;
    }
    if (b == ' ' || (b >= 9 && b <= 13)) {
      ++i;
      continue;
    }
    if (mysql) {
      // MySQL needs a blank or the end of the text after "--", so "--1" is content, being a double
      // minus.
      if (b == '#' || (b == '-' && i + 1 < n && t[i + 1] == '-' && (i + 2 >= n || chars::is_blank(t[i + 2])))) {
        const std::size_t e = t.find('\n', i);
        // A comment that runs to the end of the text leaves nothing after it that could count.
        if (e == std::string_view::npos) return false;
        i = e;
        continue;
      }
      if (b == '/' && i + 1 < n && t[i + 1] == '*' && versioned_mark(t, i) == 0) {
        const std::size_t e = t.find("*/", i + 2);
        if (e == std::string_view::npos) return false;
        i = e + 2;
        continue;
      }
      return true;
    }
    if (may_start_literal(b, cfg)) {
      const Scan s = scan_at(t, i, cfg);
      if (s.kind == ScanKind::Comment) {
        i = s.end;
        continue;
      }
    }
    return true;
  }
  return false;
}

// Recognises "GO" or "GO 5" at `c`. The outputs are set only on success, and a line without a
// number gives the count 0, which Collect::go turns into 1.
bool go_line(std::string_view script, std::size_t c, std::size_t& line_end, std::uint64_t& count_out) {
  if (!istarts_at(script, c, "go")) return false;
  std::size_t e = script.find('\n', c);
  if (e == std::string_view::npos) e = script.size();
  std::string_view line = script.substr(c, e - c);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t dash = line.find("--");
  if (dash != std::string_view::npos) line = line.substr(0, dash);
  // sqlcmd takes a block comment that closes on the line as a comment too.
  const std::size_t block = line.find("/*");
  // A block comment left open on the line stays in the text, and its pieces then make the line
  // fail the tests below.
  if (block != std::string_view::npos && line.find("*/", block + 2) != std::string_view::npos)
    line = line.substr(0, block);
  line = chars::trim_white_space(line);
  // Split at white space into at most three pieces.
  std::string_view pieces[3];
  std::size_t count = 0;
  std::size_t i = 0;
  // Three pieces are enough to reject the line, so the rest of a long one is not read.
  while (i < line.size() && count < 3) {
    std::size_t len = 0;
    while (i < line.size() && chars::is_white_space(chars::decode_utf8(line, i, len))) i += len;
    if (i >= line.size()) break;
    const std::size_t s = i;
    while (i < line.size() && !chars::is_white_space(chars::decode_utf8(line, i, len))) i += len;
    pieces[count++] = line.substr(s, i - s);
  }
  // The first test only looked at two letters, so "gold" gets this far and is turned down here.
  if (count == 0 || count == 3 || !chars::iequals(pieces[0], "go")) return false;
  std::uint64_t repeat = 0;
  if (count == 2)
    for (char ch : pieces[1]) {
      if (!chars::is_digit(static_cast<unsigned char>(ch))) return false;
      // Capping after every digit keeps the product below about ten billion, so no number of
      // digits can overflow it.
      repeat = std::min<std::uint64_t>(repeat * 10 + static_cast<std::uint64_t>(ch - '0'), 1'000'000'000);
    }
  line_end = e;
  count_out = repeat;
  return true;
}

// Returns the end of the client command line at `c`, without its line break, or npos when there is
// no command. `c` must be inside the script, since its byte is read untested.
std::size_t client_line_end(std::string_view script, std::size_t c, Driver dialect) {
  const std::size_t n = script.size();
  bool command = false;
  switch (dialect) {
    case Driver::Postgres:
      command = script[c] == '\\';
      break;
    case Driver::Mssql:
      // A letter must follow the colon, as in ":setvar".
      command = script[c] == ':' && c + 1 < n && chars::is_alpha(static_cast<unsigned char>(script[c + 1]));
      break;
    case Driver::Mysql:
      // The length test comes first so that the byte after "source" exists when it is read; a bare
      // "source" at the end of the script is not a command.
      command = script[c] == '\\' ||
                (n - c > 6 && istarts_at(script, c, "source") && (script[c + 6] == ' ' || script[c + 6] == '\t'));
      break;
  }
  if (!command) return std::string_view::npos;
  const std::size_t e = script.find('\n', c);
  return e == std::string_view::npos ? n : e;
}

bool copy_from_stdin(std::string_view so_far) {
  const std::vector<std::string> w = words_for(so_far, Driver::Postgres);
  if (w.empty() || w[0] != "copy") return false;
  // The two words must be neighbours. PostgreSQL's grammar takes STDOUT after FROM as well, so
  // both count.
  for (std::size_t k = 1; k + 1 < w.size(); ++k)
    if (w[k] == "from" && (w[k + 1] == "stdin" || w[k + 1] == "stdout")) return true;
  return false;
}

namespace {

// The end of the "\." line that ends data starting on the line after `from`
// (npos when none), and the count of data lines before it.
std::size_t data_end(std::string_view script, std::size_t from, std::size_t& lines) {
  lines = 0;
  std::size_t line = script.find('\n', from);
  while (line != std::string_view::npos) {
    const std::size_t begin = line + 1;
    std::size_t end = script.find('\n', begin);
    if (end == std::string_view::npos) end = script.size();
    std::string_view text = script.substr(begin, end - begin);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text == "\\.") return end;
    // The empty piece after a final line break is not a data line; an empty line in the middle is.
    if (end < script.size() || begin < end) ++lines;
    line = end < script.size() ? end : std::string_view::npos;
  }
  return std::string_view::npos;
}

// psql commands that take the rest of their line whatever it holds.
constexpr std::string_view kWholeLine[] = {"copy", "!", "h", "help", "sf", "sf+", "sv", "sv+", "ef", "ev"};
constexpr std::string_view kSend[] = {"g", "gx", "gset", "gdesc", "gexec", "crosstabview", "watch"};

// The line feed is missing on purpose from this set, because it ends a psql command.
bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::size_t copy_data_end(std::string_view script, std::size_t semi) {
  std::size_t lines = 0;
  // `semi` only has to be on the COPY line, as the data starts after the next line break.
  return data_end(script, semi, lines);
}

// Reads the psql command whose backslash is at `c`. `text_end` closes the text to show, while
// `end` is where scanning goes on; it can lie further on, past blanks, a separator or COPY data.
PsqlCommand psql_command_at(std::string_view script, std::size_t c) {
  using Kind = PsqlCommand::Kind;
  const std::size_t n = script.size();
  PsqlCommand cmd;
  if (c + 1 < n && (script[c + 1] == ';' || script[c + 1] == '\\')) {
    cmd.kind = script[c + 1] == ';' ? Kind::Semicolon : Kind::Separator;
    cmd.text_end = cmd.end = c + 2;
    return cmd;
  }
  // The name: up to a blank, a quote, a backslash or the line's end.
  std::size_t i = c + 1;
  // Stopping at a backslash or a quote lets commands follow each other without blanks: in "\r\g"
  // the first name is "r".
  while (i < n && !blank_byte(script[i]) && script[i] != '\n' && script[i] != '\\' && script[i] != '\'' &&
         script[i] != '"' && script[i] != '`')
    ++i;
  const std::string_view name = script.substr(c + 1, i - c - 1);
  if (one_of(name, kSend))
    cmd.kind = Kind::Send;
  else if (name == "r" || name == "reset")
    cmd.kind = Kind::Reset;
  else if (name == "q" || name == "quit")
    cmd.kind = Kind::Quit;
  std::size_t end = i;
  // For these commands quotes and backslashes are ordinary text, so only the line break ends them.
  if (one_of(name, kWholeLine)) {
    end = script.find('\n', i);
    if (end == std::string_view::npos) end = n;
  } else {
    // Arguments end at the line's end or an unquoted backslash; quotes do
    // not go past the line.
    while (end < n && script[end] != '\n' && script[end] != '\\') {
      const char q = script[end];
      if (q == '\'' || q == '"' || q == '`') {
        ++end;
        while (end < n && script[end] != '\n' && script[end] != q) {
          // In single quotes a backslash takes the next byte with it, so the quote in 'a\'b' does
          // not close the string. A line break is never taken, which keeps an open quote on its
          // line.
          if (q == '\'' && script[end] == '\\' && end + 1 < n && script[end + 1] != '\n') ++end;
          ++end;
        }
        if (end < n && script[end] == q) ++end;
        continue;
      }
      ++end;
    }
  }
  std::size_t text_end = end;
  while (text_end > c + 1 && blank_byte(script[text_end - 1])) --text_end;
  cmd.text_end = text_end;
  cmd.end = end;
  // A double backslash right after the arguments only ends them, so it is passed over with the
  // command and not read as a second one.
  if (end + 1 < n && script[end] == '\\' && script[end + 1] == '\\') cmd.end = end + 2;
  if (name == "copy") {
    // \copy ... from stdin reads its data from the script, up to "\." or the end.
    std::vector<std::string> w = words_for(script.substr(i, end - i), Driver::Postgres);
    for (std::size_t k = 0; k + 1 < w.size(); ++k)
      if (w[k] == "from" && w[k + 1] == "stdin") {
        std::size_t lines = 0;
        const std::size_t e = data_end(script, end, lines);
        // Without a "\." line the whole rest of the script is data, so nothing after the command
        // is read as SQL.
        cmd.end = e == std::string_view::npos ? n : e;
        cmd.data_lines = lines;
        break;
      }
  }
  return cmd;
}

// Rebuilds the text of [a, b) as psql would send it, with client commands taken out and blanks
// trimmed from both ends.
std::string psql_sent_text(std::string_view script, std::size_t a, std::size_t b, const LexConfig& cfg) {
  using Kind = PsqlCommand::Kind;
  // Cutting only at `b` keeps offsets equal to those in the script and stops literals and commands
  // from reading past the statement.
  const std::string_view piece = script.substr(0, b);
  std::string out;
  out.reserve(b - a);
  long long depth = 0;
  std::size_t i = a;
  while (i < b) {
    const auto ch = static_cast<unsigned char>(piece[i]);
    // Literals and comments are copied whole, so a backslash, semicolon or parenthesis inside them
    // is not acted on below.
    if (may_start_literal(ch, cfg)) {
      const Scan sc = scan_at(piece, i, cfg);
      if (sc.kind != ScanKind::Nothing) {
        out.append(piece.substr(i, sc.end - i));
        i = sc.end;
        continue;
      }
    }
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    // The semicolon must be outside parentheses. From here on a backslash belongs to the data, so
    // the command search has to stop.
    if (ch == ';' && depth <= 0 && copy_from_stdin(out)) {
      // COPY data: sent as it stands.
      out.append(piece.substr(i));
      return out;
    }
    if (ch != '\\') {
      out += static_cast<char>(ch);
      ++i;
      continue;
    }
    const PsqlCommand cmd = psql_command_at(piece, i);
    // "\;" puts a semicolon into the text without ending the statement.
    if (cmd.kind == Kind::Semicolon) {
      out += ';';
      i += 2;
      continue;
    }
    // A command on a line of its own goes with its line break.
    std::size_t keep = out.size();
    while (keep > 0 && (out[keep - 1] == ' ' || out[keep - 1] == '\t')) --keep;
    // Only blanks since the last line break mean the command has the line to itself. "select 1",
    // an indented "\echo x" and "from t" on three lines become two; a command after other text
    // leaves its line break in place.
    const bool own_line = keep == 0 || out[keep - 1] == '\n';
    i = std::min(cmd.end, b);
    if (own_line && i < b && piece[i] == '\n') {
      out.resize(keep);
      ++i;
    }
  }
  std::size_t x = 0, y = out.size();
  trim_blanks(out, x, y);
  return out.substr(x, y - x);
}

}  // namespace detail

namespace {

// Keeps every statement with its text.
class Collect {
 public:
  explicit Collect(std::string_view script, const LexConfig& cfg = kPostgresLex) : script_(script), cfg_(cfg) {}

  // The repeat count starts at 1, which stays for statements that no GO follows.
  void statement(std::size_t a, std::size_t b, bool psql) {
    out_.push_back(Statement{detail::statement_text(script_, a, b, psql, cfg_), a, b, 1, batch_});
  }
  static bool done(std::size_t) { return false; }
  // The statements since the last GO run `count` times.
  void go(std::uint64_t count) {
    // Zero, meaning no number was given, is raised to 1, and kMaxRepeat bounds the rest. "GO 3"
    // sets 3 on each statement added since the previous GO, and the next batch starts after them.
    const auto repeat = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, kMaxRepeat));
    for (std::size_t i = batch_first_; i < out_.size(); ++i) out_[i].repeat = repeat;
    batch_first_ = out_.size();
    ++batch_;
  }
  template <class Scan>
  static void line(const Scan&) {}
  static void client(std::size_t, std::size_t, ClientCommand::Effect = {}, std::size_t = 0) {}

  std::vector<Statement> take() { return std::move(out_); }

 private:
  std::string_view script_;
  LexConfig cfg_;
  std::vector<Statement> out_;
  std::size_t batch_first_ = 0;
  std::uint32_t batch_ = 0;
};

// Counts statements only.
class Count {
 public:
  void statement(std::size_t, std::size_t, bool) { ++n_; }
  static bool done(std::size_t) { return false; }
  template <class Scan>
  static void line(const Scan&) {}
  static void go(std::uint64_t) {}
  static void client(std::size_t, std::size_t, ClientCommand::Effect = {}, std::size_t = 0) {}
  std::size_t n() const { return n_; }

 private:
  std::size_t n_ = 0;
};

// Keeps the client command lines.
class Commands {
 public:
  explicit Commands(std::string_view script) : script_(script) {}
  static void statement(std::size_t, std::size_t, bool) {}
  static bool done(std::size_t) { return false; }
  template <class Scan>
  static void line(const Scan&) {}
  static void go(std::uint64_t) {}
  void client(std::size_t a, std::size_t b, ClientCommand::Effect effect = {}, std::size_t data_lines = 0) {
    std::string_view text = script_.substr(a, b - a);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The offset `a` is kept beside the text, so the command can be found again in the script.
    out_.push_back({std::string(text), a, effect, data_lines});
  }
  std::vector<ClientCommand> take() { return std::move(out_); }

 private:
  std::string_view script_;
  std::vector<ClientCommand> out_;
};

}  // namespace

namespace detail {

SplitShape split_shape(std::string_view text, Driver dialect) {
  Count out;
  if (dialect == Driver::Mysql) {
    MysqlScan scan(text);
    scan.run(out);
    // The MySQL result carries no nesting depths, hence the two zeros.
    return {out.n(), {0, 0}, scan.client_lines()};
  }
  DialectScan scan(text, dialect);
  scan.run(out);
  return {out.n(), scan.end_depths(), scan.client_lines()};
}

}  // namespace detail

std::vector<Statement> split(std::string_view script) { return split_for(script, Driver::Mysql); }

std::vector<Statement> split_for(std::string_view script, Driver dialect) {
  return split_for(script, dialect, ValueQuoting{});
}

std::vector<Statement> split_for(std::string_view script, Driver dialect, const ValueQuoting& quoting) {
  if (dialect == Driver::Mysql) {
    Collect out(script);
    detail::MysqlScan scan(script, lex_config_for(dialect, quoting));
    scan.run(out);
    return out.take();
  }
  detail::DialectScan scan(script, dialect, quoting);
  // The collector uses the scanner's own lexical settings, so it reads literals in a statement the
  // same way as the scan that found its ends.
  Collect out(script, scan.cfg());
  scan.run(out);
  return out.take();
}

namespace {

// Stops a scan once a statement ended at or past `at`.
struct StopAt {
  std::size_t at;
  static void statement(std::size_t, std::size_t, bool) {}
  bool done(std::size_t start) const { return start > at; }
  template <class Scan>
  static void line(const Scan&) {}
  static void go(std::uint64_t) {}
  static void client(std::size_t, std::size_t, ClientCommand::Effect = {}, std::size_t = 0) {}
};

}  // namespace

// Splits the script from `from` on when the string settings changed at that point: the text before
// it was read under `before`, the rest is read under `after`.
std::vector<Statement> split_rest_for(std::string_view script, std::size_t from, Driver dialect,
                                      const ValueQuoting& before, const ValueQuoting& after) {
  from = std::min(from, script.size());
  if (dialect == Driver::Mysql) {
    // The delimiter in force at `from`, as the scan under `before` read it.
    detail::MysqlScan head(script, lex_config_for(dialect, before));
    StopAt stop{from};
    // A DELIMITER line earlier in the script still applies at `from`, so the first part is scanned
    // again just to learn it.
    head.run(stop);
    Collect out(script);
    // The scan gets the whole script and a start offset, not a substring, so it works in the same
    // offsets as the collector.
    detail::MysqlScan scan(script, lex_config_for(dialect, after), from, head.delimiter());
    scan.run(out);
    return out.take();
  }
  detail::DialectScan scan(script, dialect, after, from);
  Collect out(script, scan.cfg());
  scan.run(out);
  return out.take();
}

std::vector<ClientCommand> client_commands_for(std::string_view script, Driver dialect) {
  return client_commands_for(script, dialect, ValueQuoting{});
}

// Runs the same scanners as split_for with the same settings, so both agree on what is a statement
// and what is a command.
std::vector<ClientCommand> client_commands_for(std::string_view script, Driver dialect, const ValueQuoting& quoting) {
  Commands out(script);
  if (dialect == Driver::Mysql) {
    detail::MysqlScan scan(script, lex_config_for(dialect, quoting));
    scan.run(out);
  } else {
    detail::DialectScan scan(script, dialect, quoting);
    scan.run(out);
  }
  return out.take();
}

std::optional<CopyIn> copy_in_parts(std::string_view text, const ValueQuoting& quoting) {
  const LexConfig cfg = lex_config_for(Driver::Postgres, quoting);
  if (!detail::starts_with_copy(text, 0, text.size(), cfg)) return std::nullopt;
  long long depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (detail::may_start_literal(ch, cfg)) {
      const Scan sc = detail::scan_at(text, i, cfg);
      if (sc.kind != ScanKind::Nothing) {
        i = sc.end;
        continue;
      }
    }
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ';' && depth <= 0) {
      // The first semicolon outside literals and parentheses decides; if the text before it is no
      // COPY FROM STDIN, later ones are not tried.
      if (!detail::copy_from_stdin(text.substr(0, i))) return std::nullopt;
      const std::size_t line_end = text.find('\n', i);
      const std::size_t last = text.rfind('\n');
      // This test must come before `last` is used: a line break after the semicolon guarantees
      // that rfind found one too.
      if (line_end == std::string_view::npos) return std::nullopt;
      std::string_view end_line = text.substr(last + 1);
      while (!end_line.empty() && end_line.back() == '\r') end_line.remove_suffix(1);
      // "\." has to be the last line with no line break after it, else the last line is empty and
      // the text is turned down.
      if (end_line != "\\.") return std::nullopt;
      CopyIn out;
      std::size_t a = 0, b = i;
      detail::trim_blanks(text, a, b);
      out.command = std::string(text.substr(a, b - a));
      out.data_start = line_end + 1;
      // The length takes in the line break of the last data row. When "\." directly follows the
      // command, both offsets are equal and the data stays empty.
      if (last > line_end) out.data = std::string(text.substr(line_end + 1, last - line_end));
      return out;
    }
    ++i;
  }
  return std::nullopt;
}

std::string skipped_command_message(const ClientCommand& command, Driver dialect) {
  using Effect = ClientCommand::Effect;
  // This case has its own wording because the lines after the command do run, so calling them
  // skipped would mislead.
  if (command.effect == Effect::CopyWithoutEnd)
    return "No \\. line ends the data of " + command.text + "; the lines after it run as SQL";
  const std::string_view client = dialect == Driver::Postgres ? "psql" : dialect == Driver::Mssql ? "sqlcmd" : "mysql";
  // The commands that would have moved the client to another database.
  const std::string word = chars::lowered(command.text.substr(0, command.text.find_first_of(" \t")));
  // A change of database is named ahead of any other effect, since only one note is added.
  const bool moves = dialect == Driver::Postgres ? (word == "\\c" || word == "\\connect")
                     : dialect == Driver::Mssql  ? word == ":connect"
                                                 : (word == "\\u" || word == "\\r");
  std::string_view note;
  if (moves)
    note = "the statements after it run in the tab's database";
  else if (command.effect == Effect::DroppedText)
    note = "the query text before it was not sent";
  else if (command.effect == Effect::EndedRun)
    note = "the rest of the script was not run";
  std::string_view text = command.text;
  // A note after it brings its own separator: "\c shop;" reads "\c shop; the ...".
  if (!note.empty() || command.data_lines > 0)
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string out = "Skipped a " + std::string(client) + " command: " + std::string(text);
  // The data count comes before the note, so a message can read "...; its 2 data lines were not
  // sent; the query text before it was not sent".
  if (command.data_lines > 0)
    out += command.data_lines == 1 ? "; its 1 data line was not sent"
                                   : "; its " + std::to_string(command.data_lines) + " data lines were not sent";
  if (!note.empty()) {
    out += "; ";
    out += note;
  }
  return out;
}

std::vector<std::string> skipped_command_messages(const std::vector<ClientCommand>& commands, Driver dialect) {
  std::vector<std::string> out;
  out.reserve(commands.size());
  bool conditional = false;
  for (const auto& c : commands) {
    const std::string word = c.text.substr(0, c.text.find_first_of(" \t"));
    if (dialect == Driver::Postgres && c.effect == ClientCommand::Effect::None &&
        (word == "\\if" || word == "\\elif" || word == "\\else" || word == "\\endif")) {
      // One message is returned per command at the same index. Later conditionals get an empty
      // string instead of being left out, which would shift the messages after them.
      out.emplace_back(conditional ? "" : "psql conditionals are not evaluated; every branch runs");
      conditional = true;
      continue;
    }
    out.push_back(skipped_command_message(c, dialect));
  }
  return out;
}

// Answers for a complete text by feeding it through a fresh probe, so both forms share one set of
// rules. `so_far` must not end inside a literal or comment.
bool adjacent_break(std::string_view so_far, std::string_view rest, std::size_t indent, const LexConfig& cfg) {
  if (indent != 0) return false;
  detail::StatementProbe probe(so_far, cfg);
  probe.begin_at(0);
  probe.advance(so_far.size());
  return probe.adjacent_break(rest, indent);
}

// The whole-text form of the probe's raw test: plain substrings in any order, so words in comments
// or inside longer names count as well.
bool inside_routine_header(std::string_view so_far) {
  const std::string lower = chars::lowered(so_far);
  auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  return has("create") && (has("procedure") || has("function") || has("trigger") || has("event")) && has("begin");
}

bool is_mssql_module(std::string_view so_far) {
  const std::vector<std::string> w = words_for(so_far, Driver::Mssql);
  if (w.empty() || (w[0] != "alter" && w[0] != "create")) return false;
  if (w.size() < 2) return false;
  // "create or alter view v" takes its object from the fourth word. With fewer than four words
  // after "or" the object is empty and matches nothing, as in the probe.
  const std::string& object = w[1] == "or" ? (w.size() >= 4 ? w[3] : std::string()) : w[1];
  return object == "proc" || object == "procedure" || object == "function" || object == "trigger" || object == "view";
}

}  // namespace tavix_core::sql
