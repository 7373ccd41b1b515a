/*
 * Copies MySQL text to the output without its comments, as a state machine whose state lives in
 * the object, so a quote or comment may begin in one piece and end in a later one. In each round
 * the current state consumes as much as it can and either reaches the end of the piece or hands
 * over to another state. Code finds the openers, and the four other states return to Code once
 * their closer is seen. Output is only appended, so the caller can gather several pieces in one
 * string.
 */
#include "mysql_strip.hpp"

#include "tavix/text/ascii.hpp"

namespace tavix_core::sql::detail {

void MysqlStripper::feed(std::string_view t, std::string& out) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    switch (state_) {
      case State::Quote: {
        std::size_t j = i;
        while (j < n) {
          const char c = t[j];
          // escape_ is a member, so a backslash that ends one piece still covers the first byte of
          // the next. A doubled quote needs no case: the first closes the run, and the second
          // opens a new one from Code.
          if (escape_) {
            escape_ = false;
          } else if (c == '\\' && escapes_) {
            escape_ = true;
          } else if (c == quote_) {
            state_ = State::Code;
            ++j;
            break;
          }
          ++j;
        }
        out.append(t.substr(i, j - i));
        i = j;
        break;
      }
      case State::Backtick: {
        const std::size_t e = t.find('`', i);
        const std::size_t j = e == std::string_view::npos ? n : e + 1;
        if (e != std::string_view::npos) state_ = State::Code;
        out.append(t.substr(i, j - i));
        i = j;
        break;
      }
      case State::LineComment: {
        const std::size_t e = t.find('\n', i);
        if (e == std::string_view::npos) {
          i = n;
        } else {
          state_ = State::Code;
          // i stays on the line feed, so Code copies it and the line structure survives.
          i = e;
        }
        break;
      }
      case State::BlockComment: {
        // Searching from after the opening "/*", so "/*/" does not close.
        const std::size_t e = t.find("*/", i);
        if (e == std::string_view::npos) {
          i = n;
        } else {
          state_ = State::Code;
          out += ' ';
          i = e + 2;
        }
        break;
      }
      case State::Code: {
        std::size_t j = i;
        while (j < n) {
          const char c = t[j];
          if (c == '\'' || c == '"' || c == '`' || c == '#' || c == '-' || c == '/') break;
          // "*" matters only while an unwrapped versioned comment is open; elsewhere it is copied
          // with the run.
          if (versioned_ && c == '*') break;
          ++j;
        }
        out.append(t.substr(i, j - i));
        i = j;
        if (i >= n) break;
        const char c = t[i];
        if (c == '\'' || c == '"') {
          out += c;
          quote_ = c;
          escape_ = false;
          state_ = State::Quote;
          ++i;
        } else if (c == '`') {
          out += c;
          state_ = State::Backtick;
          ++i;
        } else if (c == '#') {
          state_ = State::LineComment;
          ++i;
        } else if (c == '-') {
          // MySQL wants a blank after "--", so 5--1 stays arithmetic. The end of the piece counts
          // as a blank.
          if (i + 1 < n && t[i + 1] == '-' && (i + 2 >= n || chars::is_blank(static_cast<unsigned char>(t[i + 2])))) {
            state_ = State::LineComment;
            i += 2;
          } else {
            out += c;
            ++i;
          }
        } else if (c == '*') {  // inside an unwrapped versioned comment
          if (i + 1 < n && t[i + 1] == '/') {
            out += ' ';
            versioned_ = false;
            i += 2;
          } else {
            out += c;
            ++i;
          }
        } else {  // '/'
          const std::size_t mark = versioned_mark(t, i);
          if (mark != 0 && unwrap_ && !versioned_) {
            out += ' ';
            i += mark;
            const std::size_t digits = i;
            bool nines = true;
            for (; i < n && chars::is_digit(static_cast<unsigned char>(t[i])); ++i) nines = nines && t[i] == '9';
            if (nines && i - digits >= 5) {
              state_ = State::BlockComment;  // a version no server has
            } else {
              versioned_ = true;
            }
          } else if (mark != 0) {
            out.append("/*");  // versioned comment: kept, its content scanned as code
            i += 2;
          } else if (i + 1 < n && t[i + 1] == '*') {
            state_ = State::BlockComment;
            // Stepping over both bytes here is what lets the BlockComment search start after the
            // opener.
            i += 2;
          } else {
            out += c;
            ++i;
          }
        }
        break;
      }
    }
  }
}

}  // namespace tavix_core::sql::detail
