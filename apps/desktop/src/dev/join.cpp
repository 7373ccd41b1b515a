/*
 * Turns the hook's environment values into join builder settings, using the number codes of the
 * parsers in `dev/parse.hpp`.
 */
#include "dev/join.hpp"

#include "dev/parse.hpp"

namespace tavix::app::dev {

join_builder::JoinDevSettings join_settings(const EnvReader& env) {
  // Only the exact text "1" switches a flag on; "true" or an unset variable leaves it off.
  const auto flag = [&](const char* name) { return env(name) == std::optional<std::string>("1"); };
  join_builder::JoinDevSettings s;
  // 255 means no kind and must be kept from the cast, which relies on `JoinKind` using the same
  // numbers as `join_kind`.
  if (const auto kind = join_kind(env("TAVIX_DEV_JOIN_KIND")); kind != 255)
    s.kind = static_cast<join_builder::JoinKind>(kind);
  if (auto add = env("TAVIX_DEV_JOIN_ADD"); add && !add->empty()) s.add = std::move(*add);
  s.counts = flag("TAVIX_DEV_JOIN_COUNTS");
  s.columns = flag("TAVIX_DEV_JOIN_COLUMNS");
  s.pick = flag("TAVIX_DEV_JOIN_PICK");
  switch (join_insert(env("TAVIX_DEV_JOIN_INSERT"))) {
    case 0:
      s.insert = join_builder::JoinDevSettings::Insert::Insert;
      break;
    case 1:
      s.insert = join_builder::JoinDevSettings::Insert::InsertAndRun;
      break;
    default:
      s.insert = join_builder::JoinDevSettings::Insert::None;
  }
  return s;
}

}  // namespace tavix::app::dev
