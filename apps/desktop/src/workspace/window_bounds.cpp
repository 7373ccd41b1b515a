#include "workspace/window_bounds.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tavix::app {

namespace {

// One axis: the frame's start and length inside [start, start + length).
std::pair<int, int> fit_axis(int wanted_frame, int start, int length) {
  if (wanted_frame <= length) return {start + (length - wanted_frame) / 2, wanted_frame};
  return {start, length};
}

QMargins frame_of(const QWidget& window) {
  if (const QWindow* handle = window.windowHandle()) return handle->frameMargins();
  return {};
}

QRect available_for(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QRect window_bounds(QSize wanted, const QRect& available, const QMargins& frame) {
  if (available.isEmpty()) return {QPoint(0, 0), wanted};
  const int extra_w = frame.left() + frame.right(), extra_h = frame.top() + frame.bottom();
  auto [x, w] = fit_axis(wanted.width() + extra_w, available.left(), available.width());
  auto [y, h] = fit_axis(wanted.height() + extra_h, available.top(), available.height());
  return {x + frame.left(), y + frame.top(), std::max(w - extra_w, 1), std::max(h - extra_h, 1)};
}

void place_window(QWidget& window, QSize wanted) {
  // The native window first: where the window system knows its frame before
  // it shows (offscreen, for one), the first frame is placed for it.
  if (window.isWindow() && !window.windowHandle()) (void)window.winId();
  const QRect area = available_for(window);
  const QRect bounds = window_bounds(wanted, area, frame_of(window));
  if (!area.isEmpty()) window.setMinimumSize(window.minimumSize().boundedTo(bounds.size()));
  window.setGeometry(bounds);
}

void keep_frame_on_screen(QWidget& window) {
  const QRect area = available_for(window);
  if (area.isEmpty() || area.contains(window.frameGeometry())) return;
  place_window(window, window.size());
}

}  // namespace tavix::app
