#include "backup/view/inputs.hpp"

#include <QLineEdit>

#include "widgets/elements.hpp"

namespace tavix::backup {

QLineEdit* text_input(const QString& id, QWidget* parent) {
  auto* input = new QLineEdit(parent);
  input->setObjectName(id);
  input->setFixedHeight(30);
  widgets::Look look;
  look.font_px = 12.5f;
  input->setFont(widgets::look_font(look, input));
  // The application style sheet pads inputs 8 px left and right already.
  return input;
}

}  // namespace tavix::backup
