#pragma once
// The rules a restore must pass before it may start: valid target names,
// the dump's state, protected targets that need their name typed, existing
// databases that need a confirmation, and the preflight's outcome. Also the
// name proposed for a restored copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/backup/types.hpp"
#include "tavix/config/connection_config.hpp"

namespace tavix_core::backup::safety {

/// Where the restore preflight stands: not run, running, or done with its
/// number of blocking checks.
struct PreflightState {
  enum class Stage : std::uint8_t { NotRun = 0, Running = 1, Done = 2 };
  Stage stage = Stage::NotRun;
  std::uint64_t blocking = 0;

  static PreflightState not_run() { return {}; }
  static PreflightState running() { return {Stage::Running, 0}; }
  static PreflightState done(std::uint64_t blocking) { return {Stage::Done, blocking}; }
};

/// Everything the restore form knows. Plain value.
struct SafetyInput {
  PreflightState preflight_state;
  std::string connection_name;
  std::vector<std::string> dump_schemas;
  std::vector<std::string> targets;
  std::vector<std::string> server_names;
  std::string confirm_text;
  std::string unlock_text;
  bool read_only = false;
  bool dump_ok = true;
  bool allow_incomplete = false;
  bool same_server = false;
  bool override_blocking = false;
  bool dry_run = false;
  bool resumable = false;
  types::RestoreMode mode = types::RestoreMode::Keep;
  config::Environment environment = config::Environment::Local;
};

/// The judgement over a SafetyInput.
struct Verdict {
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
  std::vector<std::string> existing;
  std::optional<std::string> confirm;
  std::optional<std::string> unlock;
  bool ok = false;
  bool confirmed = false;
  bool unlocked = false;
  bool overwrites_source = false;
};

/// Blockers, notes and the texts to type, in the rules' order. Pure.
Verdict evaluate(const SafetyInput& in);

/// 1 to 64 characters (not bytes), none of "/", "\", "." or NUL, and no
/// white space around it.
bool valid_name(std::string_view name);

/// The first `n` characters (UTF-8 sequences, not bytes) of the text.
std::string first_chars(std::string_view text, std::size_t n);

/// "{base}_restored_{date}" with the base cut so the name fits 64
/// characters, numbered "_2", "_3", ... while the server has it (ASCII case
/// ignored); a numbered name is cut further so it still fits.
std::string suggested_name(std::string_view base, const std::vector<std::string>& server_names,
                           std::string_view date_stamp);

}  // namespace tavix_core::backup::safety
