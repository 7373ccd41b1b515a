#include "widgets/code_editor.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "app/spawn.hpp"
#include "highlight/grammar.hpp"
#include "keys/editor_keys.hpp"
#include "theme/editor_style.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

namespace {

// Qt builds a widget's accessible interface when the widget is first
// shown, whether or not an assistive tool listens, and QScintilla's then
// counts the characters from the top of the text to the caret after every
// edit and every update of the view: milliseconds per frame in a long
// script. While no tool is active an editor gets a plain interface; once
// one is, those go, and the next ask builds QScintilla's.
class PlainEditorAccessible final : public QAccessibleWidget {
 public:
  explicit PlainEditorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
};

std::vector<QPointer<QObject>>& plain_accessible_editors() {
  static std::vector<QPointer<QObject>> editors;
  return editors;
}

// As the platform last told its observers.
bool assistive_tool_active = false;

QAccessibleInterface* editor_accessible(const QString&, QObject* object) {
  auto* editor = qobject_cast<CodeEditor*>(object);
  if (!editor || assistive_tool_active || QAccessible::isActive()) return nullptr;
  auto& editors = plain_accessible_editors();
  std::erase_if(editors, [](const QPointer<QObject>& e) { return e.isNull(); });
  editors.emplace_back(editor);
  return new PlainEditorAccessible(editor);
}

class AccessibleActivation final : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override {
    assistive_tool_active = active;
    if (!active) return;
    for (const QPointer<QObject>& editor : std::exchange(plain_accessible_editors(), {})) {
      if (editor.isNull()) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor.data());
      if (dynamic_cast<PlainEditorAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
  }
};

void install_editor_accessible() {
  // After QScintilla's factory, which its base class installed: asked first.
  static const bool installed = [] {
    QAccessible::installFactory(&editor_accessible);
    static AccessibleActivation activation;
    QAccessible::installActivationObserver(&activation);
    return true;
  }();
  (void)installed;
}

}  // namespace

CodeEditor::CodeEditor(QString language, QWidget* parent) : QsciScintilla(parent), language_(std::move(language)) {
  install_editor_accessible();
  setUtf8(true);
  setObjectName("code-editor");
  theme::style_editor(*this);
  keys::adapt_editor_keys(*this);
  SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SendScintilla(SCI_GETMODEVENTMASK) | SC_MOD_INSERTTEXT |
                                                                SC_MOD_DELETETEXT | SC_MOD_BEFOREDELETE));
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            text_modified(position, type, length);
          });
  connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int position) { style_needed(position); });
  attach_highlighter();
}

CodeEditor::~CodeEditor() {
  if (in_flight_) in_flight_->cancel();
}

void CodeEditor::prepare(const QString& language) {
  if (const highlight::Grammar* g = highlight::grammar_for(language.toStdString()))
    highlight::Highlighter::prepare(*g, &theme::editor_style);
}

void CodeEditor::set_language(QString language) {
  if (language == language_) return;
  language_ = std::move(language);
  attach_highlighter();
}

void CodeEditor::attach_highlighter() {
  if (in_flight_) in_flight_->cancel();
  in_flight_.reset();
  window_job_.reset();
  highlighter_.reset();
  behind_.clear();
  if (const highlight::Grammar* g = highlight::grammar_for(language_.toStdString())) {
    auto made = highlight::Highlighter::create(*g, &theme::editor_style);
    if (made)
      highlighter_ = std::move(*made);
    else
      std::fprintf(stderr, "[tavix] %s\n", made.error().text().c_str());
  }
  // Everything restyles: plain at once, highlighted as it comes into view.
  const auto length = static_cast<unsigned long>(SendScintilla(SCI_GETLENGTH));
  SendScintilla(SCI_STARTSTYLING, 0UL, 0L);
  SendScintilla(SCI_SETSTYLING, length, static_cast<long>(theme::kPlainStyle));
  if (highlighter_) SendScintilla(SCI_STARTSTYLING, 0UL, 0L);
  viewport()->update();
}

highlight::TextPoint CodeEditor::point(std::size_t position) {
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(static_cast<long>(position) - start)};
}

void CodeEditor::text_modified(int position, int type, int length) {
  if (type & SC_MOD_CHANGESTYLE) styles_changed_ = true;
  if (!highlighter_ || length <= 0) return;
  const auto at = static_cast<std::size_t>(position), n = static_cast<std::size_t>(length);
  if (type & SC_MOD_BEFOREDELETE) {
    delete_start_ = point(at);
    delete_end_ = point(at + n);
    return;
  }
  highlight::TextEdit e;
  e.start = at;
  if (type & SC_MOD_INSERTTEXT) {
    e.old_end = at;
    e.new_end = at + n;
    e.start_point = e.old_end_point = point(at);
    e.new_end_point = point(at + n);
  } else if (type & SC_MOD_DELETETEXT) {
    e.old_end = at + n;
    e.new_end = at;
    e.start_point = e.new_end_point = delete_start_;
    e.old_end_point = delete_end_;
  } else {
    return;
  }
  highlighter_->edit(e);
  free_retired();
  // A change whose new styles lie before the edit and out of view waits for
  // no paint: bring them up to date once the event loop is back.
  if (!refresh_queued_) {
    refresh_queued_ = true;
    QTimer::singleShot(0, this, [this] {
      refresh_queued_ = false;
      if (highlighter_ && highlighter_->stale()) style_needed(static_cast<int>(SendScintilla(SCI_GETENDSTYLED)));
    });
  }
}

void CodeEditor::style_to(std::size_t end) {
  // From the styled end on, as a paint asks (from 0 would restyle everything).
  SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED)), static_cast<long>(end));
}

void CodeEditor::restyle(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= to) return;
  highlighter_->style(text, from, to, styles_);
  SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(from), 0L);
  SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(styles_.size()),
                reinterpret_cast<const char*>(styles_.data()));
}

std::string_view CodeEditor::document() const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  const auto* chars = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return {chars ? chars : "", chars ? length : 0};
}

std::size_t CodeEditor::styled_line_start() const {
  const auto styled = static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED));
  return static_cast<std::size_t>(
      SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(SendScintilla(SCI_LINEFROMPOSITION, styled))));
}

void CodeEditor::style_needed(int position) {
  if (!highlighter_) return;
  const std::string_view text = document();
  const std::size_t from = styled_line_start();
  const std::size_t to = std::min(text.size(), static_cast<std::size_t>(std::max(position, 0)));
  if (text.size() >= async_from_ || in_flight_) {
    // A background parse follows; meanwhile the statements around the view
    // are parsed on their own, and the rows asked for take that tree.
    start_parse();
    start_window();
  } else {
    // Ranges before the styled end whose syntax changed restyle where they
    // are; the rest is styled as it is asked for.
    for (const highlight::ByteRange& r : highlighter_->parse(text)) restyle(text, r.start, std::min(r.end, from));
  }
  restyle(text, from, std::max(from, to));
}

void CodeEditor::start_parse() {
  if (in_flight_ || !highlighter_->stale()) return;
  std::shared_ptr<highlight::ParseJob> job = highlighter_->start_parse(std::string(document()));
  in_flight_ = job;
  off_ui([job] { job->run(); }, [this, job] { parse_done(job); });
}

void CodeEditor::off_ui(std::function<void()> work, std::function<void()> done) {
  if (!executor_)
    executor_ = [this](std::function<void()> w, std::function<void()> d) {
      ui::spawn_background(this, std::move(w), std::move(d));
    };
  executor_(std::move(work), std::move(done));
}

void CodeEditor::start_window() {
  if (window_job_) return;
  std::shared_ptr<highlight::WindowJob> job =
      highlighter_->start_window(document(), shown_range(), static_cast<std::uint32_t>(first_shown_line()));
  free_retired();
  if (!job) return;
  window_job_ = job;
  off_ui([job] { job->run(); }, [this, job] { window_done(job); });
}

void CodeEditor::window_done(const std::shared_ptr<highlight::WindowJob>& job) {
  if (job != window_job_) return;
  window_job_.reset();
  const std::string_view text = document();
  const highlight::ByteRange shown = shown_range();
  const auto styled = static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED));
  const std::size_t from = styled_line_start();
  for (const highlight::ByteRange& r : highlighter_->finish_window(*job, text))
    restyle(text, std::max(r.start, shown.start), std::min(r.end, from));
  // Restyling moved the styled end back; the rest up to it stays right.
  SendScintilla(SCI_STARTSTYLING, styled, 0L);
  off_ui([job] { job->free_trees(); }, [] {});
  free_retired();
  // Edits since its snapshot, or a view moved meanwhile: the latest goes out.
  start_window();
}

void CodeEditor::free_retired() {
  highlight::Retired retired = highlighter_->take_retired();
  if (retired.empty()) return;
  // Trees parsed on a worker are freed on one: on the UI thread their
  // frees wait for the worker's allocator lock, or merge its free lists.
  auto held = std::make_shared<highlight::Retired>(std::move(retired));
  off_ui([held] { held->free(); }, [] {});
}

void CodeEditor::parse_done(const std::shared_ptr<highlight::ParseJob>& job) {
  if (job != in_flight_) {
    // Dropped when the language changed.
    off_ui([job] { job->free_trees(); }, [] {});
    return;
  }
  in_flight_.reset();
  const std::string_view text = document();
  // An outdated result is dropped: the next parse starts from the newest text.
  if (auto changed = highlighter_->finish_parse(*job, text)) restyle_behind(*changed);
  // Freeing a tree walks it, and frees what a worker allocated: off the UI
  // thread too, as is the text.
  off_ui([job] { job->free_trees(); }, [] {});
  start_parse();
}

namespace {
// A pass restyles pieces of this many bytes until it has spent the time
// below, at least one.
constexpr std::size_t kSlicePiece = std::size_t{2} * 1024;
constexpr std::chrono::microseconds kSliceTime{1500};
// How long a slice waits for a paint to come first.
constexpr std::chrono::milliseconds kSliceWaitsForPaint{50};
}  // namespace

unsigned long CodeEditor::first_shown_line() const {
  return static_cast<unsigned long>(
      SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(SendScintilla(SCI_GETFIRSTVISIBLELINE))));
}

highlight::ByteRange CodeEditor::shown_range() const {
  const unsigned long first = first_shown_line();
  return {static_cast<std::size_t>(SendScintilla(SCI_POSITIONFROMLINE, first)),
          static_cast<std::size_t>(SendScintilla(
              SCI_GETLINEENDPOSITION, first + static_cast<unsigned long>(SendScintilla(SCI_LINESONSCREEN)) + 1))};
}

bool CodeEditor::shown_styles_current() const {
  if (styles_current()) return true;
  const highlight::ByteRange shown = shown_range();
  // Rows not styled since the edit, or still to restyle after a parse's
  // result, are not current yet.
  if (static_cast<std::size_t>(SendScintilla(SCI_GETENDSTYLED)) < shown.end) return false;
  for (const highlight::ByteRange& r : behind_)
    if (r.start < shown.end && shown.start < r.end) return false;
  return highlighter_->current_over(shown);
}

void CodeEditor::restyle_behind(const std::vector<highlight::ByteRange>& ranges) {
  const std::string_view text = document();
  const auto styled = static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED));
  const std::size_t from = styled_line_start();
  const auto [shown_from, shown_to] = shown_range();
  std::vector<highlight::ByteRange> later = behind_;
  for (highlight::ByteRange r : ranges) {
    r.end = std::min(r.end, from);
    if (r.start >= r.end) continue;
    // The visible part at once, what lies above or below it later.
    const std::size_t a = std::max(r.start, shown_from), b = std::min(r.end, shown_to);
    if (a < b) {
      restyle(text, a, b);
      later.push_back({r.start, a});
      later.push_back({b, r.end});
    } else {
      later.push_back(r);
    }
  }
  std::sort(later.begin(), later.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
  behind_.clear();
  for (const highlight::ByteRange& r : later) {
    if (r.start >= r.end) continue;
    if (!behind_.empty() && r.start <= behind_.back().end)
      behind_.back().end = std::max(behind_.back().end, r.end);
    else
      behind_.push_back(r);
  }
  // Restyling moved the styled end back; the rest up to it stays right.
  SendScintilla(SCI_STARTSTYLING, styled, 0L);
  if (behind_.empty() || slice_queued_) return;
  slice_queued_ = true;
  // After the paint, or this long if none comes.
  queue_slice(slice_after_paint_ ? kSliceWaitsForPaint : std::chrono::milliseconds(0));
}

void CodeEditor::queue_slice(std::chrono::milliseconds after) {
  // Only the latest call runs a slice: a wait the paint cut short leaves
  // nothing behind to run one early, or several in one pass.
  const std::uint64_t ticket = ++slice_ticket_;
  QTimer::singleShot(after, this, [this, ticket] {
    if (ticket == slice_ticket_) run_queued_slice();
  });
}

void CodeEditor::run_queued_slice() {
  if (!slice_queued_) return;
  slice_queued_ = false;
  slice_after_paint_ = false;
  restyle_slice();
}

void CodeEditor::restyle_slice() {
  if (!highlighter_) return;
  const std::string_view text = document();
  // An edit moves the styled end before it: what lies past it is styled
  // again when asked, what lies before it has not moved.
  const auto styled = static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED));
  const auto start = std::chrono::steady_clock::now();
  styles_changed_ = false;
  bool spent = false;
  while (!spent && !behind_.empty()) {
    highlight::ByteRange& r = behind_.front();
    r.end = std::min(r.end, static_cast<std::size_t>(styled));
    if (r.start >= r.end) {
      behind_.erase(behind_.begin());
      continue;
    }
    const std::size_t to = std::min(r.end, r.start + kSlicePiece);
    restyle(text, r.start, to);
    r.start = to;
    if (r.start >= r.end) behind_.erase(behind_.begin());
    spent = std::chrono::steady_clock::now() - start >= kSliceTime;
  }
  SendScintilla(SCI_STARTSTYLING, styled, 0L);
  // Styles changed above the view repaint all of it: the next slice waits
  // for that paint, so that no pass holds both.
  slice_after_paint_ = styles_changed_ && isVisible();
  restyle_behind({});
}

void CodeEditor::set_placeholder(const QString& text) {
  placeholder_ = text;
  viewport()->update();
}

std::string CodeEditor::text_utf8() const { return std::string(document()); }

void CodeEditor::set_text_utf8(std::string_view t) {
  setText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
}

namespace {
unsigned long ul(std::size_t v) { return static_cast<unsigned long>(v); }
}  // namespace

std::size_t CodeEditor::cursor_byte() const {
  const long v = SendScintilla(SCI_GETCURRENTPOS);
  return v < 0 ? 0 : static_cast<std::size_t>(v);
}

std::string CodeEditor::bytes(std::size_t from, std::size_t to) const {
  const auto length = static_cast<std::size_t>(std::max(0L, SendScintilla(SCI_GETLENGTH)));
  to = std::min(to, length);
  if (from >= to) return {};
  std::string out(to - from + 1, '\0');
  SendScintilla(SCI_GETTEXTRANGE, static_cast<long>(from), static_cast<long>(to), out.data());
  out.resize(to - from);
  return out;
}

std::size_t CodeEditor::line_start(std::size_t line) const {
  const long v = SendScintilla(SCI_POSITIONFROMLINE, ul(line));
  return v < 0 ? static_cast<std::size_t>(std::max(0, length())) : static_cast<std::size_t>(v);
}

std::string CodeEditor::line_utf8(std::size_t line) const {
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, ul(line));
  return bytes(line_start(line), end < 0 ? 0 : static_cast<std::size_t>(end));
}

void CodeEditor::replace_bytes(std::size_t from, std::size_t to, std::string_view text) {
  beginUndoAction();
  SendScintilla(SCI_SETTARGETRANGE, ul(from), static_cast<long>(to));
  SendScintilla(SCI_REPLACETARGET, ul(text.size()), text.data());
  SendScintilla(SCI_GOTOPOS, ul(from + text.size()));
  endUndoAction();
}

QPoint CodeEditor::point_of(std::size_t offset) const {
  return {static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(offset))),
          static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, static_cast<long>(offset)))};
}

int CodeEditor::line_pixels() const { return static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0UL, 0L)); }

void CodeEditor::paintEvent(QPaintEvent* event) {
  // A window parse its worker has finished lands before the rows are drawn,
  // not an event-loop pass after them.
  if (window_job_ && window_job_->done()) {
    const std::shared_ptr<highlight::WindowJob> job = window_job_;
    window_done(job);
  }
  QsciScintilla::paintEvent(event);
  if (slice_after_paint_ && slice_queued_) {
    slice_after_paint_ = false;
    queue_slice(std::chrono::milliseconds(0));
  }
  if (!placeholder_shown()) return;
  QPainter p(viewport());
  // Text drawn over Scintilla's surface ignores alpha: blend with the paper.
  QColor dim = Paint(theme::PaletteEntry::TextDim).resolve(palette_now());
  QColor paper = Paint(theme::PaletteEntry::BgApp).resolve(palette_now());
  double a = dim.alphaF();
  p.setPen(QColor::fromRgbF(static_cast<float>(dim.redF() * a + paper.redF() * (1 - a)),
                            static_cast<float>(dim.greenF() * a + paper.greenF() * (1 - a)),
                            static_cast<float>(dim.blueF() * a + paper.blueF() * (1 - a))));
  p.setFont(font());
  p.drawText(placeholder_rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

QRect CodeEditor::placeholder_rect() const {
  // The first line centred in the editor's first row; a narrow editor wraps it.
  const int left = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, 0L));
  const int line = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0UL, 0L));
  const QFontMetrics metrics(font());
  const int top = std::max((line - metrics.height()) / 2, 0);
  const int width = std::max(viewport()->width() - left - 8, 1);
  const QRect text =
      metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
  return {left, top, width, text.height()};
}

}  // namespace tavix::widgets
