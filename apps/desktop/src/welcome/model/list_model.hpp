#pragma once
// The rows of the connection list as plain values: the profiles in store
// order under their groups, filtered by the search text, with the marks the
// workspace keeps (connecting, open).

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/config_store/connection_store.hpp"

namespace tavix::welcome {

/// What the workspace tells the list about its connections.
struct ListMarks {
  std::optional<std::string> connecting_id;
  std::set<std::string> open_ids;
};

struct ListRow {
  enum class Kind { Group, Profile };
  Kind kind = Kind::Profile;
  /// Group rows: the group; profile rows: the group the profile is in.
  tavix_core::config::Group group;
  /// Group rows: how many profiles of the group the search lets through.
  std::size_t count = 0;
  /// Profile rows.
  tavix_core::config::ConnectionConfig profile;
  /// "user@host:port" ("host:port" without a user).
  std::string address;
  bool open = false;
  bool connecting = false;
};

/// "Local", "Development", "Staging", "Production".
std::string_view environment_label(tavix_core::config::Environment environment);

/// Whether the profile's name, host, user or group holds the search text,
/// ignoring case; an empty text matches every profile.
bool matches(const tavix_core::config::ConnectionConfig& profile, std::string_view search);

/// "user@host:port", IPv6 hosts in brackets.
std::string address_of(const tavix_core::config::ConnectionConfig& profile);

/// The rows: profiles without a group first, then each group in store order
/// with its header and, unless it is collapsed, its profiles. A group none of
/// whose profiles match is left out while searching; searching shows the
/// members of collapsed groups.
std::vector<ListRow> list_rows(const std::vector<tavix_core::config::ConnectionConfig>& profiles,
                               const std::vector<tavix_core::config::Group>& groups, std::string_view search,
                               const ListMarks& marks);

}  // namespace tavix::welcome
