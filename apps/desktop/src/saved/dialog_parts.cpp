/*
 * Builds the frame, fonts, labels and inputs the library's dialogs are put together from. The
 * dialog style and label colours are resolved from the palette at the time of the call, so they
 * stay as they are until the function is called again.
 */
#include "saved/dialog_parts.hpp"

#include "theme/ui.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::saved {

QDialog* modal_dialog(QWidget* window, const std::string& title, int width, const QString& id) {
  auto* dialog = new QDialog(window);
  // The name must be set before style_dialog runs, which builds its selector from it.
  dialog->setObjectName(id);
  dialog->setWindowTitle(QString::fromStdString(title));
  dialog->setWindowModality(Qt::WindowModal);
  // Closing deletes the dialog, so a pointer kept beyond that has to be a QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFixedWidth(width);
  style_dialog(dialog);
  return dialog;
}

void style_dialog(QDialog* dialog) {
  const auto& palette = widgets::palette_now();
  // The id selector keeps the background and border off the child widgets. HexArgb writes
  // #AARRGGBB, so a translucent palette colour keeps its alpha.
  dialog->setStyleSheet(QString("QDialog#%1 { background: %2; border: 1px solid %3; }")
                            .arg(dialog->objectName(),
                                 widgets::Paint(theme::PaletteEntry::BgElevated).resolve(palette).name(QColor::HexArgb),
                                 widgets::Paint(theme::PaletteEntry::Border).resolve(palette).name(QColor::HexArgb)));
}

QFont font_px(float px, const QWidget* widget, bool mono) {
  // The size goes through a Look because it is a float, while QFont's own pixel size is an
  // integer.
  widgets::Look look;
  look.font_px = px;
  QFont f = widgets::look_font(look, widget);
  if (mono) f.setFamily(QString::fromStdString(theme::ui_installed() ? theme::ui().mono : "monospace"));
  return f;
}

void color_label(QLabel* label, theme::PaletteEntry color, int px) {
  QFont f = label->font();
  f.setPixelSize(px);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, widgets::Paint(color).resolve(widgets::palette_now()));
  label->setPalette(p);
}

QVBoxLayout* plain_column(QWidget* widget) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

widgets::Chip* text_in(const std::string& text, float px, theme::PaletteEntry color, QWidget* parent) {
  widgets::Look look;
  look.font_px = px;
  look.text = color;
  auto* chip = new widgets::Chip(look, QString::fromStdString(text), parent);
  return chip;
}

QLineEdit* line_input(const QString& id, const QString& placeholder, const std::string& text, QWidget* parent) {
  auto* input = new QLineEdit(QString::fromStdString(text), parent);
  input->setObjectName(id);
  input->setPlaceholderText(placeholder);
  return input;
}

std::string text_of(const QLineEdit* input) { return input->text().toStdString(); }

}  // namespace tavix::saved
