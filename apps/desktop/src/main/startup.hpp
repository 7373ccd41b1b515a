#pragma once
// Start-up of the windowed application.

#include <QMainWindow>

#include <chrono>
#include <memory>

namespace tavix::startup {

/// Prepares everything that lives as long as the process (appearance, key
/// bindings, menus), opens the main window, brings it to the front and prints
/// the start-up line on standard error. UI thread, once, inside the event loop.
std::unique_ptr<QMainWindow> run(std::chrono::steady_clock::time_point start);

/// "[tavix] window opened after {ms} ms\n" for the time since `start` (0 when the clock reads earlier).
std::string startup_line(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

}  // namespace tavix::startup
