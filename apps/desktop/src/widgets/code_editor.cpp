#include "widgets/code_editor.hpp"

#include <QPainter>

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
