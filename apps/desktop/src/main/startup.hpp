#pragma once
// Start-up of the windowed application.

#include <QMainWindow>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tavix::startup {

/// The font warm-up: its end, and its thread, joined when dropped.
struct FontWarmUp {
  std::future<void> ready;
  std::jthread thread;
};

/// Starts reading the font configuration (fontconfig's files and caches,
/// several milliseconds) on a thread of its own, off the UI thread's core,
/// while the QApplication starts, then, once `app_made` is ready (the
/// QApplication exists), Qt's list of font families; `run` waits for it
/// before the first font query, so that the two never read it twice. Where
/// fontconfig is absent the thread ends at once. UI thread, before the
/// QApplication exists.
FontWarmUp warm_up_fonts(std::shared_future<void> app_made);

/// Prepares everything that lives as long as the process (appearance, key
/// bindings, menus), opens the main window, brings it to the front and prints
/// the start-up line on standard error; waits for `fonts` before the first
/// font query.
/// UI thread, once, inside the event loop.
std::unique_ptr<QMainWindow> run(std::chrono::steady_clock::time_point start, std::future<void>& fonts);

/// "[tavix] window opened after {ms} ms\n" for the time since `start` (0 when the clock reads earlier).
std::string startup_line(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

}  // namespace tavix::startup
