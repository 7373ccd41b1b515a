#pragma once
// Where the main window opens: its default size centred on the screen, or the
// screen's available area when that is smaller, with the frame on screen.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavix::app {

/// The main window's size when the screen has room for it.
inline constexpr QSize kWindowSize{1440, 900};
/// The main window's smallest size where the screen has room for it.
inline constexpr QSize kWindowMinimum{960, 600};

/// The client rectangle for a window of client size `wanted` whose frame adds
/// `frame` around it: centred in `available` where the frame fits; on each
/// axis where it does not, the frame takes the whole of `available`. The
/// frame never leaves `available` (an empty `available` gives `wanted` at
/// the origin).
QRect window_bounds(QSize wanted, const QRect& available, const QMargins& frame);

/// Sizes and places a top-level `window` with `window_bounds` on its screen's
/// available area and its frame as far as the window system reports it
/// (making its native window first if it has none); lowers the minimum size
/// to what the screen holds. UI thread.
void place_window(QWidget& window, QSize wanted = kWindowSize);

/// Places `window` again once it is shown where its real frame leaves the
/// screen's available area. UI thread.
void keep_frame_on_screen(QWidget& window);

}  // namespace tavix::app
