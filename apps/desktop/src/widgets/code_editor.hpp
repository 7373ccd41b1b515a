#pragma once
// The application's code editor over QScintilla: styled by the theme, keys
// adapted to the key map, a language name and a placeholder shown while empty.

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QString>

namespace tavix::widgets {

class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  /// `language` names the highlighting ("sql", "json"); text starts empty.
  explicit CodeEditor(QString language, QWidget* parent = nullptr);

  const QString& language() const { return language_; }
  void set_placeholder(const QString& text);
  QString placeholder() const { return placeholder_->text(); }
  /// The text as UTF-8.
  std::string text_utf8() const;
  void set_text_utf8(std::string_view text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync_placeholder();
  QString language_;
  QLabel* placeholder_;
};

}  // namespace tavix::widgets
