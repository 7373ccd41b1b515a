#include "app/build_info.hpp"

namespace tavix::app {

BuildInfo build_info() {
#if defined(__aarch64__)
  constexpr std::string_view arch = "aarch64";
#elif defined(__x86_64__)
  constexpr std::string_view arch = "x86_64";
#else
  constexpr std::string_view arch = "unknown";
#endif
  return BuildInfo{TAVIX_VERSION, TAVIX_BUILD_NUMBER, TAVIX_GIT_COMMIT, TAVIX_GIT_DATE, arch};
}

}  // namespace tavix::app
