// The systemd side of the OS timer: a user service that runs the runner once
// and a user timer that starts it, driven through `systemctl --user`.

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/shell/capture.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"

namespace tavix_core::backup::os_timer::systemd {

namespace fs = std::filesystem;

namespace {

// A unit file expands "%" specifiers everywhere and "$" variables in
// ExecStart; both are doubled so a path reads as written.
std::string unspecified(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '$') out += c;
    out += c;
  }
  return out;
}

// One ExecStart word in double quotes, with the C escapes systemd reads there.
std::string exec_word(std::string_view text) {
  // For example, /opt/50% "x" becomes "/opt/50%% \"x\"": quotes and backslashes are escaped first,
  // then the percent sign is doubled.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return unspecified(out + "\"");
}

// Unit files are read line by line, so a line break inside a path would end the directive and turn
// the rest into another one. Such text is refused, not escaped.
Result<std::string> one_line(const std::string& text) {
  if (text.find_first_of("\n\r") != std::string::npos)
    return Error::message(::fmt::format("A systemd unit can't hold the line break in {}", text));
  return text;
}

// Looks at the entry itself, so a dangling link counts as present, while a path that can't be
// examined counts as absent.
bool present_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::optional<fs::path> tool() { return shell::first_executable(shell::on_path("systemctl")); }

Result<void> write_file(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  // The flush makes a delayed write error show up here, before systemd is told to read the file.
  if (!file || !file.flush())
    return Error::message(::fmt::format("Couldn't write {}: {}", shown(path), os_error_text(errno)));
  return {};
}

}  // namespace

Result<fs::path> unit_folder() {
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config, as the XDG rules ask.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "systemd" / "user";
  const auto home = config::home_folder();
  if (!home) return Error::message("No home folder");
  return fs::path(*home) / ".config" / "systemd" / "user";
}

std::string service_name() { return agent_label() + ".service"; }

std::string timer_name() { return agent_label() + ".timer"; }

Result<std::string> service_text(const Command& runner, const fs::path& out_log) {
  std::string exec = exec_word(shown(runner.program));
  for (const auto& a : runner.args) exec += " " + exec_word(a);
  // The check runs on the whole assembled line, so a line break in the program path or in any
  // argument is caught.
  TAVIX_TRY_ASSIGN(command, one_line(exec));
  TAVIX_TRY_ASSIGN(log, one_line(unspecified(shown(out_log))));
  return ::fmt::format(
      "[Unit]\n"
      "Description=Tavix backup schedules: runs the due ones\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n"
      "ExecStart={0}\n"
      "StandardOutput=append:{1}\n"
      "StandardError=append:{1}\n",
      command, log);
}

// OnActiveSec=0 fires as soon as the timer starts, and OnUnitActiveSec then counts from the last
// start of the service. Without the first there would be no earlier service start to count from.
std::string timer_text() {
  return ::fmt::format(
      "[Unit]\n"
      "Description=Tavix backup schedules every {} min\n"
      "\n"
      "[Timer]\n"
      "OnActiveSec=0\n"
      "OnUnitActiveSec={}\n"
      "Unit={}\n"
      "\n"
      "[Install]\n"
      "WantedBy=timers.target\n",
      kIntervalMinutes, kIntervalSeconds, service_name());
}

Result<std::string> systemctl(const std::vector<std::string>& args) {
  const auto program = tool();
  if (!program) return Error::message(kMissing);
  // Puts --user ahead of the caller's arguments, so each call reaches the user's own service
  // manager and needs no root rights.
  std::vector<std::string> all{"--user"};
  all.insert(all.end(), args.begin(), args.end());
  return run(Command{*program, std::move(all)});
}

Status status() {
  // Without systemctl nothing can be asked, so this answer comes first, even if unit files are on
  // disk.
  if (!tool()) return {kMissing, false};
  auto folder = unit_folder();
  const bool files = folder.ok() && present_at(*folder / service_name()) && present_at(*folder / timer_name());
  // is-active exits with a non-zero code unless the timer is active, so a successful run is itself
  // the answer.
  const bool active = systemctl({"is-active", timer_name()}).ok();
  if (active && files)
    return {::fmt::format("systemd user timer {}, every {} min", agent_label(), kIntervalMinutes), true};
  if (active) return {"The systemd user timer is active but its files are gone", false};
  if (files) return {"The systemd user timer files exist but it isn't active", false};
  return {"Not installed", false};
}

// Everything that can fail without changing the disk comes first: the runner, the folder, the tool
// and the service text. After that the order is fixed: both files are written, daemon-reload makes
// systemd read them, and only then is the timer enabled. Enabling before the reload could act on
// the definitions systemd already holds.
Result<std::string> install() {
  TAVIX_TRY_ASSIGN(runner, runner_command());
  TAVIX_TRY_ASSIGN(folder, unit_folder());
  if (!tool()) return Error::message(kMissing);
  TAVIX_TRY_ASSIGN(service, service_text(runner, out_log()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::message(ec.message());
  fs::create_directories(config::data_dir() / "backup-logs", ec);
  TAVIX_TRY(write_file(folder / service_name(), service));
  TAVIX_TRY(write_file(folder / timer_name(), timer_text()));
  auto reloaded = systemctl({"daemon-reload"});
  if (!reloaded)
    return Error::message(::fmt::format("systemctl --user daemon-reload failed: {}", reloaded.error().text()));
  // enable links the timer in for later logins, and --now also starts it at once. Only the timer
  // is enabled; it starts the service by name.
  auto enabled = systemctl({"enable", "--now", timer_name()});
  if (!enabled) return Error::message(::fmt::format("systemctl --user enable failed: {}", enabled.error().text()));
  return ::fmt::format("systemd user timer {}", agent_label());
}

// The files are removed even when systemctl is absent. When it is there, the timer is stopped
// while its unit file still exists, and the reload comes last so that systemd drops the deleted
// units.
Result<std::string> uninstall() {
  const bool present = tool().has_value();
  if (present) (void)systemctl({"disable", "--now", timer_name()});
  TAVIX_TRY_ASSIGN(folder, unit_folder());
  // Files that are already gone are skipped, so a partly finished or repeated uninstall can still
  // complete.
  for (const fs::path& unit : {folder / timer_name(), folder / service_name()}) {
    if (!present_at(unit)) continue;
    std::error_code ec;
    fs::remove(unit, ec);
    if (ec) return Error::message(::fmt::format("Couldn't remove {}: {}", shown(unit), ec.message()));
  }
  if (present) (void)systemctl({"daemon-reload"});
  return std::string("Removed the systemd user timer");
}

}  // namespace tavix_core::backup::os_timer::systemd
