/*
 * Formats the system information as plain text and finds out which operating system it runs on.
 * current_os_line() does the input, from sw_vers or /etc/os-release, and hands the raw text to
 * os_line(), which only formats. That split lets os_line() be called with any text, without a
 * process or a file.
 */
#include "about/model/info.hpp"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <fmt/format.h>

#include "tavix/text/ascii.hpp"

namespace tavix::about {
namespace {

// The value of KEY=VALUE in os-release text, quotes and escapes removed.
std::string os_release_value(std::string_view text, std::string_view key) {
  // Takes one line per pass and cuts it off the front of text, so the loop ends even when the last
  // line has no line feed. The first matching line wins.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = tavix_core::chars::trim_space(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The character after the key must be '=', so a longer key that merely begins with this one
    // does not match.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view raw = line.substr(key.size() + 1);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
      raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A backslash is dropped and the next character kept: "Some \"Linux\"" in outer quotes
      // becomes Some "Linux". A backslash at the very end has nothing to escape and stays.
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    return value;
  }
  return {};
}

}  // namespace

std::string system_info_text(const app::BuildInfo& build, std::string_view os_line, std::string_view mysqlsh,
                             std::string_view ai) {
  return ::fmt::format("Tavix {} (build {}{}{})\n{}\nMySQL Shell: {}\nAI: {}", build.version, build.build,
                       ::fmt::format(", {}", build.commit), ::fmt::format(", built {}", build.date), os_line, mysqlsh,
                       ai);
}

std::string os_line(const std::optional<std::string>& sw_vers_output, const std::optional<std::string>& os_release,
                    std::string_view arch) {
  // A present value selects macOS even when it is blank; only nullopt leads on to os-release. The
  // output " 14.5\n" with arm64 gives "macOS 14.5 · arm64".
  if (sw_vers_output) {
    std::string_view version = tavix_core::chars::trim_space(*sw_vers_output);
    return ::fmt::format("macOS{}{} · {}", version.empty() ? "" : " ", version, arch);
  }
  std::string name = os_release ? os_release_value(*os_release, "NAME") : std::string();
  std::string version = os_release ? os_release_value(*os_release, "VERSION_ID") : std::string();
  if (name.empty()) name = "Linux";
  return ::fmt::format("{}{}{} · {}", name, version.empty() ? "" : " ", version, arch);
}

std::string current_os_line(std::string_view arch) {
  QString sw_vers = QStandardPaths::findExecutable("sw_vers");
  if (!sw_vers.isEmpty()) {
    QProcess process;
    process.start(sw_vers, {"-productVersion"});
    std::optional<std::string> output;
    // Both waits block the calling thread, up to Qt's default limit. If either fails, output stays
    // empty and the code below decides.
    if (process.waitForStarted() && process.waitForFinished())
      output = QString::fromUtf8(process.readAllStandardOutput()).toStdString();
    if (output) return os_line(output, std::nullopt, arch);
  }
#ifdef __APPLE__
  // The empty string, unlike nullopt, keeps the macOS name and leaves out the version.
  return os_line(std::string(), std::nullopt, arch);
#else
  QFile file("/etc/os-release");
  std::optional<std::string> text;
  if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
  return os_line(std::nullopt, text, arch);
#endif
}

}  // namespace tavix::about
