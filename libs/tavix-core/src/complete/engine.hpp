#pragma once
// Internals of the completion engine shared by its source files.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/complete/complete.hpp"
#include "tavix/complete/fuzzy.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete::detail {

inline constexpr std::size_t kMaxCompletions = 200;

using chars::iequals;
using chars::istarts_with;
using chars::lowered;

/// One completion request after steps 1 to 3 (statement, literals, word).
struct Request {
  Driver dialect = Driver::Mysql;
  std::string_view text;
  /// The working range [lo, hi) of `text`.
  std::size_t lo = 0;
  std::size_t hi = 0;
  std::size_t cursor = 0;
  std::size_t word_start = 0;
  const Catalog* catalog = nullptr;
  const std::vector<std::string>* databases = nullptr;
  /// The typed word, ASCII-lower-cased.
  std::string typed;
  std::optional<std::string> qualifier;
};

/// A common table expression's name and its text as SQL.
struct Cte {
  std::string name;
  std::string insert;
};

/// What the statement's tokens name.
struct StatementNames {
  std::vector<TableRef> refs;
  /// Index of each reference's last name token.
  std::vector<std::size_t> last_tokens;
  std::vector<Cte> ctes;
};

/// Table references and CTE names of the statement's tokens.
StatementNames statement_names(const std::vector<Tok>& toks, Driver dialect);

/// The candidates of one request, one per (label, kind): of several with
/// the same label and kind only the best scored (the earliest of equals)
/// is kept, which is what sorting and then dropping later duplicates keeps.
/// Insert and detail texts are built only for candidates that are kept.
class Candidates {
 public:
  explicit Candidates(std::string_view typed) : typed_(typed) {}

  /// A candidate scored `fuzzy(label, typed) + bonus`; dropped on no match.
  template <class MakeInsert, class MakeDetail>
  void add(std::string_view label, CompletionKind kind, std::int32_t bonus, MakeInsert make_insert,
           MakeDetail make_detail) {
    auto s = fuzzy(label, typed_);
    if (s) offer(label, kind, bonus + *s, make_insert, make_detail);
  }

  /// A candidate with a score of its own.
  template <class MakeInsert, class MakeDetail>
  void offer(std::string_view label, CompletionKind kind, std::int32_t score, MakeInsert make_insert,
             MakeDetail make_detail) {
    auto it = index_.find(Key{label, kind});
    if (it != index_.end()) {
      if (items_[it->second].score >= score) return;
      dead_[it->second] = 1;
      index_.erase(it);
    }
    items_.push_back({std::string(label), make_insert(), make_detail(), score, kind});
    dead_.push_back(0);
    index_.emplace(Key{items_.back().label, kind}, items_.size() - 1);
  }

  std::size_t size() const { return index_.size(); }

  /// A candidate with this label and kind is already kept.
  bool seen(std::string_view label, CompletionKind kind) const { return index_.count(Key{label, kind}) > 0; }

  /// The kept candidates in the order they were offered.
  std::vector<Completion> take();

 private:
  struct Key {
    std::string_view label;
    CompletionKind kind;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<std::string_view>{}(k.label) * 31 + static_cast<std::size_t>(k.kind);
    }
  };

  std::string_view typed_;
  std::deque<Completion> items_;  // a deque: labels never move, the keys view them
  std::vector<char> dead_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
};

/// Every candidate of the request.
void candidates(const Request& rq, Candidates& out);

/// Best first (score, then shorter label, then label bytes, then the order
/// offered), cut to 200; empty when the one candidate left is the typed word.
std::vector<Completion> rank(std::vector<Completion> list, std::string_view typed);

}  // namespace tavix_core::complete::detail
