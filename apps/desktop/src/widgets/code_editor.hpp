#pragma once
// The application's code editor over QScintilla: styled by the theme, keys
// adapted to the key map, a language name and a placeholder shown while empty.

#include <Qsci/qsciscintilla.h>

#include <QString>

namespace tavix::widgets {

class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  /// `language` names the highlighting ("sql", "json"); text starts empty.
  explicit CodeEditor(QString language, QWidget* parent = nullptr);

  const QString& language() const { return language_; }
  /// Switches the highlighting in place (empty: none).
  void set_language(QString language) { language_ = std::move(language); }
  void set_placeholder(const QString& text);
  const QString& placeholder() const { return placeholder_; }
  /// Whether the placeholder is drawn (the editor is empty).
  bool placeholder_shown() const { return !placeholder_.isEmpty() && length() == 0; }
  /// The text as UTF-8.
  std::string text_utf8() const;
  void set_text_utf8(std::string_view text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString language_;
  QString placeholder_;
};

}  // namespace tavix::widgets
