/*
 * Keeps connection profiles and groups in memory and mirrors them to one JSON file, while
 * passwords go to a secret store and an in-memory map. A change locks the list it touches, edits
 * it and releases the lock before calling flush, because flush takes both list locks itself. Where
 * both are held together, connections_mutex_ comes first and groups_mutex_ second; new code has to
 * keep that order to avoid a deadlock. Loading happens in open_at, as the constructor alone leaves
 * the lists empty.
 */
#include "tavix/config_store/connection_store.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "store_file.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::config {
namespace {

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

ConnectionStore::ConnectionStore(std::filesystem::path path, std::shared_ptr<SecretStore> secrets)
    : path_(std::move(path)), secrets_(std::move(secrets)) {}

std::shared_ptr<ConnectionStore> ConnectionStore::open_at(std::filesystem::path path,
                                                          std::shared_ptr<SecretStore> secrets) {
  auto store = std::make_shared<ConnectionStore>(std::move(path), std::move(secrets));
  saved::remove_stale_temporaries(store->path_);
  bool salvaged = false;
  if (auto text = saved::read_data_text(store->path_)) {
    std::string problem;
    StoreFile file = salvage_store_file(*text, &problem);
    // A damaged file would be overwritten by the next change: keep it aside
    // first, then write what could be read, so the next start finds it.
    if (!problem.empty()) {
      // The flush further down needs both a kept copy and at least one readable entry; with
      // nothing salvaged there is nothing worth writing back.
      salvaged = saved::keep_aside(store->path_, problem).ok() && (!file.connections.empty() || !file.groups.empty());
    }
    store->connections_ = std::move(file.connections);
    store->groups_ = std::move(file.groups);
  }
  // Runs before the flush, so a salvaged file is written with its missing groups filled in.
  store->repair_groups();
  if (salvaged) (void)store->flush();
  return store;
}

// Adds a group for each name that a profile uses but groups_ lacks. Names are copied under one
// lock and checked under the other, so the two are not held together. The check sees groups added
// earlier in the loop, so two profiles naming a missing "ops" add it once.
void ConnectionStore::repair_groups() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(connections_mutex_);
    for (const auto& c : connections_)
      if (!c.group.empty()) names.push_back(c.group);
  }
  std::lock_guard lock(groups_mutex_);
  for (const auto& name : names) {
    bool known = std::any_of(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == name; });
    if (!known) groups_.push_back(Group{name, "#64748B", false});
  }
}

// Copies both lists while holding both locks, so the file can't pair profiles from before a
// rename_group with groups from after it. The disk write comes after the locks are released and
// doesn't hold up readers.
Status ConnectionStore::flush() {
  StoreFile file;
  {
    std::lock_guard c(connections_mutex_);
    file.connections = connections_;
    std::lock_guard g(groups_mutex_);
    file.groups = groups_;
  }
  return saved::write_atomic(path_, store_file_text(file));
}

// Returns a copy, so the caller's value stays valid after the lock is released; changing it has no
// effect until it is passed to save.
std::optional<ConnectionConfig> ConnectionStore::get(std::string_view id) const {
  std::lock_guard lock(connections_mutex_);
  for (const auto& c : connections_)
    if (c.id == id) return c;
  return std::nullopt;
}

std::vector<ConnectionConfig> ConnectionStore::list() const {
  std::lock_guard lock(connections_mutex_);
  return connections_;
}

std::vector<Group> ConnectionStore::groups() const {
  std::lock_guard lock(groups_mutex_);
  return groups_;
}

// Replaces the profile with the same id or appends a new one. The keychain result is held back
// until the profile is written, so a keychain failure is reported but doesn't lose the profile; a
// failed flush is reported instead of it. With no password given and save_password set, the stored
// password is left alone.
Status ConnectionStore::save(ConnectionConfig profile, std::optional<std::string> password) {
  Status keychain;
  if (password)
    keychain = set_password(profile, *password);
  else if (!profile.save_password)
    keychain = secrets_->remove(kBundleId, profile.id);
  {
    // The secret calls have to come before this block, which moves from profile and leaves its id
    // unusable.
    std::lock_guard lock(connections_mutex_);
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const ConnectionConfig& c) { return c.id == profile.id; });
    if (it != connections_.end())
      *it = std::move(profile);
    else
      connections_.push_back(std::move(profile));
  }
  TAVIX_TRY(flush());
  return keychain;
}

// The in-memory copy is set first, so the password works for this run even if the keychain refuses
// it or the profile doesn't save it.
Status ConnectionStore::set_password(const ConnectionConfig& profile, std::string_view password) {
  {
    std::lock_guard lock(passwords_mutex_);
    passwords_.insert_or_assign(profile.id, std::string(password));
  }
  // A profile that doesn't save its password keeps no keychain item: an old
  // one would be read back at the next start.
  if (!profile.save_password) return secrets_->remove(kBundleId, profile.id);
  return secrets_->set(kBundleId, profile.id, password);
}

// The in-memory password wins over the stored one. A lookup that isn't ok reads as no password, so
// the caller can't tell a missing item from a failed read.
std::optional<std::string> ConnectionStore::password(std::string_view id) const {
  {
    std::lock_guard lock(passwords_mutex_);
    if (auto it = passwords_.find(id); it != passwords_.end()) return it->second;
  }
  auto stored = secrets_->get(kBundleId, id);
  if (!stored.ok()) return std::nullopt;
  return *stored;
}

// Removing secrets is best effort: a failure there doesn't keep the profile in the list.
Status ConnectionStore::delete_many(const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    {
      std::lock_guard lock(passwords_mutex_);
      passwords_.erase(id);
    }
    (void)secrets_->remove(kBundleId, id);
  }
  {
    std::lock_guard lock(connections_mutex_);
    std::erase_if(connections_, [&](const ConnectionConfig& c) { return contains(ids, c.id); });
  }
  return flush();
}

// Groups are keyed by name, so a group saved under a new name is added beside the old one. Use
// rename_group to change a name, since it also moves the profiles.
Status ConnectionStore::save_group(Group group) {
  {
    std::lock_guard lock(groups_mutex_);
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == group.name; });
    if (it != groups_.end())
      *it = std::move(group);
    else
      groups_.push_back(std::move(group));
  }
  return flush();
}

Status ConnectionStore::rename_group(std::string_view old_name, std::string_view new_name) {
  std::string name(chars::trim_white_space(new_name));
  if (name.empty()) return Error::message("Group name can't be empty");
  {
    // Both lists change under both locks, so a concurrent flush sees the rename in full or not at
    // all.
    std::lock_guard c(connections_mutex_);
    std::lock_guard g(groups_mutex_);
    bool taken = std::any_of(groups_.begin(), groups_.end(), [&](const Group& x) { return x.name == name; });
    // Renaming a group to its own name is allowed: "ops" to " ops " trims back to "ops" and
    // passes.
    if (taken && old_name != name) return Error::message(::fmt::format("A group named \"{}\" already exists", name));
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& x) { return x.name == old_name; });
    if (it != groups_.end()) it->name = name;
    for (auto& profile : connections_)
      if (profile.group == old_name) profile.group = name;
  }
  return flush();
}

// Profiles of the group stay and become ungrouped. The locks are taken in turn, not nested, so
// groups first doesn't break the lock order.
Status ConnectionStore::delete_group(std::string_view name) {
  {
    std::lock_guard lock(groups_mutex_);
    std::erase_if(groups_, [&](const Group& g) { return g.name == name; });
  }
  {
    std::lock_guard lock(connections_mutex_);
    for (auto& profile : connections_)
      if (profile.group == name) profile.group.clear();
  }
  return flush();
}

Result<ConnectionConfig> ConnectionStore::duplicate(std::string_view id) {
  auto source = get(id);
  if (!source) return Error::message("Connection not found");
  ConnectionConfig copy = *source;
  // The fresh id makes save append the copy instead of replacing the source. The password is
  // looked up under the old id, so one held only in memory is carried over too.
  copy.id = random_uuid();
  copy.name = ::fmt::format("{} (copy)", source->name);
  copy.last_used.reset();
  auto status = save(copy, password(id));
  if (!status.ok()) return std::move(status).error();
  return copy;
}

// The flush result is dropped: if the write fails, the new time still holds in memory.
void ConnectionStore::touch(std::string_view id) {
  std::string now = timefmt::rfc3339_utc(timefmt::now(), timefmt::Fraction::AsNeeded);
  {
    std::lock_guard lock(connections_mutex_);
    for (auto& profile : connections_)
      if (profile.id == id) profile.last_used = now;
  }
  repair_groups();
  (void)flush();
}

// An empty id list exports every profile. Only groups that an exported profile names go along.
std::string ConnectionStore::export_text(const std::vector<std::string>& ids) const {
  StoreFile file;
  {
    std::lock_guard lock(connections_mutex_);
    for (const auto& c : connections_)
      if (ids.empty() || contains(ids, c.id)) file.connections.push_back(c);
  }
  std::set<std::string, std::less<>> names;
  for (const auto& c : file.connections) names.insert(c.group);
  {
    std::lock_guard lock(groups_mutex_);
    for (const auto& g : groups_)
      if (names.count(g.name)) file.groups.push_back(g);
  }
  return store_file_text(file);
}

// Accepts a whole store file or a bare array of profiles. The text is parsed completely before the
// lists are touched, so a rejected import changes nothing.
Result<std::size_t> ConnectionStore::import_text(std::string_view text) {
  StoreFile incoming;
  if (auto file = parse_store_file(text); file.ok()) {
    incoming = std::move(file).value();
  } else {
    auto as_array = [&]() -> Result<std::vector<ConnectionConfig>> {
      TAVIX_TRY_ASSIGN(root, json::parse(text));
      if (!root.is_array()) return Error::message(json::at("expected an array of connections", root.position()));
      return profiles_from_json(root);
    }();
    if (!as_array.ok())
      return Error::message(::fmt::format("Not a Tavix connections file: {}", as_array.error().text()));
    incoming.connections = std::move(as_array).value();
  }
  const std::size_t count = incoming.connections.size();
  {
    std::lock_guard c(connections_mutex_);
    std::lock_guard g(groups_mutex_);
    for (auto& profile : incoming.connections) {
      // The check also covers profiles appended earlier in this loop, so an id repeated within the
      // imported text gets a new one the second time.
      bool taken = std::any_of(connections_.begin(), connections_.end(),
                               [&](const ConnectionConfig& x) { return x.id == profile.id; });
      if (taken) profile.id = random_uuid();
      connections_.push_back(std::move(profile));
    }
    for (auto& group : incoming.groups) {
      // An existing group of that name keeps its own color and collapsed state.
      bool exists = std::any_of(groups_.begin(), groups_.end(), [&](const Group& x) { return x.name == group.name; });
      if (!exists) groups_.push_back(std::move(group));
    }
  }
  TAVIX_TRY(flush());
  return count;
}

}  // namespace tavix_core::config
