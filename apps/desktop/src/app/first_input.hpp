#pragma once
// Work that waits for the user's first act: a press, a key or a wheel turn.

#include <functional>

namespace tavix::app {

/// Runs `work` once, on the UI thread, when the application first receives
/// a mouse press, key press, wheel or touch, before that event is delivered;
/// never when the application ends first. UI thread, with a
/// QCoreApplication.
void on_first_input(std::function<void()> work);

}  // namespace tavix::app
