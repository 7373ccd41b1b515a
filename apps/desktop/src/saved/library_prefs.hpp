#pragma once
// The library panel's preferences, global to every query tab: shown or not,
// the segment, the width, the History scope and the Saved segment's
// all-connections switch. Kept in memory and in library.json in the data
// folder.

#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix::saved::library {

struct Prefs {
  bool open = false;
  std::string seg = "history";  ///< "saved" selects Saved; anything else History
  float width = 320;            ///< drawn clamped to 240..720
  std::string scope = "conn";   ///< "tab", "conn" or "all"
  bool saved_all = false;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

inline constexpr float kMinWidth = 240;
inline constexpr float kMaxWidth = 720;

/// The narrowest a tab's own content gets beside the side panels (the
/// library panel here, the workspace's row inspector): the panels yield.
inline constexpr int kMinTabWidth = 460;

/// The width the panel is drawn with.
float drawn_width(float width);
/// The width the panel takes in a tab `tab_width` wide: its drawn width,
/// narrowed so that the tab keeps kMinTabWidth; 0 (hidden) where even
/// kMinWidth leaves the tab less.
int fitted_width(float width, int tab_width);

/// Pretty JSON in field order; a width that is not finite as null.
std::string prefs_text(const Prefs& prefs);
/// Strict reading: missing keys take defaults, unknown keys are skipped; a
/// key twice, a wrong type or trailing text reject the whole file.
tavix_core::Result<Prefs> read_prefs(std::string_view text);
/// The preferences of a file's text (defaults when rejected) with
/// TAVIX_DEV_LIBRARY applied: set (any value) opens the panel, "history" or
/// "saved" also picks the segment.
Prefs loaded_prefs(std::optional<std::string_view> text, std::optional<std::string_view> dev_library);

/// The preferences in memory, read from library.json on first use and
/// written on every change. UI thread.
class PrefsCache {
 public:
  /// The current preferences.
  Prefs current();
  /// Applies the change, writes library.json (a failed write is dropped) and
  /// makes the result current.
  template <class F>
  void set(F change) {
    Prefs next = current();
    change(next);
    store(std::move(next));
  }
  /// Writes and installs the preferences (what `set` ends with).
  void store(Prefs next);
  /// Installs them without writing.
  void install(Prefs next) { prefs_ = std::move(next); }
  /// Applies the change in memory only: a resize drag keeps the preferences
  /// current on every move and writes them once when it ends.
  template <class F>
  void keep(F change) {
    Prefs next = current();
    change(next);
    install(std::move(next));
  }
  /// Forgets the loaded preferences: the next use reads the file again.
  void reset() { prefs_.reset(); }

 private:
  std::optional<Prefs> prefs_;
};

}  // namespace tavix::saved::library
