#include "test_support.hpp"

#include "test_env.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <unistd.h>

namespace tavix_test {
namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return fmt::format("{}_{:x}_{}", getpid(), rd() & 0xffffff, counter++);
}

std::optional<std::string> getenv_opt(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("tavix-test-" + random_suffix());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TempHome::TempHome() : old_home_(getenv_opt("HOME")), old_xdg_(getenv_opt("XDG_DATA_HOME")) {
  setenv("HOME", dir_.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (dir_.path() / ".local/share").c_str(), 1);
}

TempHome::~TempHome() {
  set_or_unset("HOME", old_home_);
  set_or_unset("XDG_DATA_HOME", old_xdg_);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_, old_->c_str(), 1);
  else
    ::unsetenv(name_);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string env_path() {
  const char* p = std::getenv("PATH");
  return p ? p : "/usr/bin:/bin";
}

bool in_ci() { return getenv_opt("CI").value_or("") == "true"; }

std::optional<std::string> server_url(const std::string& which) {
  if (which == "pg") return test_server_env("TAVIX_TEST_PG");
  if (which == "mysql") return test_server_env("TAVIX_TEST_MYSQL");
  return std::nullopt;
}

std::optional<std::string> server_ca() { return test_server_env("TAVIX_TEST_CA"); }

std::string make_name(const std::string& prefix) { return prefix + "_" + random_suffix(); }

fs::path source_dir() {
  if (auto v = getenv_opt("TAVIX_SOURCE_DIR")) return *v;
  return TAVIX_SOURCE_DIR_DEFAULT;
}

}  // namespace tavix_test
