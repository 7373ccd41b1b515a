#pragma once
// The application's code editor over QScintilla: styled by the theme, keys
// adapted to the key map, highlighted by its language's tree-sitter grammar,
// and a placeholder shown while empty.

#include <Qsci/qsciscintilla.h>

#include <QPoint>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/highlighter.hpp"

namespace tavix::widgets {

/// Runs `work` off the UI thread, then `done` on the UI thread (never once
/// the editor is gone).
using ParseExecutor = std::function<void(std::function<void()> work, std::function<void()> done)>;

class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  /// `language` names the highlighting ("sql", "json"); text starts empty.
  explicit CodeEditor(QString language, QWidget* parent = nullptr);
  ~CodeEditor() override;

  /// Starts compiling the highlighting of `language` off the UI thread, for
  /// editors made later; unknown languages do nothing.
  static void prepare(const QString& language);
  /// The theme sets every style's font (the editor's family and size);
  /// QScintilla's setFont would change only the default style.
  void setFont(const QFont&) = delete;

  const QString& language() const { return language_; }
  /// Switches the highlighting in place (empty or unknown: none) and restyles.
  void set_language(QString language);
  /// Whether a grammar highlights the text.
  bool highlighted() const { return highlighter_ != nullptr; }
  /// Styles the text up to byte `end` now, as a paint would (SCI_COLOURISE).
  void style_to(std::size_t end);
  /// Texts of at least `bytes` parse off the UI thread (32 KB unless set);
  /// meanwhile rows are styled with the tree as it was, moved by the edits.
  void set_async_from(std::size_t bytes) { async_from_ = bytes; }
  /// Where background parses run (a thread pool unless set).
  void set_parse_executor(ParseExecutor executor) { executor_ = std::move(executor); }
  /// Whether the styles follow the text: no edit waits for a parse.
  bool styles_current() const { return !highlighter_ || (!highlighter_->stale() && !in_flight_ && behind_.empty()); }
  /// Whether the visible rows show styles that follow the text, though a
  /// background parse may still be out for the rest.
  bool shown_styles_current() const;
  void set_placeholder(const QString& text);
  /// Where the placeholder is drawn in the viewport: wrapped to its width.
  QRect placeholder_rect() const;
  const QString& placeholder() const { return placeholder_; }
  /// Whether the placeholder is drawn (the editor is empty).
  bool placeholder_shown() const { return !placeholder_.isEmpty() && length() == 0; }
  /// The text as UTF-8: the document's own bytes.
  std::string text_utf8() const;
  /// The same without a copy, valid until the text next changes.
  std::string_view text_view() const { return document(); }
  void set_text_utf8(std::string_view text);
  /// The caret as a byte offset.
  std::size_t cursor_byte() const;
  /// The bytes of [from, to).
  std::string bytes(std::size_t from, std::size_t to) const;
  /// The byte offset where a line starts, and the line's bytes without
  /// its line end.
  std::size_t line_start(std::size_t line) const;
  std::string line_utf8(std::size_t line) const;
  /// Replaces [from, to) by `text` as one undo step; the caret goes after it.
  void replace_bytes(std::size_t from, std::size_t to, std::string_view text);
  /// The viewport point of a byte offset's top left, and a line's height.
  QPoint point_of(std::size_t offset) const;
  int line_pixels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach_highlighter();
  void text_modified(int position, int type, int length);
  void style_needed(int position);
  void restyle(std::string_view text, std::size_t from, std::size_t to);
  std::string_view document() const;
  // The start of the line holding the styled end: styles before it are set.
  std::size_t styled_line_start() const;
  void start_parse();
  // Posts a parse of the statements around the view while the whole tree is
  // behind, one at a time; its result restyles the visible rows, taken by
  // the first paint after the parse has finished if that comes first.
  void start_window();
  void window_done(const std::shared_ptr<highlight::WindowJob>& job);
  // Hands the trees the highlighter dropped to a worker to free.
  void free_retired();
  // Runs `work` through the executor, a thread pool unless set.
  void off_ui(std::function<void()> work, std::function<void()> done);
  // Restyles ranges before the styled end: the visible rows now, the rest a
  // slice per event-loop pass.
  void restyle_behind(const std::vector<highlight::ByteRange>& ranges);
  void restyle_slice();
  void run_queued_slice();
  // Runs the queued slice after `after`, in place of any queued before.
  void queue_slice(std::chrono::milliseconds after);
  // The bytes of the visible rows, from the start of the first one.
  highlight::ByteRange shown_range() const;
  unsigned long first_shown_line() const;
  void parse_done(const std::shared_ptr<highlight::ParseJob>& job);
  highlight::TextPoint point(std::size_t position);

  QString language_;
  QString placeholder_;
  std::unique_ptr<highlight::Highlighter> highlighter_;
  // The points of a deletion, taken before the text goes.
  highlight::TextPoint delete_start_, delete_end_;
  std::vector<unsigned char> styles_;
  bool refresh_queued_ = false;
  std::size_t async_from_ = std::size_t{32} * 1024;
  ParseExecutor executor_;
  // The one background parse running, if any.
  std::shared_ptr<highlight::ParseJob> in_flight_;
  // The one window parse running, if any.
  std::shared_ptr<highlight::WindowJob> window_job_;
  // Ranges before the styled end still to restyle, sorted.
  std::vector<highlight::ByteRange> behind_;
  bool slice_queued_ = false;
  // Counts the calls to queue_slice: only the latest one runs.
  std::uint64_t slice_ticket_ = 0;
  // Whether the next slice waits for the paint the last one caused.
  bool slice_after_paint_ = false;
  // Set when any style changes, from SCN_MODIFIED.
  bool styles_changed_ = false;
};

}  // namespace tavix::widgets
