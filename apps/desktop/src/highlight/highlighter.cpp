#include "highlight/highlighter.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <utility>

#include "highlight/pattern.hpp"
#include "tavix/sql/split.hpp"

namespace tavix::highlight {

namespace {

// Capture names of the grammars' queries that the theme names otherwise.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"conditional", "keyword"},
    {"storageclass", "keyword"},
    {"type.qualifier", "keyword"},
    {"escape", "string.special"},
};

std::string_view alias(std::string_view capture) {
  for (const auto& [from, to] : kAliases)
    if (capture == from) return to;
  return capture;
}

TSPoint ts_point(TextPoint p) { return TSPoint{p.row, p.column}; }

TextPoint advance(TextPoint p, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++p.row;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

TSInputEdit ts_edit(const TextEdit& e) {
  return TSInputEdit{static_cast<std::uint32_t>(e.start),
                     static_cast<std::uint32_t>(e.old_end),
                     static_cast<std::uint32_t>(e.new_end),
                     ts_point(e.start_point),
                     ts_point(e.old_end_point),
                     ts_point(e.new_end_point)};
}

// Where point `p`, at or after the replaced bytes of `e`, lies after it.
TextPoint shifted(TextPoint p, const TextEdit& e) {
  if (p.row != e.old_end_point.row) return {p.row - e.old_end_point.row + e.new_end_point.row, p.column};
  return {e.new_end_point.row, e.new_end_point.column + p.column - e.old_end_point.column};
}

// Point `p` counted from `origin`, which lies at or before it.
TextPoint relative(TextPoint p, TextPoint origin) {
  return {p.row - origin.row, p.row == origin.row ? p.column - origin.column : p.column};
}

// Where a position of the text before `e` lies after it; positions inside
// the replaced bytes go to `inside`.
std::size_t moved(std::size_t at, const TextEdit& e, std::size_t inside) {
  if (at <= e.start) return at;
  if (at >= e.old_end) return at - e.old_end + e.new_end;
  return inside;
}

std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t nl = text.rfind('\n', at == 0 ? 0 : at - 1);
  return at == 0 || nl == std::string_view::npos ? 0 : nl + 1;
}

std::size_t line_end(std::string_view text, std::size_t at) {
  const std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// Sorts and merges touching or overlapping ranges; drops empty ones.
std::vector<ByteRange> merged(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (r.end <= r.start) continue;
    if (!out.empty() && r.start <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

}  // namespace

// One text predicate of a pattern: #match?, #eq? and their #not- forms.
struct TextPredicate {
  std::uint32_t capture = 0;
  bool regex = false;
  bool negated = false;
  // The other side: a string, or a second capture.
  std::string value;
  bool other_is_capture = false;
  std::uint32_t other = 0;
};

namespace {

// Whether a match meets its pattern's text conditions.
bool accepts(const std::vector<TextPredicate>& predicates, const TSQueryMatch* match, std::string_view text) {
  auto text_of = [&](std::uint32_t capture) -> std::string_view {
    for (std::uint16_t i = 0; i < match->capture_count; ++i)
      if (match->captures[i].index == capture) {
        const TSNode n = match->captures[i].node;
        const std::size_t s = std::min<std::size_t>(ts_node_start_byte(n), text.size());
        const std::size_t e = std::min<std::size_t>(ts_node_end_byte(n), text.size());
        return text.substr(s, e - s);
      }
    return {};
  };
  for (const TextPredicate& p : predicates) {
    const std::string_view subject = text_of(p.capture);
    const std::string_view other = p.other_is_capture ? text_of(p.other) : std::string_view(p.value);
    const bool holds = p.regex ? pattern_match(other, subject) : subject == other;
    if (holds == p.negated) return false;
  }
  return true;
}

}  // namespace

TextPoint point_at(std::string_view text, std::size_t offset) {
  return advance(TextPoint{}, text.substr(0, std::min(offset, text.size())));
}

TextEdit text_edit(std::size_t start, TextPoint start_point, std::string_view removed, std::string_view inserted) {
  TextEdit e;
  e.start = start;
  e.old_end = start + removed.size();
  e.new_end = start + inserted.size();
  e.start_point = start_point;
  e.old_end_point = advance(start_point, removed);
  e.new_end_point = advance(start_point, inserted);
  return e;
}

struct Highlighter::Query {
  TSQuery* query = nullptr;
  bool later_wins = true;
  std::vector<int> capture_styles;
  std::vector<std::vector<TextPredicate>> predicates;
  ~Query() { ts_query_delete(query); }
};

namespace {

std::vector<TextPredicate> predicates_of(const TSQuery* query, std::uint32_t pattern) {
  std::vector<TextPredicate> out;
  std::uint32_t count = 0;
  const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &count);
  std::uint32_t i = 0;
  while (i < count) {
    std::uint32_t end = i;
    while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
    // name, capture, capture-or-string
    if (end - i == 3 && steps[i].type == TSQueryPredicateStepTypeString &&
        steps[i + 1].type == TSQueryPredicateStepTypeCapture) {
      std::uint32_t len = 0;
      const char* op = ts_query_string_value_for_id(query, steps[i].value_id, &len);
      const std::string_view name(op, len);
      TextPredicate pred;
      pred.capture = steps[i + 1].value_id;
      pred.negated = name.starts_with("not-");
      const std::string_view base = pred.negated ? name.substr(4) : name;
      pred.regex = base == "match?" || base == "lua-match?";
      if (steps[i + 2].type == TSQueryPredicateStepTypeCapture) {
        pred.other_is_capture = true;
        pred.other = steps[i + 2].value_id;
      } else {
        const char* v = ts_query_string_value_for_id(query, steps[i + 2].value_id, &len);
        pred.value.assign(v, len);
      }
      if (pred.regex || base == "eq?") out.push_back(std::move(pred));
    }
    i = end + 1;
  }
  return out;
}

}  // namespace

// A grammar's query compiled for one style mapping; null with the error's
// byte when it does not fit the language.
struct Highlighter::Compiled {
  std::shared_ptr<const Query> query;
  std::uint32_t error_offset = 0;
};

std::shared_future<Highlighter::Compiled> Highlighter::compiled(const Grammar& grammar, StyleOf style_of,
                                                                bool background) {
  struct Entry {
    const Grammar* grammar;
    StyleOf style_of;
    std::shared_future<Compiled> query;
  };
  static std::mutex mutex;
  static std::vector<Entry> entries;
  const std::lock_guard lock(mutex);
  for (const Entry& e : entries)
    if (e.grammar == &grammar && e.style_of == style_of) return e.query;
  auto compile = [&grammar, style_of] {
    Compiled out;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* ts = ts_query_new(grammar.language, grammar.highlights.data(),
                               static_cast<std::uint32_t>(grammar.highlights.size()), &out.error_offset, &error);
    if (!ts) return out;
    auto q = std::make_shared<Query>();
    q->query = ts;
    q->later_wins = grammar.later_pattern_wins;
    const std::uint32_t captures = ts_query_capture_count(ts);
    for (std::uint32_t i = 0; i < captures; ++i) {
      std::uint32_t len = 0;
      const char* name = ts_query_capture_name_for_id(ts, i, &len);
      q->capture_styles.push_back(style_of(alias(std::string_view(name, len))));
    }
    const std::uint32_t patterns = ts_query_pattern_count(ts);
    for (std::uint32_t p = 0; p < patterns; ++p) q->predicates.push_back(predicates_of(ts, p));
    out.query = std::move(q);
    return out;
  };
  std::shared_future<Compiled> query =
      background ? std::async(std::launch::async, compile).share() : std::async(std::launch::deferred, compile).share();
  entries.push_back({&grammar, style_of, query});
  return query;
}

void Highlighter::prepare(const Grammar& grammar, StyleOf style_of) { compiled(grammar, style_of, true); }

tavix_core::Result<std::unique_ptr<Highlighter>> Highlighter::create(const Grammar& grammar, StyleOf style_of) {
  const std::shared_future<Compiled> pending = compiled(grammar, style_of, false);
  const Compiled& made = pending.get();
  if (!made.query)
    return tavix_core::Error::message("The " + std::string(grammar.name) +
                                      " highlight query does not fit its grammar (error at byte " +
                                      std::to_string(made.error_offset) + ").");
  std::shared_ptr<const Query> shared = made.query;
  std::unique_ptr<Highlighter> h(new Highlighter());
  h->query_ = std::move(shared);
  h->language_ = grammar.language;
  h->parser_ = ts_parser_new();
  ts_parser_set_language(h->parser_, grammar.language);
  h->set_parse_budget(1'000'000);
  h->cursor_ = ts_query_cursor_new();
  return h;
}

Highlighter::~Highlighter() {
  if (tree_) ts_tree_delete(tree_);
  drop_window();
  ts_query_cursor_delete(cursor_);
  ts_parser_delete(parser_);
  if (window_parser_) ts_parser_delete(window_parser_);
}

namespace {
// How far a window may reach above and below the shown bytes, and the
// statements below them it takes in as room for edits.
constexpr std::size_t kWindowAbove = std::size_t{16} * 1024;
constexpr std::size_t kWindowBelow = std::size_t{4} * 1024;
constexpr std::size_t kWindowRoom = 1024;
// The longest a window parse may take.
constexpr std::uint64_t kWindowBudget = 50'000;
// The most edits a window job's result is moved by; past them it is dropped.
constexpr std::size_t kWindowLog = 4096;
}  // namespace

void Highlighter::set_parse_budget(std::uint64_t micros) {
  budget_ = micros;
  ts_parser_set_timeout_micros(parser_, micros);
}

namespace {
// The most edits kept for the first tree; past them it waits for a pause.
constexpr std::size_t kFirstEdits = 100'000;

// The hull of edits `hull` (none: no edits yet) and `e`, after `e`.
ByteRange grown(const ByteRange* hull, const TextEdit& e) {
  if (!hull) return {e.start, e.new_end};
  return {std::min(moved(hull->start, e, e.start), e.start), std::max(moved(hull->end, e, e.new_end), e.new_end)};
}
}  // namespace

void Highlighter::edit(const TextEdit& e) {
  if (tree_) {
    const TSInputEdit te = ts_edit(e);
    ts_tree_edit(tree_, &te);
  }
  if (window_.tree && !window_edit(window_, e)) drop_window();
  if (window_out_ && window_log_.size() <= kWindowLog) window_log_.push_back(e);
  if (window_used_) window_styled_ = {moved(window_styled_.start, e, e.start), moved(window_styled_.end, e, e.new_end)};
  dirty_ = grown(edited_ ? &dirty_ : nullptr, e);
  edited_ = true;
  gave_up_ = false;
  ++generation_;
  if (!tree_ && first_edits_.size() < kFirstEdits) first_edits_.emplace_back(generation_, e);
}

std::vector<ByteRange> Highlighter::parse(std::string_view text) {
  if (!stale()) return {};
  return adopt(ts_parser_parse_string(parser_, tree_, text.data(), static_cast<std::uint32_t>(text.size())), text);
}

std::unique_ptr<ParseJob> Highlighter::start_parse(std::string text) const {
  std::unique_ptr<ParseJob> job(new ParseJob());
  job->text_ = std::move(text);
  job->generation_ = generation_;
  job->parser_ = ts_parser_new();
  ts_parser_set_language(job->parser_, language_);
  ts_parser_set_timeout_micros(job->parser_, budget_);
  ts_parser_set_cancellation_flag(job->parser_, &job->cancelled_);
  // A shallow copy: edits of ours copy what they change, the job's stays.
  if (tree_) job->old_ = ts_tree_copy(tree_);
  return job;
}

std::optional<std::vector<ByteRange>> Highlighter::finish_parse(ParseJob& job, std::string_view text) {
  if (!job.done_ || !stale()) return std::nullopt;
  if (job.generation_ != generation_) {
    // Typing into a long script before its first tree lands would keep it
    // plain: the first tree is taken, moved by the edits since its snapshot.
    std::erase_if(first_edits_, [&](const auto& logged) { return logged.first <= job.generation_; });
    if (tree_ || !job.fresh_ || first_edits_.empty() || first_edits_.front().first != job.generation_ + 1 ||
        first_edits_.back().first != generation_)
      return std::nullopt;
    tree_ = job.fresh_;
    job.fresh_ = nullptr;
    ByteRange hull;
    for (std::size_t i = 0; i < first_edits_.size(); ++i) {
      const TSInputEdit te = ts_edit(first_edits_[i].second);
      ts_tree_edit(tree_, &te);
      hull = grown(i == 0 ? nullptr : &hull, first_edits_[i].second);
    }
    first_edits_.clear();
    dirty_ = hull;
    return std::vector<ByteRange>{{0, text.size()}};
  }
  if (text != job.text_) return std::nullopt;
  if (!job.fresh_ && std::atomic_ref<std::size_t>(job.cancelled_).load()) return std::nullopt;
  TSTree* fresh = job.fresh_;
  job.fresh_ = nullptr;
  // No edit since the snapshot: the job's old tree is ours, and so are the
  // ranges it found.
  return adopt(fresh, text, &job.retired_, job.old_ ? &job.changed_ : nullptr);
}

namespace {
std::vector<ByteRange> changed_ranges(const TSTree* old, const TSTree* fresh) {
  std::vector<ByteRange> out;
  std::uint32_t count = 0;
  TSRange* changed = ts_tree_get_changed_ranges(old, fresh, &count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back({changed[i].start_byte, changed[i].end_byte});
  free(changed);  // NOLINT: tree-sitter's allocation
  return out;
}
}  // namespace

std::vector<ByteRange> Highlighter::adopt(TSTree* fresh, std::string_view text, TSTree** retired,
                                          const std::vector<ByteRange>* changed) {
  // The edited lines: their bytes are new, and a text predicate may judge
  // an unchanged node differently.
  std::vector<ByteRange> out;
  if (edited_ && tree_) {
    const std::size_t from = std::min(dirty_.start, text.size()), to = std::min(dirty_.end, text.size());
    out.push_back({line_start(text, from), line_end(text, to)});
  }
  TSTree* old = tree_;
  if (!fresh) {
    // Out of time: start over at the next try, keep styling with the old tree.
    ts_parser_reset(parser_);
    gave_up_ = true;
    return out;
  }
  tree_ = fresh;
  first_edits_.clear();
  // What the window styled takes the whole tree's styles; the window stays
  // for the next edits (the text before it is what it was).
  if (window_used_) out.push_back(window_styled_);
  window_used_ = false;
  if (!old) {
    out.push_back({0, text.size()});
  } else {
    const std::vector<ByteRange> found = changed ? std::vector<ByteRange>() : changed_ranges(old, tree_);
    const std::vector<ByteRange>& ranges = changed ? *changed : found;
    out.insert(out.end(), ranges.begin(), ranges.end());
    if (retired)
      *retired = old;
    else
      ts_tree_delete(old);
  }
  edited_ = false;
  for (ByteRange& r : out) r.end = std::min(r.end, text.size());
  return merged(std::move(out));
}

ParseJob::~ParseJob() { free_trees(); }

void ParseJob::free_trees() {
  for (TSTree** t : {&old_, &fresh_, &retired_}) {
    if (*t) ts_tree_delete(*t);
    *t = nullptr;
  }
  if (parser_) ts_parser_delete(parser_);
  parser_ = nullptr;
  text_ = {};
  changed_ = {};
}

void ParseJob::run() {
  if (done_) return;
  fresh_ = ts_parser_parse_string(parser_, old_, text_.data(), static_cast<std::uint32_t>(text_.size()));
  if (fresh_ && old_) changed_ = changed_ranges(old_, fresh_);
  done_ = true;
}

void ParseJob::cancel() { std::atomic_ref<std::size_t>(cancelled_).store(1); }

void Highlighter::style(std::string_view text, std::size_t from, std::size_t to,
                        std::vector<unsigned char>& out) const {
  to = std::min(to, text.size());
  from = std::min(from, to);
  out.assign(to - from, 0);
  if (from == to) return;
  const bool behind = !tree_ || edited_;
  if (!behind || !window_used_ || !window_.tree || window_.bounds.start > text.size()) {
    if (tree_) style_tree(tree_, text, 0, from, to, out.data());
    return;
  }
  // The whole tree is behind the edits: the window's bytes take the window.
  const std::size_t end = std::min(window_.bounds.end, text.size());
  const std::size_t ws = std::clamp(window_.bounds.start, from, to);
  const std::size_t we = std::clamp(end, ws, to);
  if (tree_) style_tree(tree_, text, 0, from, ws, out.data());
  style_tree(window_.tree, text.substr(window_.bounds.start, end - window_.bounds.start), window_.bounds.start, ws, we,
             out.data() + (ws - from));
  if (tree_) style_tree(tree_, text, 0, we, to, out.data() + (we - from));
}

void Highlighter::style_tree(const TSTree* tree, std::string_view text, std::size_t base, std::size_t from,
                             std::size_t to, unsigned char* out) const {
  if (from >= to) return;
  struct Paint {
    std::uint32_t pattern;
    std::size_t start, end;
    unsigned char style;
  };
  std::vector<Paint> paints;
  // In the tree's own bytes.
  const std::size_t lo = from - base, hi = to - base;
  // The query runs on each top-level node that meets the range: a query on
  // the root walks every statement before the range.
  auto run = [&](TSNode node) {
    ts_query_cursor_set_byte_range(cursor_, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
    ts_query_cursor_exec(cursor_, query_->query, node);
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor_, &match)) {
      const auto& predicates = query_->predicates[match.pattern_index];
      if (!predicates.empty() && !accepts(predicates, &match, text)) continue;
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        const int style = query_->capture_styles[match.captures[i].index];
        if (style <= 0) continue;
        const TSNode n = match.captures[i].node;
        const std::size_t s = std::max<std::size_t>(ts_node_start_byte(n), lo);
        const std::size_t e = std::min<std::size_t>(ts_node_end_byte(n), hi);
        if (s < e) paints.push_back({match.pattern_index, s, e, static_cast<unsigned char>(style)});
      }
    }
  };
  const TSNode root = ts_tree_root_node(tree);
  TSTreeCursor top = ts_tree_cursor_new(root);
  if (ts_tree_cursor_goto_first_child_for_byte(&top, static_cast<std::uint32_t>(lo)) >= 0) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&top);
      if (ts_node_start_byte(child) >= hi) break;
      run(child);
    } while (ts_tree_cursor_goto_next_sibling(&top));
  }
  ts_tree_cursor_delete(&top);
  // Painted in order of precedence, the winner last.
  const bool later_wins = query_->later_wins;
  std::stable_sort(paints.begin(), paints.end(), [later_wins](const Paint& a, const Paint& b) {
    return later_wins ? a.pattern < b.pattern : a.pattern > b.pattern;
  });
  for (const Paint& p : paints) std::fill(out + (p.start - lo), out + (p.end - lo), p.style);
}

std::optional<Highlighter::Window> Highlighter::window_over(std::string_view text, ByteRange shown) const {
  const TSNode root = ts_tree_root_node(tree_);
  const auto size = static_cast<std::uint32_t>(text.size());
  Window w;
  TSTreeCursor c = ts_tree_cursor_new(root);
  // From the statement holding the first shown byte, or the one before.
  TSNode first = ts_tree_cursor_goto_first_child_for_byte(&c, static_cast<std::uint32_t>(shown.start)) >= 0
                     ? ts_tree_cursor_current_node(&c)
                     : TSNode{};
  if (ts_node_is_null(first) || !ts_node_is_named(first) || ts_node_start_byte(first) > shown.start) {
    const std::uint32_t n = ts_node_named_child_count(root);
    first = ts_node_is_null(first) ? (n > 0 ? ts_node_named_child(root, n - 1) : TSNode{})
                                   : ts_node_prev_named_sibling(first);
  }
  if (!ts_node_is_null(first) && ts_node_start_byte(first) <= shown.start) {
    w.bounds.start = ts_node_start_byte(first);
    const TSPoint p = ts_node_start_point(first);
    w.start_point = {p.row, p.column};
  }
  // To the end of the statement holding the last shown byte and those
  // ending soon after it, with their semicolons.
  ts_tree_cursor_reset(&c, root);
  const std::size_t reach = shown.end + kWindowRoom;
  if (ts_tree_cursor_goto_first_child_for_byte(&c, static_cast<std::uint32_t>(shown.end)) < 0) {
    w.bounds.end = size;
  } else {
    w.bounds.end = ts_node_end_byte(ts_tree_cursor_current_node(&c));
    bool more = true;
    while ((more = ts_tree_cursor_goto_next_sibling(&c))) {
      const TSNode next = ts_tree_cursor_current_node(&c);
      if (ts_node_is_named(next) && ts_node_end_byte(next) > reach) break;
      w.bounds.end = ts_node_end_byte(next);
    }
    // Past the last statement: to the end, with the blanks after it.
    if (!more) w.bounds.end = size;
  }
  ts_tree_cursor_delete(&c);
  w.bounds.end = std::min<std::size_t>(w.bounds.end, size);
  w.to_end = w.bounds.end == size;
  if (shown.start - w.bounds.start > kWindowAbove || w.bounds.end > shown.end + kWindowBelow ||
      w.bounds.end < shown.end)
    return std::nullopt;
  return w;
}

void Highlighter::drop_window() {
  if (window_.tree) retired_.trees_.push_back(window_.tree);
  window_ = Window{};
}

Retired::Retired(Retired&& other) noexcept : trees_(std::exchange(other.trees_, {})) {}

Retired& Retired::operator=(Retired&& other) noexcept {
  if (this != &other) {
    free();
    trees_ = std::exchange(other.trees_, {});
  }
  return *this;
}

void Retired::free() {
  for (TSTree* t : trees_) ts_tree_delete(t);
  trees_ = {};
}

bool Highlighter::window_edit(Window& w, const TextEdit& e) {
  ByteRange& b = w.bounds;
  if (e.start > b.end || (e.start == b.end && !w.to_end)) return true;
  if (e.start < b.start) {
    if (e.old_end > b.start) return false;
    // Above the window: it moves.
    b = {b.start - e.old_end + e.new_end, b.end - e.old_end + e.new_end};
    w.start_point = shifted(w.start_point, e);
    return true;
  }
  if (e.old_end > b.end) return false;
  TextEdit in = e;
  in.start -= b.start;
  in.old_end -= b.start;
  in.new_end -= b.start;
  in.start_point = relative(e.start_point, w.start_point);
  in.old_end_point = relative(e.old_end_point, w.start_point);
  in.new_end_point = relative(e.new_end_point, w.start_point);
  const TSInputEdit te = ts_edit(in);
  ts_tree_edit(w.tree, &te);
  b.end = b.end - e.old_end + e.new_end;
  w.edited = true;
  return true;
}

std::optional<Highlighter::Window> Highlighter::window_by_statements(std::string_view text, ByteRange shown,
                                                                     std::uint32_t shown_row) const {
  // The splitter reads a stretch around the view: a statement it finds cut
  // at either end of the stretch may run further, and makes no window.
  const std::size_t lo = line_start(text, shown.start > kWindowAbove ? shown.start - kWindowAbove : 0);
  const std::size_t hi = std::min(text.size(), shown.end + kWindowBelow);
  Window w;
  w.bounds = {line_start(text, shown.start), shown.end};
  for (const tavix_core::sql::Statement& st : tavix_core::sql::split(text.substr(lo, hi - lo))) {
    const std::size_t s0 = lo + st.start, s1 = lo + st.end;
    if (s1 < shown.start) continue;
    if (s0 < shown.end || s1 <= shown.end + kWindowRoom) {
      if ((s0 == lo && lo > 0) || (s1 == hi && hi < text.size())) return std::nullopt;
      w.bounds = {std::min(w.bounds.start, s0), std::max(w.bounds.end, s1)};
    } else {
      break;
    }
  }
  // With the delimiter and the rest of the last line.
  w.bounds.end = std::min(line_end(text, w.bounds.end), hi);
  w.to_end = w.bounds.end == text.size();
  // Counted back from the shown line (the window starts at or above it),
  // not from the top of the text.
  const std::string_view above = text.substr(w.bounds.start, shown.start - w.bounds.start);
  w.start_point = {shown_row - static_cast<std::uint32_t>(std::count(above.begin(), above.end(), '\n')),
                   static_cast<std::uint32_t>(w.bounds.start - line_start(text, w.bounds.start))};
  return w;
}

std::unique_ptr<WindowJob> Highlighter::start_window(std::string_view text, ByteRange shown, std::uint32_t shown_row) {
  if ((tree_ && !edited_) || window_out_) return nullptr;
  shown.end = std::min(shown.end, text.size());
  shown.start = std::min(shown.start, shown.end);
  // A window the view left, or one grown far past it by edits, is made again.
  const std::size_t most = shown.end - shown.start + kWindowAbove + kWindowBelow;
  std::optional<Window> made;
  if (!window_.tree || window_.bounds.start > shown.start || window_.bounds.end < shown.end ||
      window_.bounds.end - window_.bounds.start > most) {
    drop_window();
    made = tree_ ? window_over(text, shown) : window_by_statements(text, shown, shown_row);
    // Edits above the window reach the shown bytes: no window helps; nor
    // does one over the whole text, which the whole parse reads as fast.
    if (!made || (tree_ && dirty_.start < made->bounds.start) || (made->bounds.start == 0 && made->to_end)) return {};
  } else if (!window_.edited) {
    return nullptr;
  }
  const Window& w = made ? *made : window_;
  std::unique_ptr<WindowJob> job(new WindowJob());
  job->text_ = std::string(text.substr(w.bounds.start, w.bounds.end - w.bounds.start));
  job->bounds_ = w.bounds;
  job->start_point_ = w.start_point;
  job->to_end_ = w.to_end;
  // A shallow copy, as for the whole parse.
  if (w.tree) job->old_ = ts_tree_copy(w.tree);
  job->parser_ = std::exchange(window_parser_, nullptr);
  if (!job->parser_) {
    job->parser_ = ts_parser_new();
    ts_parser_set_language(job->parser_, language_);
  }
  ts_parser_set_timeout_micros(job->parser_, kWindowBudget);
  window_out_ = true;
  window_log_.clear();
  return job;
}

std::vector<ByteRange> Highlighter::finish_window(WindowJob& job, std::string_view text) {
  if (!window_out_ || !job.done()) return {};
  window_out_ = false;
  const std::vector<TextEdit> log = std::move(window_log_);
  window_log_.clear();
  if (!window_parser_ && job.fresh_) window_parser_ = std::exchange(job.parser_, nullptr);
  // The whole tree caught up meanwhile.
  if (tree_ && !edited_) return {};
  // Out of time: the next edit starts a window from scratch (on a worker,
  // so broken text costs no UI time).
  if (!job.fresh_) {
    drop_window();
    return {};
  }
  if (log.size() > kWindowLog) return {};
  Window w;
  w.tree = std::exchange(job.fresh_, nullptr);
  w.bounds = job.bounds_;
  w.start_point = job.start_point_;
  w.to_end = job.to_end_;
  for (const TextEdit& e : log)
    if (!window_edit(w, e)) {
      retired_.trees_.push_back(w.tree);
      return {};
    }
  drop_window();
  window_ = w;
  const ByteRange b{std::min(w.bounds.start, text.size()), std::min(w.bounds.end, text.size())};
  window_styled_ =
      window_used_ ? ByteRange{std::min(window_styled_.start, b.start), std::max(window_styled_.end, b.end)} : b;
  window_used_ = true;
  return {b};
}

WindowJob::~WindowJob() { free_trees(); }

void WindowJob::free_trees() {
  for (TSTree** t : {&old_, &fresh_}) {
    if (*t) ts_tree_delete(*t);
    *t = nullptr;
  }
  if (parser_) ts_parser_delete(parser_);
  parser_ = nullptr;
  text_ = {};
}

void WindowJob::run() {
  if (done()) return;
  fresh_ = ts_parser_parse_string(parser_, old_, text_.data(), static_cast<std::uint32_t>(text_.size()));
  done_.store(true, std::memory_order_release);
}

bool WindowJob::done() const { return done_.load(std::memory_order_acquire); }

bool Highlighter::current_over(ByteRange shown) const {
  if (tree_ && !edited_) return true;
  // Bytes above the window take the whole tree: no edit may lie there.
  return window_used_ && window_.tree && !window_.edited && (!tree_ || dirty_.start >= window_.bounds.start) &&
         window_.bounds.start <= shown.start && (shown.end <= window_.bounds.end || window_.to_end);
}

}  // namespace tavix::highlight
