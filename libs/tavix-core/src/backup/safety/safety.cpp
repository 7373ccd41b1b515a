/*
 * Decides whether a restore may start and what the user is told first. evaluate passes one Verdict
 * through a chain of checks that append blockers or notes, and the restore is allowed only when no
 * blocker was added. existing_targets fills the list that source_overwrite reads, so those two
 * must run in that order. Names are measured in characters rather than bytes, and suggested_name
 * keeps to the same length limit as valid_name.
 */
#include "tavix/backup/safety.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::safety {

namespace {

constexpr std::size_t kMaxName = 64;

// Folds only A to Z, so "Shop" equals "shop" while accented letters must match byte for byte. The
// size test comes first because std::equal reads as many characters from b as a has.
bool same_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

bool among(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return same_ascii(n, name); });
}

std::string_view trimmed(std::string_view s) { return chars::trim_white_space(s); }

void protected_target(const SafetyInput& in, Verdict& v) {
  const bool production = in.environment == config::Environment::Production;
  // A dry run needs no unlocking, even against a read-only or Production target.
  if ((!production && !in.read_only) || in.dry_run) return;
  const std::string name(trimmed(in.connection_name));
  v.unlock = name;
  // The typed name must match in case too; only white space around it is ignored. A blank
  // connection name can't be unlocked, otherwise an empty text box would match it.
  v.unlocked = !name.empty() && name == trimmed(in.unlock_text);
  if (v.unlocked) return;
  const char* what = production && in.read_only ? "a read-only Production connection"
                     : production               ? "a Production connection"
                                                : "a read-only connection";
  v.blockers.push_back(::fmt::format("The target is {}. Type its name to unlock restoring into it.", what));
}

void existing_targets(const SafetyInput& in, Verdict& v) {
  // Matching ignores ASCII case, but the target's own spelling is what gets stored and shown.
  for (const auto& t : in.targets)
    if (among(in.server_names, t)) v.existing.push_back(t);
  if (v.existing.empty()) return;
  const std::string names = ::fmt::format("{}", ::fmt::join(v.existing, ", "));
  const bool several = v.existing.size() > 1;
  // Tested before the dry-run exit, so a dry run of a resumable restore still gets this note.
  if (in.mode == types::RestoreMode::Keep && in.resumable) {
    v.notes.push_back(::fmt::format(
        "Resuming the interrupted restore into {}: chunks already loaded are kept, the rest is loaded.", names));
    return;
  }
  // A dry run asks for no confirmation, yet v.existing stays filled for source_overwrite.
  if (in.dry_run) return;
  if (in.mode == types::RestoreMode::Keep) {
    v.blockers.push_back(
        ::fmt::format("{} already exist{} on the target. Pick a new name, or choose Merge or Replace and confirm.",
                      names, several ? "" : "s"));
    return;
  }
  // The joined list is the text to type: for targets shop and crm it is "shop, crm", in target
  // order and with the comma.
  v.confirm = names;
  v.confirmed = trimmed(in.confirm_text) == names;
  if (!v.confirmed)
    v.blockers.push_back(::fmt::format("Type \u201c{}\u201d to confirm restoring over the existing database{}.", names,
                                       several ? "s" : ""));
  // The warning is added whether or not the confirmation has been typed.
  if (in.mode == types::RestoreMode::Replace)
    v.notes.push_back(
        ::fmt::format("Replace DROPS {} before loading. Everything in {} is lost.", names, several ? "them" : "it"));
  else
    v.notes.push_back(::fmt::format("Merge loads into {}; tables that already exist are skipped, not updated.", names));
}

void source_overwrite(const SafetyInput& in, Verdict& v) {
  if (!in.same_server) return;
  std::vector<std::string> own;
  // Only names that are both in the dump and already on the target count as the original
  // databases.
  for (const auto& e : v.existing)
    if (among(in.dump_schemas, e)) own.push_back(e);
  if (own.empty()) {
    v.notes.push_back("The dump came from this same server. Restoring under a new name is safe.");
    return;
  }
  v.overwrites_source = true;
  // Goes to the front so that it is read before the notes the earlier checks added.
  v.notes.insert(v.notes.begin(),
                 ::fmt::format("This is the server the dump was taken from, and {} {} the original database. "
                               "Restoring overwrites live data with the backup's older copy.",
                               ::fmt::join(own, ", "), own.size() == 1 ? "is" : "are"));
}

void preflight_outcome(const SafetyInput& in, Verdict& v) {
  using Stage = PreflightState::Stage;
  switch (in.preflight_state.stage) {
    case Stage::NotRun:
      v.blockers.push_back("Run the preflight checks first.");
      return;
    case Stage::Running:
      v.blockers.push_back("Preflight checks are running\u2026");
      return;
    case Stage::Done:
      break;
  }
  // The override is looked at only once the checks are done; it can't replace running them.
  const std::uint64_t n = in.preflight_state.blocking;
  if (n == 0) return;
  const char* plural = n == 1 ? "" : "s";
  if (in.override_blocking)
    v.notes.push_back(::fmt::format("Preflight overridden with {} blocking problem{}.", n, plural));
  else
    v.blockers.push_back(
        ::fmt::format("Preflight found {} blocking problem{}. Fix {} or override.", n, plural, n == 1 ? "it" : "them"));
}

}  // namespace

std::string first_chars(std::string_view text, std::size_t n) {
  std::string out;
  std::size_t taken = 0;
  chars::for_each_utf8(text, [&](std::string_view piece) {
    // Tested before appending, so n = 0 gives an empty string; returning false ends the walk.
    if (taken == n) return false;
    out += piece;
    ++taken;
    return true;
  });
  return out;
}

bool valid_name(std::string_view name) {
  if (name.empty() || chars::count_chars(name) > kMaxName) return false;
  // The length 4 is given explicitly so that the NUL character is part of the set; without it the
  // literal would end before the NUL.
  if (name.find_first_of(std::string_view("/\\.\0", 4)) != std::string_view::npos) return false;
  return trimmed(name).size() == name.size();
}

// Tries the plain name, then _2, _3 and so on until one is free on the server, ignoring ASCII
// case. Only the base is shortened, so the suffix stays whole.
std::string suggested_name(std::string_view base, const std::vector<std::string>& server_names,
                           std::string_view date_stamp) {
  const std::string suffix = ::fmt::format("_restored_{}", date_stamp);
  const std::size_t len = chars::count_chars(suffix);
  // Leaves 3 characters free for a number. With a 10-character stamp the suffix has 20, so the
  // base gets 64 - 3 - 20 = 41 and the name at most 61. "_10" still fits; "_100" needs one more,
  // so extra = 1 cuts the base to 40. The test before the subtraction keeps the unsigned value
  // from wrapping.
  auto cut = [&](std::size_t extra) {
    const std::size_t room = len + extra + 3 > kMaxName ? 0 : kMaxName - 3 - len - extra;
    return first_chars(base, room) + suffix;
  };
  std::string plain = cut(0);
  if (!among(server_names, plain)) return plain;
  for (unsigned n = 2;; ++n) {
    const std::string number = ::fmt::format("_{}", n);
    std::string candidate = plain + number;
    // The unnumbered name leaves 3 characters; longer numbers cut the base.
    if (chars::count_chars(candidate) > kMaxName) candidate = cut(number.size() - 3) + number;
    if (!among(server_names, candidate)) return candidate;
  }
}

Verdict evaluate(const SafetyInput& in) {
  Verdict v;
  // The checks below still run after a blocker, so the user sees all the reasons at once.
  if (in.targets.empty()) v.blockers.push_back("Nothing to restore: the dump has no databases selected.");
  for (const auto& t : in.targets)
    if (!valid_name(t))
      v.blockers.push_back(
          ::fmt::format("\u201c{}\u201d is not a valid database name (1\u201364 characters, no / \\ or .).", t));
  if (!in.dump_ok) {
    if (in.allow_incomplete)
      v.notes.push_back("Restoring an incomplete dump: some tables or rows may be missing.");
    else
      v.blockers.push_back(
          "The dump is incomplete (unfinished or failed verification). Restoring it needs the explicit override.");
  }
  protected_target(in, v);
  existing_targets(in, v);
  source_overwrite(in, v);
  preflight_outcome(in, v);
  v.ok = v.blockers.empty();
  return v;
}

}  // namespace tavix_core::backup::safety
