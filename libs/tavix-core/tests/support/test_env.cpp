/*
 * Finds a setting in the process environment first and only then scans the env file, so a variable
 * set for one run overrides the file. An empty variable counts as unset and falls through to the
 * file.
 */
#include "test_env.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavix_test {

namespace {

std::optional<std::string> getenv_opt(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::string> test_server_env(const std::string& key) {
  if (auto v = getenv_opt(key.c_str())) return v;
  const std::filesystem::path dir =
      getenv_opt("TAVIX_TEST_SERVERS_DIR").value_or("/tmp/tavix-test-servers-" + std::to_string(getuid()));
  std::ifstream in(dir / "env");
  std::string line;
  // A file that cannot be opened ends this loop at once and gives none.
  while (std::getline(in, line)) {
    if (line.rfind("export ", 0) == 0) line.erase(0, 7);
    // Only the first = splits: export A='x=y' gives key A and value x=y.
    auto eq = line.find('=');
    if (eq == std::string::npos || line.substr(0, eq) != key) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"')) value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

}  // namespace tavix_test
