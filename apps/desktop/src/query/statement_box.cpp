#include "query/statement_box.hpp"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include "grid/paint.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::query {

using Sci = QsciScintillaBase;

StatementBoxOverlay::StatementBoxOverlay(widgets::CodeEditor* editor, std::function<std::uint64_t()> revision,
                                         tavix_core::Driver dialect)
    : QWidget(editor->viewport()), editor_(editor), revision_(std::move(revision)) {
  setObjectName("statement-box");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  box_.dialect = dialect;
  editor->viewport()->installEventFilter(this);
  setGeometry(editor->viewport()->rect());
  // Later, not inside the editor's notices: a change may be half made there.
  auto refresh = [this] {
    if (refresh_queued_) return;
    refresh_queued_ = true;
    QTimer::singleShot(0, this, [this] {
      refresh_queued_ = false;
      move_to(compute());
    });
  };
  connect(editor, &QsciScintilla::cursorPositionChanged, this, refresh);
  connect(editor, &QsciScintilla::selectionChanged, this, refresh);
  connect(editor, &QsciScintilla::textChanged, this, refresh);
  connect(editor, &QsciScintilla::SCN_UPDATEUI, this, refresh);
}

void StatementBoxOverlay::move_to(const QRectF& box) {
  if (box == last_) return;
  // The editor under this transparent overlay repaints with it: only where
  // the outline was and where it goes, not the whole view.
  auto drawn = [this](const QRectF& r) {
    return r.isEmpty() ? QRect() : r.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
  };
  update(QRegion(drawn(last_)) | drawn(box));
  last_ = box;
}

bool StatementBoxOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_->viewport() && event->type() == QEvent::Resize) {
    setGeometry(editor_->viewport()->rect());
    raise();
  }
  return false;
}

QRectF StatementBoxOverlay::compute() {
  auto send = [this](unsigned int m, unsigned long w = 0, long l = 0) { return editor_->SendScintilla(m, w, l); };
  const long from = send(Sci::SCI_GETSELECTIONSTART), to = send(Sci::SCI_GETSELECTIONEND);
  if (to > from) return {};
  const auto cursor = static_cast<std::size_t>(send(Sci::SCI_GETCURRENTPOS));
  // The document's bytes in place, and its lines from the editor's index.
  auto line_of = [this](std::size_t at) {
    return static_cast<std::size_t>(editor_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at)));
  };
  if (!box_.update(
          revision_(), cursor, [this] { return editor_->text_view(); }, line_of))
    return {};
  const float line_h = static_cast<float>(send(Sci::SCI_TEXTHEIGHT, 0));
  if (line_h <= 0) return {};
  // Display rows of the first and last lines, counting wrapped rows.
  const long first_row = send(Sci::SCI_VISIBLEFROMDOCLINE, box_.first_line);
  const long last_row = send(Sci::SCI_VISIBLEFROMDOCLINE, box_.last_line);
  const long last_rows = send(Sci::SCI_WRAPCOUNT, box_.last_line);
  const long top_row = send(Sci::SCI_GETFIRSTVISIBLELINE);
  // The x of a line start moves only with horizontal scrolling.
  const long x = send(Sci::SCI_POINTXFROMPOSITION, 0, static_cast<long>(box_.first_line_start));
  box_.origin_x = static_cast<float>(x);
  box_.origin_y = -static_cast<float>(top_row) * line_h;
  box_.origin_known = true;
  const float left = box_.origin_x - 7;
  const float right = static_cast<float>(width()) - 14;
  const float top = box_.origin_y + static_cast<float>(first_row) * line_h - 3;
  const float bottom = box_.origin_y + static_cast<float>(last_row + std::max(last_rows, 1L)) * line_h + 3;
  if (bottom < 0 || right <= left || top >= static_cast<float>(height())) return {};
  return QRectF(left, top, right - left, bottom - top);
}

void StatementBoxOverlay::paintEvent(QPaintEvent*) {
  // A move no notice reported still clears the old outline.
  move_to(compute());
  if (last_.isEmpty()) return;
  const bool dark = widgets::palette_now_is_dark();
  QColor accent = grid::qcolor(widgets::palette_now().accent());
  QColor fill = accent, border = accent;
  fill.setAlphaF(accent.alphaF() * (dark ? 0.11F : 0.08F));
  border.setAlphaF(accent.alphaF() * (dark ? 0.30F : 0.28F));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(last_.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace tavix::query
