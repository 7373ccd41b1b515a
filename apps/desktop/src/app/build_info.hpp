#pragma once
// Facts fixed when the executable is built, and the product's identity.

#include <string_view>

namespace tavix::app {

struct BuildInfo {
  std::string_view version;
  std::string_view build;
  std::string_view commit;
  std::string_view date;
  std::string_view arch;
};

/// The constants of this build.
BuildInfo build_info();

/// The product's web domain and site, and its author's identity.
inline constexpr std::string_view kWebDomain = "tavix.dev";
inline constexpr std::string_view kWebsite = "https://tavix.dev";
inline constexpr std::string_view kAuthor = "the Tavix developers";
inline constexpr std::string_view kAuthorHandle = "@tavixdev";
inline constexpr std::string_view kAuthorProfile = "https://x.com/tavixdev";

}  // namespace tavix::app
