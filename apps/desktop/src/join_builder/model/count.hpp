#pragma once
// The state of one region count and how an execution's result becomes one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavix_core {
class Execution;
}

namespace tavix::join_builder {

/// One region count: running, its three numbers, or a message instead.
struct Count {
  struct Counting {
    friend bool operator==(const Counting&, const Counting&) = default;
  };
  struct Done {
    std::uint64_t a_only = 0;   ///< left rows without a match
    std::uint64_t matched = 0;  ///< matched pairs
    std::uint64_t b_only = 0;   ///< right rows without a match
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::variant<Counting, Done, Message> state;

  bool counting() const { return std::holds_alternative<Counting>(state); }
  const Done* done() const { return std::get_if<Done>(&state); }
  const Message* message() const { return std::get_if<Message>(&state); }
  friend bool operator==(const Count&, const Count&) = default;
};

/// A cell as a count: blanks trimmed, an optional "+", decimal digits; a
/// missing cell or any other text gives 0.
std::uint64_t count_cell(const std::optional<std::string>& cell);

/// The count an ended execution gives: its error as a message; else row 0
/// of the last result set with columns (or the last one) read as a_only,
/// matched and b_only; "No result" without result sets.
Count count_of(const tavix_core::Execution& execution);

/// "Counting took longer than {} s and was stopped" with the limit in
/// seconds (8 gives "8", 300 ms gives "0.3").
std::string timed_out_text(double seconds);

}  // namespace tavix::join_builder
