/*
 * Flattens the stored profiles and groups into the rows that the view draws from top to bottom.
 * `list_rows` filters through `matches` and builds each profile row with `profile_row`, which
 * takes its address text from `address_of`. No state is kept between calls, and the rows hold
 * copies, so they stay valid after the input vectors are gone.
 */
#include "welcome/model/list_model.hpp"

#include <QString>

#include <fmt/format.h>

namespace tavix::welcome {

using tavix_core::config::ConnectionConfig;
using tavix_core::config::Group;

namespace {

bool holds(const std::string& field, const QString& search) {
  return QString::fromStdString(field).contains(search, Qt::CaseInsensitive);
}

ListRow profile_row(const ConnectionConfig& profile, const Group& group, const ListMarks& marks) {
  ListRow row;
  row.kind = ListRow::Kind::Profile;
  row.group = group;
  row.profile = profile;
  row.address = address_of(profile);
  row.open = marks.open_ids.count(profile.id) > 0;
  row.connecting = marks.connecting_id == profile.id;
  return row;
}

}  // namespace

std::string_view environment_label(tavix_core::config::Environment environment) {
  using tavix_core::config::Environment;
  switch (environment) {
    case Environment::Local:
      return "Local";
    case Environment::Development:
      return "Development";
    case Environment::Staging:
      return "Staging";
    case Environment::Production:
      return "Production";
  }
  return "Local";
}

bool matches(const ConnectionConfig& profile, std::string_view search) {
  if (search.empty()) return true;
  // The size is passed along because a string_view need not end in a null character.
  QString text = QString::fromUtf8(search.data(), static_cast<qsizetype>(search.size()));
  return holds(profile.name, text) || holds(profile.host, text) || holds(profile.user, text) ||
         holds(profile.group, text);
}

std::string address_of(const ConnectionConfig& profile) {
  // A colon in the host marks an IPv6 literal, whose own colons would run into the port: user
  // `app`, host `::1` and port 5432 give `app@[::1]:5432`.
  std::string host = profile.host.find(':') != std::string::npos ? "[" + profile.host + "]" : profile.host;
  if (profile.user.empty()) return fmt::format("{}:{}", host, profile.port);
  return fmt::format("{}@{}:{}", profile.user, host, profile.port);
}

std::vector<ListRow> list_rows(const std::vector<ConnectionConfig>& profiles, const std::vector<Group>& groups,
                               std::string_view search, const ListMarks& marks) {
  std::vector<ListRow> rows;
  auto known = [&](const std::string& name) {
    for (const auto& g : groups)
      if (g.name == name) return true;
    return false;
  };
  // A profile that names a group missing from `groups` is listed here with an empty Group;
  // otherwise no header would claim it and it would vanish.
  for (const auto& p : profiles)
    if ((p.group.empty() || !known(p.group)) && matches(p, search)) rows.push_back(profile_row(p, Group{}, marks));
  for (const auto& group : groups) {
    ListRow header;
    header.kind = ListRow::Kind::Group;
    header.group = group;
    std::vector<ListRow> members;
    for (const auto& p : profiles)
      if (p.group == group.name && matches(p, search)) members.push_back(profile_row(p, group, marks));
    // Counted before the collapse test, so a collapsed header still shows its number.
    header.count = members.size();
    if (!search.empty() && members.empty()) continue;
    rows.push_back(std::move(header));
    if (group.collapsed && search.empty()) continue;
    for (auto& m : members) rows.push_back(std::move(m));
  }
  return rows;
}

}  // namespace tavix::welcome
