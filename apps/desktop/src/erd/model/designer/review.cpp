/*
 * Turns staged edits and finished runs into text and flags for the review panel; nothing here
 * keeps state or touches a connection. Before an apply, `change_lines` flattens the overlay into
 * indented rows, `sql_lines` splits each statement into parts to draw, and `apply_prompt` folds
 * the confirmations of all statements into at most one question. Afterwards `outcome_of` maps the
 * run's result to flags for the drafts, the panel and a reload.
 */
#include "erd/model/designer/review.hpp"

#include <fmt/format.h>

#include "tavix/sql/confirm.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd::designer {

namespace {

const char* suffix(std::size_t n) { return n == 1 ? "" : "s"; }

// Digits, brackets, quotes and lower case all fail, so `NOT` and `AUTO_INCREMENT` pass while
// `INT(11)` doesn't. The empty test is needed because the loop alone would accept an empty word.
bool upper_word(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

}  // namespace

// Columns and edges are listed only beneath a table that has a status itself, so whoever fills the
// overlay must mark the table as well. A new table's columns are left out, since its own line
// already implies them.
std::vector<ChangeLine> change_lines(const Overlay& overlay) {
  using Icon = ChangeLine::Icon;
  std::vector<ChangeLine> out;
  auto label = [](St s, const char* made, const char* dropped, const char* changed) {
    return s == St::New ? made : s == St::Dropped ? dropped : changed;
  };
  for (const auto& [table, st] : overlay.tables) {
    if (st == St::None) continue;
    out.push_back({st, Icon::Table, fmt::format("{} {}", label(st, "New table", "Drop table", "Alter table"), table)});
    if (st != St::New)
      for (const auto& [key, cs] : overlay.columns)
        if (key.first == table && cs != St::None)
          out.push_back(
              {cs, Icon::Dot,
               fmt::format("    {} {}", label(cs, "add column", "drop column", "change column"), key.second)});
    for (const auto& [key, es] : overlay.edges)
      if (key.first == table && es != St::None)
        out.push_back(
            {es, Icon::Link,
             fmt::format("    {} {}", label(es, "add relationship", "drop relationship", "change relationship"),
                         key.second)});
  }
  return out;
}

// For "  ADD COLUMN `x` int" the indent is two spaces and the upper-case run "ADD COLUMN" has 10
// characters, so the head is the indent plus the run and the rest is " `x` int". The rest keeps
// its leading space, so the two parts can be drawn side by side. An empty statement gives one
// empty line.
std::vector<SqlLine> sql_lines(const std::string& statement) {
  std::vector<SqlLine> out;
  std::size_t start = 0;
  while (start <= statement.size()) {
    std::size_t end = statement.find('\n', start);
    if (end == std::string::npos) end = statement.size();
    std::string line = statement.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::string indent = line.substr(0, i);
    const std::string body = line.substr(i);
    for (std::size_t p = 0; p < body.size();) {
      while (p < body.size() && body[p] == ' ') ++p;
      std::size_t q = body.find(' ', p);
      if (q == std::string::npos) q = body.size();
      if (q > p) words.push_back(body.substr(p, q - p));
      p = q;
    }
    SqlLine piece;
    if (out.empty()) {
      std::string head;
      for (std::size_t w = 0; w < words.size() && w < 2; ++w) head += (w ? " " : "") + words[w];
      piece.head = head;
      piece.rest = head.size() <= line.size() ? line.substr(head.size()) : std::string();
    } else {
      std::string run;
      for (const auto& w : words) {
        if (!upper_word(w)) break;
        run += (run.empty() ? "" : " ") + w;
      }
      // The run is measured against `body`, which has no indent; measuring the indented head
      // instead would swallow the first characters of the rest.
      piece.head = indent + run;
      piece.rest = run.size() <= body.size() ? body.substr(run.size()) : std::string();
    }
    out.push_back(std::move(piece));
    // Ends after the last line. A statement that ends in a newline doesn't stop here: `start`
    // becomes its size and one more, empty line follows.
    if (end == statement.size()) break;
    start = end + 1;
  }
  return out;
}

std::optional<ApplyPrompt> apply_prompt(const std::vector<std::string>& statements, bool safe_mode, bool production) {
  std::vector<std::string> asks;
  for (const auto& s : statements)
    if (auto c = tavix_core::sql::confirmation(s, safe_mode, production)) asks.push_back(std::move(*c));
  // One statement that asks is enough for a prompt, but the count shown is of all statements, as
  // all of them will run.
  if (asks.empty()) return std::nullopt;
  const std::size_t n = statements.size();
  ApplyPrompt p;
  if (production) {
    p.title = fmt::format("Apply {} schema change{} on Production?", n, suffix(n));
    p.button = "Apply on Production";
    return p;
  }
  p.title = fmt::format("Apply {} schema change{}?", n, suffix(n));
  // Outside production the first confirmation that mentions a drop is put into the title, so one
  // drop among many harmless changes isn't hidden behind a count.
  for (const auto& a : asks)
    if (tavix_core::chars::lowered(a).find("drop") != std::string::npos) {
      p.title = fmt::format("Apply {} schema change{}? ({})", n, suffix(n), a);
      break;
    }
  p.button = fmt::format("Apply {} statement{}", n, suffix(n));
  return p;
}

Outcome outcome_of(const RunResult& result, std::size_t total, const std::string& schema) {
  Outcome o;
  if (result.task_failure) {
    o.error = *result.task_failure;
    return o;
  }
  const auto& ex = result.executed;
  if (ex.ok()) {
    o.log = fmt::format("[erd] applied {} statement(s)\n", ex.count);
    o.drop_drafts = o.close_review = o.reload = true;
    o.toast = fmt::format("Applied {} statement{} to {}", ex.count, suffix(ex.count), schema);
    return o;
  }
  // `count` is the number of statements that succeeded, so it is also the zero-based index of the
  // failed one. With 2 done of 5, the message says 1–2 were applied and statement 3 failed.
  const std::size_t i = ex.count;
  const std::string& m = *ex.error;
  o.log = fmt::format("[erd] apply failed at statement {}: {}\n", i + 1, m);
  // An element of several statements (a CREATE with its COMMENTs) runs in
  // one implicit transaction: when it fails, none of it stays.
  if (i == 0) {
    o.error = fmt::format("Statement 1 failed, nothing was changed: {}", m);
    return o;
  }
  o.error = fmt::format(
      "Statements 1\xE2\x80\x93{} of {} were applied; statement {} failed: {}. The diagram was refreshed from the "
      "server.",
      i, total, i + 1, m);
  // The server has moved on from the designs the drafts were compared with, so they go and the
  // diagram reloads. `close_review` stays false, unlike after a full success.
  o.drop_drafts = o.reload = true;
  return o;
}

}  // namespace tavix::erd::designer
