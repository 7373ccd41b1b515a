#include "widgets/code_editor.hpp"

#include <QPainter>

#include <algorithm>

#include "keys/editor_keys.hpp"
#include "theme/editor_style.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

CodeEditor::CodeEditor(QString language, QWidget* parent) : QsciScintilla(parent), language_(std::move(language)) {
  setUtf8(true);
  setObjectName("code-editor");
  theme::style_editor(*this);
  keys::adapt_editor_keys(*this);
}

void CodeEditor::set_placeholder(const QString& text) {
  placeholder_ = text;
  viewport()->update();
}

std::string CodeEditor::text_utf8() const { return text().toStdString(); }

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
  QsciScintilla::paintEvent(event);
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
  int left = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, 0L));
  int line = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0UL, 0L));
  p.drawText(QRect(left, 0, viewport()->width() - left, line), Qt::AlignLeft | Qt::AlignVCenter, placeholder_);
}

}  // namespace tavix::widgets
