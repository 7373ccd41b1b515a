#include "widgets/code_editor.hpp"

#include "keys/editor_keys.hpp"
#include "theme/editor_style.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

CodeEditor::CodeEditor(QString language, QWidget* parent)
    : QsciScintilla(parent), language_(std::move(language)), placeholder_(new QLabel(viewport())) {
  setUtf8(true);
  setObjectName("code-editor");
  theme::style_editor(*this);
  keys::adapt_editor_keys(*this);
  placeholder_->setObjectName("code-editor-placeholder");
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  placeholder_->setStyleSheet(QString("color: %1; background: transparent;")
                                  .arg(Paint(theme::PaletteEntry::TextDim).resolve(palette_now()).name()));
  placeholder_->move(6, 4);
  placeholder_->hide();
  connect(this, &QsciScintilla::textChanged, this, &CodeEditor::sync_placeholder);
}

void CodeEditor::set_placeholder(const QString& text) {
  placeholder_->setText(text);
  placeholder_->adjustSize();
  sync_placeholder();
}

std::string CodeEditor::text_utf8() const { return text().toStdString(); }

void CodeEditor::set_text_utf8(std::string_view t) {
  setText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  sync_placeholder();
}

void CodeEditor::sync_placeholder() {
  placeholder_->setVisible(!placeholder_->text().isEmpty() && length() == 0);
}

}  // namespace tavix::widgets
