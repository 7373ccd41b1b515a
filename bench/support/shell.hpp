#pragma once
// Running the peers' command-line clients from a benchmark.

#include <cstdio>
#include <string>

namespace bench_shell {

/// The text as one single-quoted shell word.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// Runs `command` with `script` on its standard input; true when it exits 0.
inline bool pipe_script(const std::string& command, const std::string& script) {
  FILE* p = popen(command.c_str(), "w");
  if (!p) return false;
  fwrite(script.data(), 1, script.size(), p);
  return pclose(p) == 0;
}

}  // namespace bench_shell
