#pragma once
// MySQL's comment stripping as a resumable scan (internal). Feeding a text
// in pieces gives the same output as feeding it whole, as long as no piece
// but the last ends right after "-", "/", "*" or "--" (the splitter feeds
// pieces that end with a line feed).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavix_core::sql::detail {

class MysqlStripper {
 public:
  /// Versioned comments ("/*!NNNNN ...*/", MariaDB's "/*M!NNNNNN ...*/") are
  /// kept whole; with `unwrap`, only their content stays: the opening mark
  /// with its version digits and the closing mark become one space each,
  /// which gives the code the server runs; one whose version is all nines
  /// (mariadb-dump's "/*M!999999\- enable the sandbox mode */") runs on no
  /// server and is dropped as a comment. `escapes` off reads a backslash in
  /// quotes as a plain byte (NO_BACKSLASH_ESCAPES).
  explicit MysqlStripper(bool unwrap = false, bool escapes = true) : unwrap_(unwrap), escapes_(escapes) {}

  /// Appends the stripped form of `piece` to `out`.
  void feed(std::string_view piece, std::string& out);

 private:
  enum class State { Code, Quote, Backtick, LineComment, BlockComment };
  State state_ = State::Code;
  char quote_ = 0;
  bool escape_ = false;  // inside a quote, the next byte is escaped
  bool unwrap_ = false;
  bool escapes_ = true;
  bool versioned_ = false;  // inside an unwrapped versioned comment
};

/// Length of the versioned comment mark at t[i..] ("/*!" or "/*M!"), 0 when none.
inline std::size_t versioned_mark(std::string_view t, std::size_t i) {
  if (t.compare(i, 3, "/*!") == 0) return 3;
  if (t.compare(i, 4, "/*M!") == 0) return 4;
  return 0;
}

}  // namespace tavix_core::sql::detail
