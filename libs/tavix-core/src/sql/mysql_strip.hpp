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
  /// Appends the stripped form of `piece` to `out`.
  void feed(std::string_view piece, std::string& out);

 private:
  enum class State { Code, Quote, Backtick, LineComment, BlockComment };
  State state_ = State::Code;
  char quote_ = 0;
  bool escape_ = false;  // inside a quote, the next byte is escaped
};

}  // namespace tavix_core::sql::detail
