/*
 * Finds the MySQL Shell executable, runs it with --version and returns its path, version and full
 * reply. probe does this synchronously, and info offers it to coroutines.
 */
#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/capture.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {

// Returns the word after a standalone "Ver", so "mysqlsh Ver 1.2.3 for Linux" gives "1.2.3". The
// match is exact: "Version" does not count. Without such a word, or with nothing after it, the
// result is empty.
std::string version_token(std::string_view text) {
  bool after_ver = false;
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  while (true) {
    size_t start = text.find_first_not_of(kBlank);
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    size_t end = text.find_first_of(kBlank);
    std::string_view word = text.substr(0, end);
    if (after_ver) return std::string(word);
    after_ver = word == "Ver";
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end);
  }
}

Result<ShellInfo> probe(std::chrono::milliseconds timeout) {
  TAVIX_TRY_ASSIGN(path, locate());
  const Captured output = capture(path, {"--version"}, timeout);
  // Time-out and failure are tested before the status, since capture fills that in only after a
  // normal exit.
  if (output.timed_out) return Error::message("mysqlsh --version timed out");
  if (output.failed) return Error::message(::fmt::format("Can't run {}: {}", path.string(), *output.failed));
  auto shown = [](std::string_view bytes) {
    return std::string(chars::trim_space(chars::utf8_lossy(bytes, chars::Lossy::EachByte)));
  };
  std::string text = shown(output.out);
  if (text.empty()) text = shown(output.err);
  if (!output.status.success()) return Error::message(::fmt::format("{} failed: {}", path.string(), text));
  // Braced initialisers are evaluated left to right, so the version is read from text before text
  // is moved.
  return ShellInfo{path, version_token(text), std::move(text)};
}

asio::awaitable<Result<ShellInfo>> info(std::chrono::milliseconds timeout) {
  // probe can block for the whole timeout, so it is handed to run_blocking instead of holding up
  // the coroutine's thread.
  auto call = [timeout] { return probe(timeout); };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace tavix_core::backup::shell
