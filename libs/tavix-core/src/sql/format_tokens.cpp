/*
 * Cuts SQL text into typed byte ranges for the formatter, dropping the blanks between them, so
 * that spacing can change while literals, comments and operators stay whole. The main loop picks a
 * reader by the first bytes at a position; the reader finds the end, and recording the token
 * yields the position to go on from. Ends of strings and block comments come from the shared lexer
 * scan with the dialect's settings. The tests run in a fixed order, since one byte can open
 * several kinds of token.
 */
#include "format_tokens.hpp"

#include <span>

#include "lex_scan.hpp"
#include "tavix/sql/lex.hpp"

namespace tavix_core::sql::detail {

namespace {

// Any run of these bytes is one PostgreSQL operator. The colon is not among them, so "::" and ":="
// are matched separately in token_at.
constexpr std::string_view kPgOperatorChars = "+-*/<>=~!@#%^&|`?";

bool pg_operator_char(char c) { return kPgOperatorChars.find(c) != std::string_view::npos; }

// Multi-byte operators kept whole on MySQL and SQL Server, longest first.
constexpr std::string_view kMysqlOps[] = {"<=>", "->>", "->", "<<", ">>", "&&", ":="};
constexpr std::string_view kMssqlOps[] = {"+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", "::"};

bool pair_first(char c) { return std::string_view("!:<=>|").find(c) != std::string_view::npos; }
bool pair_second(char c) { return std::string_view("<=>|").find(c) != std::string_view::npos; }

class Tokenizer {
 public:
  Tokenizer(std::string_view s, Driver d)
      : s_(s),
        n_(s.size()),
        cfg_(lex_config_for(d)),
        mysql_(d == Driver::Mysql),
        mssql_(d == Driver::Mssql),
        pg_(d == Driver::Postgres) {}

  std::vector<FormatToken> run() {
    std::size_t i = 0;
    while (i < n_) {
      const auto c = static_cast<unsigned char>(s_[i]);
      if (chars::is_blank(c)) {
        ++i;
        continue;
      }
      i = token_at(i);
    }
    // Moves the tokens out, so a Tokenizer is good for one run; format_tokens builds a new one for
    // each call.
    return std::move(out_);
  }

 private:
  // The end returned can lie beyond the b passed in, so callers must go on from the returned
  // value. For PostgreSQL e'x' the word reader stops after the e, and here the range grows to the
  // closing quote and becomes a Literal.
  std::size_t push(std::size_t a, std::size_t b, TokenType t) {
    // Whatever token ends in the E of an E-string keeps the string with it.
    if (e_string_at(b)) {
      b = scan_at(s_, b, cfg_).end;
      t = TokenType::Literal;
    }
    out_.push_back({a, b, t});
    return b;
  }

  // Past the end this gives a NUL, which matches none of the bytes tested for, so lookahead needs
  // no bounds check of its own.
  char at(std::size_t i) const { return i < n_ ? s_[i] : '\0'; }

  bool line_comment_at(std::size_t i) const {
    if (s_[i] == '#' && mysql_) return true;
    // On MySQL "5--3" therefore gives 5, two minus operators and 3.
    if (s_[i] != '-' || at(i + 1) != '-') return false;
    // MySQL reads "--" as a comment only before a blank or the end.
    return !mysql_ || i + 2 >= n_ || chars::is_blank(static_cast<unsigned char>(s_[i + 2]));
  }

  bool quote_opener(std::size_t i) const {
    const char c = s_[i];
    if (c == '\'' || c == '"') return true;
    if (c == '`') return mysql_;
    if (c == '[') return mssql_;
    // A "$" that opens no dollar-quoted string is left for the $1 parameter test in token_at.
    if (c == '$' && pg_) return scan_at(s_, i, cfg_).kind == ScanKind::Literal;
    return false;
  }

  // PostgreSQL names hold neither "@" nor "#": there they are operator
  // characters, and "a@>b" must not become "a@ > b". A non-ASCII letter
  // begins a name in every dialect.
  bool word_start(unsigned char c) const {
    if (pg_) return chars::is_alnum(c) || c == '_' || c >= 0x80;
    return chars::is_alnum(c) || c == '_' || c >= 0x80 || c == '@' || (mssql_ && c == '#');
  }

  // The dot counts here but not in word_start: "s.t" and "1.5" are single tokens, while a leading
  // dot as in ".5" needs its own test in token_at.
  bool word_byte(unsigned char c) const {
    if (pg_) return chars::is_alnum(c) || c == '.' || c == '_' || c >= 0x80 || c == '$';
    return chars::is_alnum(c) || c == '.' || c == '@' || c == '_' || c >= 0x80 || (mssql_ && (c == '#' || c == '$'));
  }

  // End of a quoted part that follows "." or "@" inside a quoted token.
  std::size_t part_end(std::size_t k) const {
    const char q = s_[k];
    if (q == '[') return quoted_end(s_, k, ']', false);
    if (q == '`') return quoted_end(s_, k, '`', false);
    return quoted_end(s_, k, q, cfg_.backslash_escapes);
  }

  // Follows a quoted name through its dotted parts, so "s"."t".* is one 9-byte token. Each round
  // moves e past at least the dot or "@", which ends the loop at the end of the text at the
  // latest.
  std::size_t quoted_token(std::size_t i) {
    std::size_t e = scan_at(s_, i, cfg_).end;
    for (;;) {
      const char c = at(e);
      if (c == '.') {
        std::size_t k = e + 1;
        const char q = at(k);
        // Only quotes that the dialect's lexer knows continue the name.
        if (q == '"' || (mysql_ && q == '`') || (mssql_ && q == '[')) {
          e = part_end(k);
        } else {
          while (k < n_ && (is_word_byte(static_cast<unsigned char>(s_[k])) || s_[k] == '*')) ++k;
          e = k;
        }
      } else if (c == '@' && mysql_) {
        // 'user'@'host' and 'user'@host
        std::size_t k = e + 1;
        const char q = at(k);
        if (q == '\'' || q == '"' || q == '`') {
          e = part_end(k);
        } else {
          while (k < n_ && (is_word_byte(static_cast<unsigned char>(s_[k])) || s_[k] == '.' || s_[k] == '%')) ++k;
          e = k;
        }
      } else {
        return e;
      }
    }
  }

  // The lexer reads an E-string at quote q (an "e" before it, no name byte
  // before the e): the E must stay with its string.
  bool e_string_at(std::size_t q) const {
    // The byte before the e decides: in date'x' it is a "t", so the e belongs to a longer word and
    // the string stays a token of its own.
    return pg_ && q >= 1 && q < n_ && s_[q] == '\'' && (s_[q - 1] == 'e' || s_[q - 1] == 'E') &&
           (q == 1 || !ident_byte(static_cast<unsigned char>(s_[q - 2])));
  }

  // A word directly followed by a quote that prefixes it: N'', E'', X'', B'',
  // MySQL's _charset'' and @'name', PostgreSQL's U&''.
  std::size_t prefixed_end(std::size_t a, std::size_t e) const {
    // Returns e unchanged when no prefix applies, which word_token takes as the sign of a plain
    // Word. A lone e is not handled here, because push joins it to its string.
    const std::string_view w = s_.substr(a, e - a);
    const char next = at(e);
    // "&" is an operator character on PostgreSQL, so without this test U&'x' would fall into three
    // tokens.
    if (pg_ && (w == "u" || w == "U") && next == '&' && (at(e + 1) == '\'' || at(e + 1) == '"'))
      return scan_at(s_, e + 1, cfg_).end;
    if (next != '\'' && !(mysql_ && w == "@" && (next == '"' || next == '`'))) return e;
    bool prefix = false;
    if (w.size() == 1) {
      const char c = chars::lower(w[0]);
      if (mssql_)
        prefix = c == 'n';
      else if (pg_)
        prefix = c == 'x' || c == 'b' || c == 'n';
      else
        prefix = c == 'n' || c == 'x' || c == 'b' || c == '@';
    } else if (mysql_ && w[0] == '_') {
      prefix = true;
    }
    if (!prefix) return e;
    return scan_at(s_, e, cfg_).end;
  }

  std::size_t word_token(std::size_t i) {
    std::size_t e = i;
    for (;;) {
      while (e < n_ && word_byte(static_cast<unsigned char>(s_[e]))) ++e;
      // 1e-5, 2.5E+10: the exponent's sign belongs to the number.
      const bool numeric = chars::is_digit(static_cast<unsigned char>(s_[i])) || s_[i] == '.';
      if (numeric && e > i && (s_[e - 1] == 'e' || s_[e - 1] == 'E') && (at(e) == '+' || at(e) == '-') &&
          chars::is_digit(static_cast<unsigned char>(at(e + 1)))) {
        // Only digits and dots may stand before the e. In "1e-5" that holds and the loop goes on
        // to take "-5"; in "0xe-5" the x fails it, leaving 0xe, "-" and 5.
        bool number = true;
        for (std::size_t k = i; k + 1 < e; ++k)
          if (!chars::is_digit(static_cast<unsigned char>(s_[k])) && s_[k] != '.') number = false;
        if (number) {
          e += 1;
          continue;
        }
      }
      break;
    }
    const std::size_t end = prefixed_end(i, e);
    return push(i, end, end == e ? TokenType::Word : TokenType::Literal);  // push keeps E'' whole
  }

  std::size_t operator_token(std::size_t i) {
    if (pg_) {
      std::size_t e = i;
      while (e < n_ && pg_operator_char(s_[e])) {
        if (e > i && ((s_[e] == '-' && at(e + 1) == '-') || (s_[e] == '/' && at(e + 1) == '*'))) break;
        ++e;
      }
      return push(i, e, TokenType::Operator);
    }
    // The table comes before the pair rule, which would cut MySQL's "<=>" into "<=" and ">".
    for (std::string_view op :
         mysql_ ? std::span<const std::string_view>(kMysqlOps) : std::span<const std::string_view>(kMssqlOps))
      if (s_.compare(i, op.size(), op) == 0) return push(i, i + op.size(), TokenType::Operator);
    if (pair_first(s_[i]) && pair_second(at(i + 1))) return push(i, i + 2, TokenType::Operator);
    return push(i, i + 1, TokenType::Operator);
  }

  // Comments are tested before operators, because "-" and "/" are operator characters too, and
  // quotes before words and parameters. Every branch must return a position beyond i, or run would
  // not end.
  std::size_t token_at(std::size_t i) {
    const auto c = static_cast<unsigned char>(s_[i]);
    if (line_comment_at(i)) {
      const std::size_t e = s_.find('\n', i);
      return push(i, e == std::string_view::npos ? n_ : e, TokenType::LineComment);
    }
    if (c == '/' && at(i + 1) == '*') return push(i, scan_at(s_, i, cfg_).end, TokenType::BlockComment);
    if (quote_opener(i)) return push(i, quoted_token(i), TokenType::Literal);
    if (word_start(c)) return word_token(i);
    if (pg_ && c == '$' && chars::is_digit(static_cast<unsigned char>(at(i + 1)))) {
      std::size_t e = i + 1;
      while (e < n_ && chars::is_digit(static_cast<unsigned char>(s_[e]))) ++e;
      return push(i, e, TokenType::Word);
    }
    if (c == ':') {
      const auto next = static_cast<unsigned char>(at(i + 1));
      // In "x::int" the byte after the first colon is another colon, so this test fails and "::"
      // becomes an Operator with int as the next word.
      if ((chars::is_alpha(next) || next == '_') && (i == 0 || s_[i - 1] != ':')) {
        std::size_t e = i + 1;
        while (e < n_ && is_word_byte(static_cast<unsigned char>(s_[e]))) ++e;
        return push(i, e, TokenType::Word);  // a named parameter
      }
      if (next == ':' || next == '=') return push(i, i + 2, TokenType::Operator);
    }
    // After a name or ")" the dot is an access to a part, not the start of a number, so "(a).5"
    // keeps "." as its own token.
    if (c == '.' && chars::is_digit(static_cast<unsigned char>(at(i + 1))) &&
        (i == 0 || !(is_word_byte(static_cast<unsigned char>(s_[i - 1])) || s_[i - 1] == ')'))) {
      return word_token(i);  // .5
    }
    if (c < 0x80 && (pg_ ? pg_operator_char(static_cast<char>(c))
                         : (pair_first(static_cast<char>(c)) ||
                            std::string_view("+-*/%&^~").find(static_cast<char>(c)) != std::string_view::npos)))
      return operator_token(i);
    // Parentheses, commas and semicolons end up here as single bytes, which the formatter matches
    // by their text. Non-ASCII bytes do not, as word_start accepts them, so no multi-byte
    // character is split.
    return push(i, i + 1, TokenType::Other);
  }

  // Token offsets count from the start of this view, so the caller must cut token text from the
  // same string.
  std::string_view s_;
  std::size_t n_;
  LexConfig cfg_;
  bool mysql_, mssql_, pg_;
  std::vector<FormatToken> out_;
};

}  // namespace

std::vector<FormatToken> format_tokens(std::string_view sql, Driver dialect) { return Tokenizer(sql, dialect).run(); }

}  // namespace tavix_core::sql::detail
