#pragma once
// Incremental syntax highlighting of one editor's text: a tree-sitter tree
// kept up to date edit by edit, and the grammar's highlight query turned into
// one style number per byte.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/grammar.hpp"
#include "tavix/lib/error.hpp"

struct TSLanguage;
struct TSParser;
struct TSQuery;
struct TSQueryCursor;
struct TSTree;

namespace tavix::highlight {

/// A place in a text: line from 0 and byte column in the line.
struct TextPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

/// One change of a text: bytes [start, old_end) became [start, new_end).
struct TextEdit {
  std::size_t start = 0, old_end = 0, new_end = 0;
  TextPoint start_point, old_end_point, new_end_point;
};

/// The point of byte `offset` of `text` (a scan for line feeds).
TextPoint point_at(std::string_view text, std::size_t offset);
/// The edit replacing `removed` by `inserted` at byte `start`, which lies at `start_point`.
TextEdit text_edit(std::size_t start, TextPoint start_point, std::string_view removed, std::string_view inserted);

/// A text condition of a query pattern (#match?, #eq?).
struct TextPredicate;

/// A range [start, end) of bytes.
struct ByteRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// Maps a capture name of a query ("keyword", "string.special") to a style
/// number; 0 is plain text.
using StyleOf = int (*)(std::string_view capture);

class Highlighter;

/// A parse of a snapshot of the text that runs on another thread: made by
/// `Highlighter::start_parse` on the UI thread, `run` anywhere, the result
/// taken by `Highlighter::finish_parse` on the UI thread.
class ParseJob {
 public:
  ~ParseJob();
  ParseJob(const ParseJob&) = delete;
  ParseJob& operator=(const ParseJob&) = delete;
  /// Parses the snapshot from the old tree, and finds what changed between
  /// the two (a walk of both trees); any thread, once.
  void run();
  /// Asks a running parse to stop soon; any thread.
  void cancel();
  /// Frees what the job holds: its trees, among them the highlighter's old
  /// tree once its result is taken (an O(n) walk), its parser and its copy
  /// of the text; any thread, after the result.
  void free_trees();

 private:
  friend class Highlighter;
  ParseJob() = default;

  std::string text_;
  std::uint64_t generation_ = 0;
  const TSLanguage* language_ = nullptr;
  std::uint64_t budget_ = 0;
  TSParser* parser_ = nullptr;
  // The old tree, edited up to the snapshot, and the new one.
  TSTree* old_ = nullptr;
  TSTree* fresh_ = nullptr;
  TSTree* retired_ = nullptr;
  // The ranges where the new tree differs from the old one.
  std::vector<ByteRange> changed_;
  bool done_ = false;
  std::size_t cancelled_ = 0;
};

/// A parse of the window's statements (a few kilobytes around the view) off
/// the UI thread: made by `Highlighter::start_window`, `run` anywhere, the
/// result taken by `Highlighter::finish_window` on the UI thread.
class WindowJob {
 public:
  ~WindowJob();
  WindowJob(const WindowJob&) = delete;
  WindowJob& operator=(const WindowJob&) = delete;
  /// Parses the window's text from its old tree; any thread, once.
  void run();
  /// Whether `run` has finished; any thread.
  bool done() const;
  /// Frees the trees, the parser and the text the job holds; any thread,
  /// after its result is taken.
  void free_trees();

 private:
  friend class Highlighter;
  WindowJob() = default;

  std::string text_;
  TSParser* parser_ = nullptr;
  TSTree* old_ = nullptr;
  TSTree* fresh_ = nullptr;
  // Where the text lay in the highlighter's text at the snapshot.
  ByteRange bounds_;
  TextPoint start_point_;
  bool to_end_ = false;
  std::atomic<bool> done_{false};
};

/// Trees a highlighter no longer uses, to free on any thread.
/// Their memory was mostly allocated on the threads that parsed, and freeing
/// it on the UI thread takes those threads' allocator locks.
class Retired {
 public:
  Retired() = default;
  ~Retired() { free(); }
  Retired(Retired&& other) noexcept;
  Retired& operator=(Retired&& other) noexcept;
  Retired(const Retired&) = delete;
  Retired& operator=(const Retired&) = delete;
  bool empty() const { return trees_.empty(); }
  void free();

 private:
  friend class Highlighter;
  std::vector<TSTree*> trees_;
};

/// The highlighter of one text. UI thread; not copyable.
class Highlighter {
 public:
  /// A highlighter for `grammar`, with capture names mapped by `style_of`.
  /// Fails when the grammar's query does not compile against its language
  /// (a grammar package whose query and parser disagree). The query is
  /// compiled once per grammar and mapping, and shared.
  static tavix_core::Result<std::unique_ptr<Highlighter>> create(const Grammar& grammar, StyleOf style_of);
  /// Compiles the query of `grammar` and `style_of` on a thread of its own
  /// (tens of milliseconds for SQL), so that a later `create` finds it done
  /// or waits only for the rest. Any thread; again for the same pair does nothing.
  static void prepare(const Grammar& grammar, StyleOf style_of);
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  /// Records an edit already made to the text; edits compose until `parse`.
  void edit(const TextEdit& edit);
  /// Whether `parse` has work: no tree yet, or edits since the last parse
  /// (and since a parse that ran out of time).
  bool stale() const { return (!tree_ || edited_) && !gave_up_; }
  /// The longest a parse may take (1 s unless set). Broken text can make
  /// the parser's error recovery take minutes: past the budget the parse
  /// stops, the old tree (moved by the edits) keeps styling the text, and
  /// the next edit tries again.
  void set_parse_budget(std::uint64_t micros);
  /// Whether the last parse ran out of time.
  bool gave_up() const { return gave_up_; }
  /// Brings the tree to `text`, the text after every recorded edit, reusing
  /// the old tree. Returns the ranges whose styles may have changed: the
  /// whole text on the first parse, else the tree's changed ranges and the
  /// edited lines, sorted and disjoint. Empty when nothing was stale; only
  /// the edited lines when the parse ran out of time.
  std::vector<ByteRange> parse(std::string_view text);
  /// Counts the edits recorded so far.
  std::uint64_t generation() const { return generation_; }
  /// A parse of `text`, the text after every recorded edit, to run off the
  /// UI thread; the highlighter keeps styling with its own tree meanwhile.
  std::unique_ptr<ParseJob> start_parse(std::string text) const;
  /// Takes a job's tree when no edit came after its snapshot, returning what
  /// `parse` would; nothing when the job is outdated (the text changed
  /// since), cancelled, or nothing is stale. The first tree is taken also
  /// when outdated, moved by the edits since (the whole text is returned).
  std::optional<std::vector<ByteRange>> finish_parse(ParseJob& job, std::string_view text);
  /// The styles of bytes [from, to) of the parsed `text`, one per byte, by
  /// the query's captures (where two overlap, the grammar's precedence
  /// decides; captures with no style paint nothing). Costs the nodes in the
  /// range. While the whole tree is behind the edits, the window's bytes
  /// take the window's tree; with no tree yet, only they are styled.
  void style(std::string_view text, std::size_t from, std::size_t to, std::vector<unsigned char>& out) const;
  /// While the whole tree is behind the edits: a parse of the statements
  /// around the `shown` bytes of `text` (a line start, on line `shown_row`),
  /// kept across edits and parsed again
  /// only when an edit touched it (from scratch when the view left it; by
  /// the SQL splitter's statement bounds while there is no tree yet). None
  /// when the window follows every edit, a window job is out, the edits lie
  /// above the window, the window would be the whole text, or the statements
  /// are too long for one.
  std::unique_ptr<WindowJob> start_window(std::string_view text, ByteRange shown, std::uint32_t shown_row);
  /// Takes a window job's tree, moved by the edits made since its snapshot.
  /// Returns the ranges where the window's styles may have changed; empty
  /// when the result was dropped (an edit crossed its bounds, or the parse
  /// ran out of time).
  std::vector<ByteRange> finish_window(WindowJob& job, std::string_view text);
  /// Whether the styles of `shown` follow every edit: the whole tree is
  /// current, or the window holds every edit that reaches them (with no
  /// tree yet: the window covers them and has seen every edit).
  bool current_over(ByteRange shown) const;
  /// The window trees dropped since the last call, to free off
  /// the UI thread; whatever is not taken goes with the highlighter.
  Retired take_retired() { return std::move(retired_); }

 private:
  struct Query;
  struct Compiled;
  Highlighter() = default;
  // The shared compile of a grammar and mapping, started on first ask: on
  // a thread of its own when `background`, else by the first to wait for it.
  static std::shared_future<Compiled> compiled(const Grammar& grammar, StyleOf style_of, bool background);
  // Takes `fresh` (nullptr: out of time) as the tree of `text`; the old
  // tree goes to `retired`, or is freed. `changed`: the trees' changed
  // ranges when already known.
  std::vector<ByteRange> adopt(TSTree* fresh, std::string_view text, TSTree** retired = nullptr,
                               const std::vector<ByteRange>* changed = nullptr);

  // The compiled query, shared by every highlighter of the grammar.
  std::shared_ptr<const Query> query_;
  const TSLanguage* language_ = nullptr;
  std::uint64_t budget_ = 0;
  TSParser* parser_ = nullptr;
  TSQueryCursor* cursor_ = nullptr;
  TSTree* tree_ = nullptr;
  bool edited_ = false;
  bool gave_up_ = false;
  std::uint64_t generation_ = 0;
  // The hull of the edits since the last parse, in the current text.
  ByteRange dirty_;
  // Until there is a tree: the edits with the generation each made.
  std::vector<std::pair<std::uint64_t, TextEdit>> first_edits_;

  // The tree of the statements around the view, text [bounds) of ours.
  struct Window {
    TSTree* tree = nullptr;
    ByteRange bounds;
    TextPoint start_point;
    // Edits since its last parse; whether it reaches the end of the text.
    bool edited = false;
    bool to_end = false;
  };
  // Moves `w` by `e`, edits its tree; false when `e` crosses its bounds.
  static bool window_edit(Window& w, const TextEdit& e);
  void drop_window();
  // A window over `shown` bounded by top-level nodes of our tree, or by the
  // splitter's statements while there is none; none when their statements
  // reach too far.
  std::optional<Window> window_over(std::string_view text, ByteRange shown) const;
  std::optional<Window> window_by_statements(std::string_view text, ByteRange shown, std::uint32_t shown_row) const;
  // Styles [from, to) into `out` from `tree`, a parse of `text`, whose
  // byte 0 is byte `base` of ours.
  void style_tree(const TSTree* tree, std::string_view text, std::size_t base, std::size_t from, std::size_t to,
                  unsigned char* out) const;
  // Lent to the window job that is out.
  TSParser* window_parser_ = nullptr;
  Window window_;
  // While a window job is out: the edits since its snapshot; too many drop
  // its result.
  bool window_out_ = false;
  std::vector<TextEdit> window_log_;
  // The hull of the windows parsed since the whole tree was last current,
  // in the current text: restyled from the whole tree once it is.
  ByteRange window_styled_;
  bool window_used_ = false;
  Retired retired_;
};

}  // namespace tavix::highlight
