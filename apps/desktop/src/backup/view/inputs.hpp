#pragma once
// The forms' text input: 30 px high, 12.5 px text, 8 px padding left and right.

#include <QString>

class QLineEdit;
class QWidget;

namespace tavix::backup {

QLineEdit* text_input(const QString& id, QWidget* parent = nullptr);

}  // namespace tavix::backup
