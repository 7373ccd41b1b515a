#pragma once
// The developer variables (TAVIX_DEV_*) of a developer build, read once into
// one value that the hooks consult.

#include <map>
#include <optional>
#include <string>

#include "workspace/dev_runner.hpp"

namespace tavix::app::dev {

/// Every TAVIX_DEV_ variable and its text, as read when the value was made.
class DevVars {
 public:
  DevVars() = default;
  explicit DevVars(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}

  /// Every TAVIX_DEV_ variable of the process environment whose text is
  /// valid UTF-8. UI thread (the environment must not change meanwhile).
  static DevVars from_environment();

  /// The variable's text; none when it was unset.
  std::optional<std::string> get(const char* name) const;
  /// A reader over a copy of the variables, for code that takes one.
  EnvReader reader() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace tavix::app::dev
