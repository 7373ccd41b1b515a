#pragma once
// The desktop seam: opening addresses and revealing files through the
// platform, with a recorder that stands in for it in tests.

#include <filesystem>
#include <string>
#include <vector>

namespace tavix::app {

class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Opens `url` with the platform's default handler (the browser for web addresses).
  virtual void open_url(const std::string& url) = 0;
  /// Shows `path` in the file manager (its folder where the file cannot be selected).
  virtual void reveal(const std::filesystem::path& path) = 0;
};

/// Records the calls instead of making them.
class RecordingDesktop : public Desktop {
 public:
  void open_url(const std::string& url) override { urls.push_back(url); }
  void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> revealed;
};

/// The desktop in use: the platform's, or the one set by `set_desktop`.
Desktop& desktop();

/// Replaces the desktop (not owned; null restores the platform's). Tests only.
void set_desktop(Desktop* replacement);

}  // namespace tavix::app
