// The statement under the cursor without splitting the whole script: the
// scan stops once the answer is known, and on a large script it resumes from
// a scanner copy kept from an earlier call on the same thread, taken before
// the first byte that changed since.

#include <algorithm>
#include <cstring>
#include <optional>

#include "split_scan.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

using detail::DialectScan;
using detail::MysqlScan;

// Scripts below this size are scanned from their start every time.
constexpr std::size_t kMemoMin = std::size_t{32} * 1024;
// Bytes between two kept scanner copies.
constexpr std::size_t kMarkEvery = std::size_t{4} * 1024;

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool psql = false;  // holds psql commands its text leaves out
};

// What the answer needs of the statements found before a point.
struct Seen {
  std::optional<Span> first;
  std::optional<Span> last;
};

template <class Scan>
struct Mark {
  Scan scan;
  Seen seen;
};

template <class Scan>
class Locate {
 public:
  Locate(std::size_t cursor, Seen seen, std::vector<Mark<Scan>>* marks, std::size_t next_mark)
      : cursor_(cursor), seen_(seen), marks_(marks), next_mark_(next_mark) {}

  void statement(std::size_t a, std::size_t b, bool psql) {
    if (!seen_.first) seen_.first = Span{a, b, psql};
    if (a > cursor_) {
      past_ = true;
      return;
    }
    seen_.last = Span{a, b, psql};
  }

  // Repeat counts do not move statements.
  static void go(std::uint64_t) {}
  static void client(std::size_t, std::size_t, ClientCommand::Effect = {}, std::size_t = 0) {}

  // Every later statement starts after the cursor: the answer is known.
  bool done(std::size_t start) const { return past_ || (seen_.last && start > cursor_); }

  void line(const Scan& scan) {
    if (!marks_ || scan.pos() < next_mark_) return;
    marks_->push_back({scan, seen_});
    next_mark_ = scan.pos() + kMarkEvery;
  }

  // The rules (one that starts at the cursor, else the first that holds it
  // or ends at most one byte before it, else the last before it, else the
  // first of the script) all give the last statement that starts at or
  // before the cursor when there is one: ranges are ordered, and the one
  // after a statement starts at least one byte past its end.
  std::optional<Span> answer() const { return seen_.last ? seen_.last : seen_.first; }

 private:
  std::size_t cursor_;
  Seen seen_;
  std::vector<Mark<Scan>>* marks_;
  std::size_t next_mark_;
  bool past_ = false;
};

// The scanner copies of the last large script seen on this thread, each
// valid for that script.
template <class Scan>
struct Memo {
  Driver dialect = Driver::Mysql;
  ValueQuoting quoting;
  std::string script;
  std::vector<Mark<Scan>> marks;
};

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

template <class Scan>
std::optional<Span> locate(Scan fresh, Memo<Scan>& memo, std::string_view script, std::size_t cursor, Driver dialect,
                           const ValueQuoting& quoting) {
  if (script.size() < kMemoMin) {
    Locate<Scan> loc(cursor, {}, nullptr, 0);
    fresh.run(loc);
    return loc.answer();
  }
  if (memo.dialect != dialect || memo.quoting != quoting) {
    memo.dialect = dialect;
    memo.quoting = quoting;
    memo.script.clear();
    memo.marks.clear();
  }
  const std::size_t same = common_prefix(memo.script, script);
  auto& marks = memo.marks;
  std::size_t keep = marks.size();
  while (keep > 0 && (marks[keep - 1].scan.pos() > cursor || marks[keep - 1].scan.read_until() > same)) --keep;
  marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(keep), marks.end());

  std::optional<Span> found;
  if (keep == 0) {
    Locate<Scan> loc(cursor, {}, &marks, kMarkEvery);
    fresh.run(loc);
    found = loc.answer();
  } else {
    Scan scan = marks.back().scan;
    scan.rebind(script);
    Locate<Scan> loc(cursor, marks.back().seen, &marks, scan.pos() + kMarkEvery);
    scan.run(loc);
    found = loc.answer();
  }
  // Every kept copy is valid for the script stored beside it.
  memo.script.resize(same);
  memo.script.append(script.substr(same));
  for (auto& m : marks) m.scan.rebind(memo.script);
  return found;
}

}  // namespace

std::optional<Statement> statement_at_for(std::string_view script, std::size_t cursor, Driver dialect) {
  return statement_at_for(script, cursor, dialect, ValueQuoting{});
}

std::optional<Statement> statement_at_for(std::string_view script, std::size_t cursor, Driver dialect,
                                          const ValueQuoting& quoting) {
  thread_local Memo<MysqlScan> mysql_memo;
  thread_local Memo<DialectScan> dialect_memo;
  const LexConfig cfg = lex_config_for(dialect, quoting);
  const std::optional<Span> s =
      dialect == Driver::Mysql
          ? locate(MysqlScan(script, cfg), mysql_memo, script, cursor, dialect, quoting)
          : locate(DialectScan(script, dialect, quoting), dialect_memo, script, cursor, dialect, quoting);
  if (!s) return std::nullopt;
  return Statement{detail::statement_text(script, s->start, s->end, s->psql, cfg), s->start, s->end};
}

std::optional<Statement> statement_at(std::string_view script, std::size_t cursor) {
  return statement_at_for(script, cursor, Driver::Mysql);
}

}  // namespace tavix_core::sql
