/*
 * Picks the launchd or systemd layer at compile time and supplies what both need: the label, the
 * log path, the command the timer starts and a way to run system tools. The public status, install
 * and uninstall calls go straight to that layer, which calls back into these helpers. File names
 * and service targets are all built from the one label, so changing it would leave an agent
 * installed earlier out of reach of uninstall.
 */
#include "tavix/backup/os_timer.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "tavix/backup/shell/capture.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/platform/os.hpp"
#include "tavix/secret/secret_store.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::os_timer {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& bytes) {
  return std::string(chars::trim_space(chars::utf8_lossy(bytes, chars::Lossy::EachByte)));
}

}  // namespace

std::string shown(const fs::path& p) { return chars::utf8_lossy(p.native(), chars::Lossy::EachByte); }

fs::path out_log() { return config::data_dir() / "backup-logs" / "scheduler.out.log"; }

std::string agent_label() { return ::fmt::format("{}.backup-scheduler", kBundleId); }

Result<Command> runner_command() {
  fs::path program;
  std::error_code ec;
  // An AppImage runs from a temporary mount that goes away on exit, so the timer must start the
  // image file itself. The variable is used only if it names an existing regular file.
  if (const char* image = std::getenv("APPIMAGE"); image && *image && fs::is_regular_file(image, ec)) {
    program = image;
  } else {
    program = platform::executable_path(ec);
    if (ec) return Error::message(::fmt::format("Can't find this program's path: {}", ec.message()));
  }
  // Resolving links is optional: on failure the path found above stays in use.
  if (fs::path canonical = fs::canonical(program, ec); !ec) program = std::move(canonical);
  // A program file named like tavix-backup takes a subcommand; any other program takes the
  // equivalent flag.
  const bool helper = program.stem().string().starts_with("tavix-backup");
  return Command{program, {helper ? "run-due" : "--backup-run-due"}};
}

// Returns standard output on success. On a non-zero exit the error text comes from standard error,
// or from standard output if that is blank.
Result<std::string> run(const Command& command) {
  const shell::Captured done = shell::capture(command.program, command.args, kToolTimeout);
  if (done.failed) return Error::message(*done.failed);
  if (done.timed_out) return Error::message(::fmt::format("{} timed out", shown(command.program.filename())));
  if (done.status.success()) return chars::utf8_lossy(done.out, chars::Lossy::EachByte);
  std::string why = trimmed(done.err);
  if (why.empty()) why = trimmed(done.out);
  return Error::message(std::move(why));
}

std::string plist_text(const Command& runner, const fs::path& log) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  out += ::fmt::format("  <key>Label</key><string>{}</string>\n", agent_label());
  out += "  <key>ProgramArguments</key>\n  <array>\n";
  // The path and arguments are escaped because a character such as & or < would make the plist
  // invalid XML.
  out += ::fmt::format("    <string>{}</string>\n", export_::html_escape(shown(runner.program)));
  for (const auto& a : runner.args) out += ::fmt::format("    <string>{}</string>\n", export_::html_escape(a));
  out += "  </array>\n";
  out += ::fmt::format("  <key>StartInterval</key><integer>{}</integer>\n", kIntervalSeconds);
  // RunAtLoad gives a first run at load time instead of one interval later. launchd's default PATH
  // lacks the Homebrew and /usr/local folders, so tools installed there need this entry.
  out +=
      "  <key>RunAtLoad</key><true/>\n"
      "  <key>ProcessType</key><string>Background</string>\n"
      "  <key>EnvironmentVariables</key>\n"
      "  <dict>\n"
      "    <key>PATH</key><string>/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin</string>\n"
      "  </dict>\n";
  const std::string escaped_log = export_::html_escape(shown(log));
  out += ::fmt::format("  <key>StandardOutPath</key><string>{}</string>\n", escaped_log);
  out += ::fmt::format("  <key>StandardErrorPath</key><string>{}</string>\n", escaped_log);
  out += "</dict>\n</plist>\n";
  return out;
}

#if defined(__APPLE__)
namespace layer = launchd;
#else
namespace layer = systemd;
#endif

Status status() { return layer::status(); }

Result<std::string> install() { return layer::install(); }

Result<std::string> uninstall() { return layer::uninstall(); }

}  // namespace tavix_core::backup::os_timer
