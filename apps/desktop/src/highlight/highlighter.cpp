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
  ts_query_cursor_delete(cursor_);
  ts_parser_delete(parser_);
}

void Highlighter::set_parse_budget(std::uint64_t micros) {
  budget_ = micros;
  ts_parser_set_timeout_micros(parser_, micros);
}

void Highlighter::edit(const TextEdit& e) {
  if (tree_) {
    const TSInputEdit te{static_cast<std::uint32_t>(e.start),
                         static_cast<std::uint32_t>(e.old_end),
                         static_cast<std::uint32_t>(e.new_end),
                         ts_point(e.start_point),
                         ts_point(e.old_end_point),
                         ts_point(e.new_end_point)};
    ts_tree_edit(tree_, &te);
  }
  if (edited_)
    dirty_ = {std::min(moved(dirty_.start, e, e.start), e.start), std::max(moved(dirty_.end, e, e.new_end), e.new_end)};
  else
    dirty_ = {e.start, e.new_end};
  edited_ = true;
  gave_up_ = false;
  ++generation_;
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
  if (!job.done_ || job.generation_ != generation_ || !stale() || text != job.text_) return std::nullopt;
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
  if (!tree_ || from == to) return;
  struct Paint {
    std::uint32_t pattern;
    std::size_t start, end;
    unsigned char style;
  };
  std::vector<Paint> paints;
  // The query runs on each top-level node that meets the range: a query on
  // the root walks every statement before the range.
  auto run = [&](TSNode node) {
    ts_query_cursor_set_byte_range(cursor_, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
    ts_query_cursor_exec(cursor_, query_->query, node);
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor_, &match)) {
      const auto& predicates = query_->predicates[match.pattern_index];
      if (!predicates.empty() && !accepts(predicates, &match, text)) continue;
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        const int style = query_->capture_styles[match.captures[i].index];
        if (style <= 0) continue;
        const TSNode n = match.captures[i].node;
        const std::size_t s = std::max<std::size_t>(ts_node_start_byte(n), from);
        const std::size_t e = std::min<std::size_t>(ts_node_end_byte(n), to);
        if (s < e) paints.push_back({match.pattern_index, s, e, static_cast<unsigned char>(style)});
      }
    }
  };
  const TSNode root = ts_tree_root_node(tree_);
  TSTreeCursor top = ts_tree_cursor_new(root);
  if (ts_tree_cursor_goto_first_child_for_byte(&top, static_cast<std::uint32_t>(from)) >= 0) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&top);
      if (ts_node_start_byte(child) >= to) break;
      run(child);
    } while (ts_tree_cursor_goto_next_sibling(&top));
  }
  ts_tree_cursor_delete(&top);
  // Painted in order of precedence, the winner last.
  const bool later_wins = query_->later_wins;
  std::stable_sort(paints.begin(), paints.end(), [later_wins](const Paint& a, const Paint& b) {
    return later_wins ? a.pattern < b.pattern : a.pattern > b.pattern;
  });
  for (const Paint& p : paints)
    std::fill(out.begin() + static_cast<long>(p.start - from), out.begin() + static_cast<long>(p.end - from), p.style);
}

}  // namespace tavix::highlight
