/*
 * Keeps a running summary of one SQL statement, so that questions about where it ends need no
 * second reading. A new start resets all state; after that each advance reads only bytes not yet
 * read, removes comments and passes the rest to a character-by-character state machine. The
 * routine-header test works on raw text instead, and the SQL Server module test keeps its own read
 * position. The line-break decision at the end only looks at the state gathered so far.
 */
#include "probe.hpp"

#include "lex_scan.hpp"
#include "line_rules.hpp"
#include "scan_bytes.hpp"
#include "split_words.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "words_internal.hpp"

namespace tavix_core::sql::detail {

namespace {

constexpr std::size_t kRunCap = 24;  // longer than every continuation word
constexpr std::string_view kModuleObjects[] = {"proc", "procedure", "function", "trigger", "view"};
constexpr std::string_view kCreateNeedles[] = {"trigger", "procedure", "function", "event"};

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

StatementProbe::StatementProbe(std::string_view script, const LexConfig& cfg)
    : script_(script),
      cfg_(cfg),
      mysql_(cfg.hash_comments),
      mssql_(cfg.bracket_names),
      stripper_(false, cfg.backslash_escapes),
      awaits_(cfg) {}

void StatementProbe::begin_at(std::size_t start) {
  // Repeated calls with the same start keep the state. `start_` begins at the largest size_t, so a
  // first call with 0 still passes this test and resets.
  if (start == start_) return;
  const std::string_view script = script_;
  const LexConfig cfg = cfg_;
  *this = StatementProbe(script, cfg);
  start_ = start;
  fed_ = start;
  module_fed_ = start;
}

bool StatementProbe::mssql_module_to(std::size_t end) {
  if (!module_decided_ && end > module_fed_) {
    // Only the new bytes are handed over, so `end` must not fall inside a word: its two halves
    // would be read as separate words.
    take_module_words(script_.substr(module_fed_, end - module_fed_));
    module_fed_ = end;
  }
  return module_;
}

void StatementProbe::advance(std::size_t end) {
  if (end <= fed_) return;
  const std::string_view seg = script_.substr(fed_, end - fed_);
  fed_ = end;
  if (mysql_) {
    stripped_.clear();
    stripper_.feed(seg, stripped_);
    // The three flags only go from false to true within a statement, so the search can stop once
    // all are set.
    if (!(raw_create_ && raw_routine_ && raw_begin_)) take_raw(seg);
    take_stripped(stripped_);
    return;
  }
  if (mssql_) awaits_.feed(seg);
  // strip_comments_cfg without the copy: the pieces between comments, and
  // a space for each comment.
  const LexConfig cfg = cfg_;
  std::size_t from = 0;
  for (std::size_t i = 0; i < seg.size();) {
    const auto b = static_cast<unsigned char>(seg[i]);
    if (!may_start_literal(b, cfg)) {
      ++i;
      continue;
    }
    const Scan sc = scan_at(seg, i, cfg);
    if (sc.kind == ScanKind::Nothing) {
      ++i;
      continue;
    }
    if (sc.kind == ScanKind::Comment) {
      take_stripped(seg.substr(from, i - from));
      take_stripped(" ");
      from = sc.end;
    }
    i = sc.end;
  }
  take_stripped(seg.substr(from));
}

void StatementProbe::take_raw(std::string_view seg) {
  // Lower-cased with the previous bytes in front, so words across pieces match.
  std::string text = raw_tail_;
  text.reserve(text.size() + seg.size());
  for (char c : seg) text += chars::lower(c);
  if (text.find("create") != std::string::npos) raw_create_ = true;
  if (text.find("begin") != std::string::npos) raw_begin_ = true;
  for (std::string_view w : kCreateNeedles)
    if (text.find(w) != std::string::npos) raw_routine_ = true;
  // The longest needle, "procedure", has 9 letters, so 8 carried bytes are enough to complete any
  // of them: "proced" at the end of one piece still meets "ure" in the next. A longer needle would
  // need a longer tail.
  raw_tail_ = text.size() > 8 ? text.substr(text.size() - 8) : text;
}

// Updates the first word, the current run of word bytes, the kind of the last character and the
// CREATE window. All of this lives in members, so a word may be spread over several calls.
void StatementProbe::take_stripped(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(s[i]);
    // A run of word bytes past the first word (a long 0x... literal): only
    // its first kRunCap bytes and that it is a run matter.
    if (b < 0x80 && is_word_byte(b) && !first_open_ && !track_create_) {
      std::size_t e = i + 1;
      while (e < n && static_cast<unsigned char>(s[e]) < 0x80 && is_word_byte(static_cast<unsigned char>(s[e]))) ++e;
      content_ = true;
      // `run_` stops growing at kRunCap, so this flag is what tells a 24-byte run from the first
      // 24 bytes of a longer one.
      if (run_.size() + (e - i) > kRunCap) run_long_ = true;
      for (std::size_t k = i; k < e && run_.size() < kRunCap; ++k) run_ += chars::lower(s[k]);
      trailing_is_run_ = true;
      last_ = Last::Complete;
      i = e;
      continue;
    }
    const char32_t cp = b < 0x80 ? b : chars::decode_utf8(s, i, len);
    const bool white = chars::is_white_space(cp);
    // Leading white space is passed over because `content_` is still false. The first character
    // that is not a letter closes the word for good, so a statement starting with "(" has an empty
    // first word.
    if (first_open_ && (content_ || !white)) {
      if (b < 0x80 && chars::is_alpha(b)) {
        if (first_word_.size() < kRunCap)
          first_word_ += chars::lower(static_cast<char>(b));
        else
          first_word_ = "-";  // longer than every listed word
      } else
        first_open_ = false;
      if (!first_open_ && first_word_ == "create") track_create_ = true;
      if (!first_open_ && (first_word_ == "insert" || first_word_ == "replace")) track_query_ = true;
    }
    // A word is tested when the byte after it arrives, before the run is cleared below. A word at
    // the very end of the text read so far is therefore still untested; adjacent_break checks that
    // one itself.
    if (track_query_ && !(b < 0x80 && is_word_byte(b)) && !run_long_ && !run_.empty() && one_of(run_, kQueryWords))
      query_ = true;
    if (white) {
      // The finished run moves to `trailing_`, where further blanks leave it untouched: after
      // "from" and three blanks the trailing word is still "from". Punctuation clears it.
      if (trailing_is_run_) {
        trailing_ = run_;
        trailing_long_ = run_long_;
        trailing_is_run_ = false;
      }
      run_.clear();
      run_long_ = false;
    } else {
      content_ = true;
      if (view_pending_) create_hit_ = true;
      if (b < 0x80 && is_word_byte(b)) {
        if (run_.size() < kRunCap)
          run_ += chars::lower(static_cast<char>(b));
        else
          run_long_ = true;
        trailing_is_run_ = true;
        last_ = Last::Complete;
      } else {
        run_.clear();
        run_long_ = false;
        trailing_is_run_ = false;
        trailing_.clear();
        trailing_long_ = false;
        // A closing parenthesis is kept apart because a SELECT after it may belong to the same
        // statement, while after a closing quote or bracket the text can be complete.
        if (b == ')')
          last_ = Last::Paren;
        else if (b == '"' || b == '\'' || b == ']' || b == '`')
          last_ = Last::Complete;
        else
          last_ = Last::Incomplete;
      }
    }
    if (track_create_ && !create_hit_) {
      window_ += b < 0x80 ? chars::lower(static_cast<char>(b)) : static_cast<char>(b);
      // Ten bytes are kept when the window is cut, enough for the 9 letters of "procedure" and for
      // " view ".
      if (window_.size() > 16) window_.erase(0, window_.size() - 10);
      // Only a byte that ends a needle can complete one.
      const char last = window_.back();
      // These are the last letters of the four needles. A needle with another ending must be added
      // here as well, or it is never compared.
      if (last == 'r' || last == 'e' || last == 'n' || last == 't')
        for (std::string_view w : kCreateNeedles)
          if (ends_with(window_, w)) create_hit_ = true;
      // " view " counts only when more content follows its final blank.
      if (last == ' ' && ends_with(window_, " view ")) view_pending_ = true;
    }
    i += len;
  }
}

void StatementProbe::take_module_words(std::string_view text) {
  // The test reads four words at most.
  for (const std::string& w : first_words_of(text, cfg_, 4 - module_words_)) {
    ++module_words_;
    if (module_words_ == 1) {
      module_first_ = w;
      if (w != "alter" && w != "create") module_decided_ = true;
    } else if (module_words_ == 2) {
      module_second_ = w;
      // "create view" is settled by its second word. After "or" the third word is passed over and
      // the fourth decides, as in "create or alter view".
      if (w != "or") {
        module_ = one_of(w, kModuleObjects);
        module_decided_ = true;
      }
    } else if (module_words_ == 4) {
      module_ = one_of(w, kModuleObjects);
      module_decided_ = true;
    }
    if (module_decided_) return;
  }
}

// Each test can keep the new line in the current statement; only a line that gets through them all
// starts a new one.
bool StatementProbe::adjacent_break(std::string_view rest, std::size_t indent) const {
  if (indent != 0) return false;
  const std::string line_word = first_word(rest.substr(0, 16));
  if (!one_of(line_word, kLineStarters)) return false;
  if (line_word == "with" && !opens_cte(rest, cfg_)) return false;
  if (!content_) return false;
  if (one_of(first_word_, kOpenWords)) return false;
  // These statements can take their rows or body from a SELECT on the next line, as in "insert
  // into t" followed by "select 1".
  if (line_word == "select" && (first_word_ == "replace" || first_word_ == "insert" || first_word_ == "create"))
    return false;
  // The insert goes on only while it has no source of rows yet. The last condition covers a query
  // word that ends the text and so has not reached `query_`.
  if ((line_word == "with" || line_word == "exec" || line_word == "execute") &&
      (first_word_ == "replace" || first_word_ == "insert") && !query_ && !(!run_long_ && one_of(run_, kQueryWords)))
    return false;
  if (first_word_ == "create" && create_hit_) return false;
  if (last_ == Last::Incomplete || last_ == Last::None) return false;
  if (last_ == Last::Paren && line_word == "select") return false;
  const std::string& tail = trailing_is_run_ ? run_ : trailing_;
  const bool tail_long = trailing_is_run_ ? run_long_ : trailing_long_;
  // A long run is stored cut to 24 bytes, so it is not compared as if it were a whole word.
  if (!tail_long && one_of(tail, kContinuation)) return false;
  return true;
}

}  // namespace tavix_core::sql::detail
