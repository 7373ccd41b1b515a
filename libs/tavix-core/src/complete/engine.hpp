#pragma once
// Internals of the completion engine shared by its source files.

#include <algorithm>
#include <cstdint>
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
  /// The name before the qualifier's own dot (`schema` of "schema.table.|").
  std::optional<std::string> qualifier_schema;
  /// End of the range an accepted candidate replaces.
  std::size_t word_end = 0;
};

/// One item of a subquery's select list: the name it gives its column, or
/// for `*` and `q.*` the tables whose columns it stands for.
struct OutputColumn {
  std::string name;
  bool star = false;
  /// The `q` of `q.*`; empty for a bare `*`.
  std::string star_of;
};

/// A common table expression's name and its text as SQL.
struct Cte {
  std::string name;
  std::string insert;
  /// Its column list, else its select list.
  std::vector<OutputColumn> outputs;
  /// The level of its body, whose tables a `*` names.
  std::uint32_t level = 0;
};

/// A parenthesised join with an alias, `(a JOIN b ON ...) x`, or a subquery
/// in FROM: outside its parentheses only the alias names the tables inside.
struct JoinGroup {
  std::string alias;
  /// The alias as SQL text.
  std::string qualifier;
  /// Offsets of the parentheses from the statement's start.
  std::size_t open = 0;
  std::size_t close = 0;
  /// For a subquery in FROM, `(SELECT ...) x`: the level inside it, whose
  /// tables the alias names, and the level around it. Zero for a join group.
  std::uint32_t inner = 0;
  std::uint32_t around = 0;
  /// For a subquery: its column list, else its select list, when `listed`.
  std::vector<OutputColumn> outputs;
  bool listed = false;
};

/// What the statement's tokens name.
struct StatementNames {
  std::vector<TableRef> refs;
  /// Index of each reference's last name token.
  std::vector<std::size_t> last_tokens;
  /// The subquery level of each reference (0 is the statement itself).
  std::vector<std::uint32_t> levels;
  std::vector<Cte> ctes;
  /// By opening parenthesis, an enclosing group before those inside it.
  std::vector<JoinGroup> groups;
  /// The level in effect after each token.
  std::vector<std::uint32_t> level_after;
  /// The level around each level; 0's is itself.
  std::vector<std::uint32_t> parent;

  /// The level at `offset` (from the statement's start).
  std::uint32_t level_at(const std::vector<Tok>& toks, std::size_t offset) const;
  /// Whether a statement part at level `from` sees names of `level`: its own
  /// and those of the levels around it.
  bool sees(std::uint32_t from, std::uint32_t level) const;
};

/// Table references and CTE names of the statement's tokens. A "(" followed
/// by SELECT, WITH or VALUES opens a subquery level of its own. A word that
/// starts at offset `typed_at` is being typed and never read as an alias.
StatementNames statement_names(const std::vector<Tok>& toks, Driver dialect,
                               std::size_t typed_at = static_cast<std::size_t>(-1));

/// `fuzzy` for a candidate whose ASCII letters are already lower-cased.
std::optional<std::int32_t> fuzzy_lowered(std::string_view lowered, std::string_view typed);

/// The candidates of one request that can still reach the result: one per
/// (label, kind), the best scored (the earliest of equals), which is what
/// sorting and then dropping later duplicates keeps; and of those only the
/// 200 best so far, since a candidate below the 200th can never come back
/// (later ones only raise the bar). Insert and detail texts are built only
/// for candidates that are kept when offered.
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

  /// The same for a label whose ASCII-lower-cased form is at hand.
  template <class MakeInsert, class MakeDetail>
  void add_lowered(std::string_view label, std::string_view lowered, CompletionKind kind, std::int32_t bonus,
                   MakeInsert make_insert, MakeDetail make_detail) {
    auto s = fuzzy_lowered(lowered, typed_);
    if (s) offer(label, kind, bonus + *s, make_insert, make_detail);
  }

  /// A candidate with a score of its own.
  template <class MakeInsert, class MakeDetail>
  void offer(std::string_view label, CompletionKind kind, std::int32_t score, MakeInsert make_insert,
             MakeDetail make_detail) {
    // Below the 200th it could not even replace a kept one of its label.
    if (live_ >= kMaxCompletions && !beats_worst(score, label)) return;
    auto it = index_.find(Key{label, kind});
    if (it != index_.end()) {
      if (items_[it->second].score >= score) return;
      drop(it->second);
    }
    const auto at = static_cast<std::uint32_t>(items_.size());
    items_.push_back({std::string(label), make_insert(), make_detail(), score, kind});
    dead_.push_back(0);
    index_.emplace(Key{items_.back().label, kind}, at);
    heap_.push_back(at);
    std::push_heap(heap_.begin(), heap_.end(), Better{this});
    ++live_;
    if (live_ > kMaxCompletions) drop(worst());
  }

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
  // The ranking order: score, then shorter label, then label bytes, then
  // the order offered. The heap's top is the worst kept candidate.
  struct Better {
    const Candidates* c;
    bool operator()(std::uint32_t x, std::uint32_t y) const {
      const Completion& a = c->items_[x];
      const Completion& b = c->items_[y];
      if (a.score != b.score) return a.score > b.score;
      if (a.label.size() != b.label.size()) return a.label.size() < b.label.size();
      if (int cmp = a.label.compare(b.label)) return cmp < 0;
      return x < y;
    }
  };

  // A new candidate (offered after every kept one) ranks above the worst.
  bool beats_worst(std::int32_t score, std::string_view label) {
    const Completion& w = items_[worst()];
    if (score != w.score) return score > w.score;
    if (label.size() != w.label.size()) return label.size() < w.label.size();
    return label.compare(w.label) < 0;
  }

  // The worst kept candidate; candidates replaced by a better one of their
  // label leave the heap here.
  std::uint32_t worst() {
    while (dead_[heap_.front()]) {
      std::pop_heap(heap_.begin(), heap_.end(), Better{this});
      heap_.pop_back();
    }
    return heap_.front();
  }

  void drop(std::uint32_t i) {
    index_.erase(Key{items_[i].label, items_[i].kind});
    dead_[i] = 1;
    --live_;
    if (!heap_.empty() && heap_.front() == i) {
      std::pop_heap(heap_.begin(), heap_.end(), Better{this});
      heap_.pop_back();
    }
  }

  std::string_view typed_;
  std::deque<Completion> items_;  // a deque: labels never move, the keys view them
  std::vector<char> dead_;
  std::vector<std::uint32_t> heap_;
  std::size_t live_ = 0;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
};

/// Every candidate of the request.
void candidates(const Request& rq, Candidates& out);

/// Best first (score, then shorter label, then label bytes, then the order
/// offered), cut to 200; empty when the one candidate left is the typed word.
std::vector<Completion> rank(std::vector<Completion> list, std::string_view typed);

}  // namespace tavix_core::complete::detail
