#include <Qsci/qsciscintilla.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "theme/editor_style.hpp"
#include "theme/font_px.hpp"
#include "theme/registry.hpp"
#include "theme/restyle.hpp"
#include "theme/style_sheet.hpp"

namespace tavix::theme {

namespace {

// A widget's property: the count of theme changes when it was last polished.
constexpr char kGeneration[] = "tavix_theme_gen";

// The configurations the application style sheet holds, by position, the
// one widgets are tagged with now and the count of theme changes.
struct SheetThemes {
  std::vector<ThemeConfig> configs;
  std::vector<SheetRules> keys;  // each configuration's rules: its identity
  bool ring = true;
  double px_to_pt = 0;
  QString text;  // the sheet last set on the application
  int active = -1;
  int generation = 0;
  bool dirty = false;  // configurations or their rules changed since `text`
  bool filter = false;
  bool builtins = false;  // the built-in themes' configurations were added
};

SheetThemes& sheet_themes() {
  static SheetThemes s;
  return s;
}

// Whether the application style sheet has colours for this widget: by its
// class, or a label's `bad` property.
bool styled_by_sheet(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QScrollBar*>(w) || qobject_cast<const QMenu*>(w) || w->inherits("QTipLabel") ||
         w->property("tavix") == QLatin1String("overlay") || w->property("bad").isValid();
}

// Marks the widget as polished under the current theme (unset counts as 0).
void mark(QWidget& w, const SheetThemes& s) {
  w.setProperty(kGeneration, s.generation);
  if (s.active >= 0 && styled_by_sheet(&w)) w.setProperty(kThemeProperty, s.active);
}

bool stale(const QWidget& w, const SheetThemes& s) {
  return w.testAttribute(Qt::WA_WState_Polished) && w.property(kGeneration).toInt() != s.generation;
}

// Polishes the stale widgets of a visible subtree again, parents first: a
// widget under a style sheet copies its parent's palette when polished.
void bring_up(QWidget& w, const SheetThemes& s) {
  if (stale(w, s)) {
    mark(w, s);
    repolish(w);
  }
  for (QObject* child : w.children())
    if (child->isWidgetType() && static_cast<QWidget*>(child)->isVisible()) bring_up(*static_cast<QWidget*>(child), s);
}

// Marks widgets as they are first polished, and brings a widget hidden
// during a theme change (with its stale parents) up to date when shown.
class SheetTagger : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::Show) && object->isWidgetType()) {
      const SheetThemes& s = sheet_themes();
      auto* w = static_cast<QWidget*>(object);
      if (type == QEvent::Polish) {
        mark(*w, s);
      } else if (stale(*w, s)) {
        QWidget* top = w;
        while (!top->isWindow() && top->parentWidget() && stale(*top->parentWidget(), s)) top = top->parentWidget();
        bring_up(*top, s);
      }
    }
    return false;
  }
};

int add_config(SheetThemes& s, const ThemeConfig& t, SheetRules key) {
  auto it = std::find(s.keys.begin(), s.keys.end(), key);
  if (it != s.keys.end()) return static_cast<int>(it - s.keys.begin());
  s.configs.push_back(t);
  s.keys.push_back(std::move(key));
  s.dirty = true;
  return static_cast<int>(s.keys.size()) - 1;
}

// The tagger, the ring and scale the sheet is built for, and every built-in
// theme: switching to any of them is cheap, the first time too.
void add_builtins(QApplication& app, SheetThemes& s) {
  if (!s.filter) {
    s.filter = true;
    app.installEventFilter(new SheetTagger(&app));
  }
  const bool ring = toolkit().ring;
  const double pt = px_to_pt();
  if (ring != s.ring || pt != s.px_to_pt) {
    s.ring = ring;
    s.px_to_pt = pt;
    for (std::size_t i = 0; i < s.configs.size(); ++i) s.keys[i] = sheet_rules(s.configs[i], ring, pt);
    s.dirty = true;
  }
  if (!s.builtins) {
    s.builtins = true;
    for (const ThemeConfig& c : builtin_configs()) add_config(s, c, sheet_rules(c, ring, pt));
  }
}

QString sheet_text(const SheetThemes& s) {
  std::vector<const SheetRules*> all;
  all.reserve(s.keys.size());
  for (const SheetRules& r : s.keys) all.push_back(&r);
  return app_style_sheet(all);
}

// Points the application at the configuration. Setting the application's
// sheet re-polishes every widget, hidden tabs included, so the sheet holds
// every built-in theme's configuration from the start and any other used so
// far, and changes only for a new one (or another ring or screen); otherwise
// the visible widgets are polished again and the others when they are next
// shown.
void use_config(QApplication& app, const ThemeConfig& t, bool palette_changed) {
  SheetThemes& s = sheet_themes();
  add_builtins(app, s);
  const bool ring = s.ring;
  const double pt = s.px_to_pt;
  // Both of the toolkit's configurations are in the sheet too.
  for (const auto* c : {&toolkit().dark, &toolkit().light})
    if (*c) add_config(s, **c, sheet_rules(**c, ring, pt));
  const int active = add_config(s, t, sheet_rules(t, ring, pt));
  if (active == s.active && !palette_changed && !s.dirty && app.styleSheet() == s.text) return;
  s.active = active;
  ++s.generation;
  if (s.dirty || app.styleSheet() != s.text) {
    s.dirty = false;
    QString text = sheet_text(s);
    if (app.styleSheet() != text) {
      for (QWidget* w : QApplication::allWidgets()) mark(*w, s);
      s.text = text;
      app.setStyleSheet(text);
      return;
    }
  }
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) bring_up(*top, s);
}

}  // namespace

void prepare_app_sheet() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  SheetThemes& s = sheet_themes();
  if (!app || s.builtins) return;
  add_builtins(*app, s);
  s.dirty = false;
  s.text = sheet_text(s);
  app->setStyleSheet(s.text);
  // Qt parses the application's sheet when it first polishes a widget.
  QWidget probe;
  probe.ensurePolished();
}

void refresh_windows() {
  if (const ThemeConfig* t = toolkit().active()) {
    const QPalette palette = qt_palette(*t);
    const bool palette_changed = palette != QApplication::palette();
    QApplication::setPalette(palette);
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::lround(toolkit().font_size)));
    QApplication::setFont(font);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) use_config(*app, *t, palette_changed);
  }
  // The editors take their styles from the theme, not from the sheet.
  const auto widgets = QApplication::allWidgets();
  for (QWidget* w : widgets) {
    if (auto* editor = qobject_cast<QsciScintilla*>(w)) style_editor(*editor);
    w->update();
  }
  Q_EMIT notifier().applied();
}

}  // namespace tavix::theme
