#pragma once
// Geometry checks for views at a window size: a named control is shown
// whole inside its window (inside every ancestor's rectangle and mask) and
// no shown sibling covers it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <string>
#include <vector>

namespace tavix_test {

struct ViewSize {
  const char* name;
  QSize size;
};

/// The main window at the two sizes views are checked at.
inline const ViewSize kWindowSizes[] = {{"1024x700", {1024, 700}}, {"1440x900", {1440, 900}}};

/// A tab's body in those windows: at 1024×700 rail, sidebar and handle leave
/// 708 px (the inspector yields), at 1440×900 the inspector leaves 824 px;
/// the title bar, tab strip and status bar take 120 px of the height.
inline const ViewSize kTabSizes[] = {{"1024x700", {708, 580}}, {"1440x900", {824, 780}}};

/// The application font at the size the running app gives it (the theme's
/// 15 px), for the life of the value: plain inputs, labels and tool buttons
/// are measured as they are drawn there.
class AppFont {
 public:
  AppFont() : saved_(QApplication::font()) {
    QFont font = saved_;
    font.setPixelSize(15);
    QApplication::setFont(font);
  }
  ~AppFont() { QApplication::setFont(saved_); }
  AppFont(const AppFont&) = delete;
  AppFont& operator=(const AppFont&) = delete;

 private:
  QFont saved_;
};

/// Where `w` is drawn in `root`'s coordinates, clipped by every ancestor up
/// to `root` (their rectangles and masks).
inline QRegion drawn_region(const QWidget* w, const QWidget* root) {
  QRegion shown(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    const QPoint at = a->mapTo(root, QPoint(0, 0));
    QRegion area(QRect(at, a->size()));
    if (!a->mask().isEmpty()) area &= a->mask().translated(at);
    shown &= area;
    if (a == root) break;
  }
  return shown;
}

/// Whether `w` is shown whole in `root`: visible, of some size, not clipped.
inline bool shown_whole(const QWidget* w, const QWidget* root) {
  if (!w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0) return false;
  const QRect full(w->mapTo(root, QPoint(0, 0)), w->size());
  return drawn_region(w, root) == QRegion(full);
}

/// The first shown sibling (or sibling of an ancestor below `root`) that
/// overlaps `w`, or null.
inline const QWidget* covering_sibling(const QWidget* w, const QWidget* root) {
  const QRect mine(w->mapTo(root, QPoint(0, 0)), w->size());
  for (const QWidget* self = w; self && self != root; self = self->parentWidget()) {
    const QWidget* parent = self->parentWidget();
    if (!parent) break;
    for (const QObject* o : parent->children()) {
      const auto* s = qobject_cast<const QWidget*>(o);
      if (!s || s == self || s->isWindow() || !s->isVisibleTo(root)) continue;
      const QRect theirs(s->mapTo(root, QPoint(0, 0)), s->size());
      if (theirs.intersects(mine) && !drawn_region(s, root).intersected(mine).isEmpty()) return s;
    }
  }
  return nullptr;
}

/// Expects each control named in `ids` to be shown whole in `root` with no
/// sibling over it.
inline void expect_laid_out(const QWidget* root, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const auto* w = root->findChild<QWidget*>(QString::fromStdString(id));
    ASSERT_TRUE(w) << "missing";
    EXPECT_TRUE(shown_whole(w, root)) << "cut or hidden: " << w->mapTo(root, QPoint(0, 0)).x() << ","
                                      << w->mapTo(root, QPoint(0, 0)).y() << " " << w->width() << "x" << w->height()
                                      << " in " << root->width() << "x" << root->height();
    if (const QWidget* s = covering_sibling(w, root))
      ADD_FAILURE() << "covered by " << s->objectName().toStdString() << " (" << s->metaObject()->className() << ")";
  }
}

/// Expects `w` at least as wide as `text` drawn in `font` with `pad` px on
/// each side: a button or label whose text is not cut.
inline void expect_text_room(const QWidget* w, const QFont& font, const QString& text, int pad) {
  EXPECT_GE(w->width(), QFontMetrics(font).horizontalAdvance(text) + 2 * pad)
      << w->objectName().toStdString() << " \"" << text.toStdString() << "\"";
}

}  // namespace tavix_test
