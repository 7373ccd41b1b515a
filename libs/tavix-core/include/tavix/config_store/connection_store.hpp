#pragma once
// The saved connection profiles and groups (connections.json) and their
// passwords (keychain plus an in-memory cache).

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/secret/secret_store.hpp"

namespace tavix_core::config {

/// One named group of profiles; profiles name their group in `group`.
struct Group {
  std::string name;
  std::string color = "#64748B";
  bool collapsed = false;
  friend bool operator==(const Group&, const Group&) = default;
};

/// The content of connections.json. Passwords are never part of it.
struct StoreFile {
  std::vector<ConnectionConfig> connections;
  std::vector<Group> groups;
};

/// Reads a store file strictly: any invalid profile or group fails it.
Result<StoreFile> parse_store_file(std::string_view text);
/// The pretty text of a store file (2-space indent, no final newline).
std::string store_file_text(const StoreFile& file);

/// The shared store of profiles. Changing operations run on the UI thread;
/// `get`, `list` and `password` may be called from any thread. No lock is
/// held during file or keychain calls.
class ConnectionStore {
 public:
  /// Opens the store file; never fails. A file that can't be parsed is kept
  /// aside as NAME.bad-<time> (one line on standard error) and every profile
  /// and group that can still be read is kept.
  static std::shared_ptr<ConnectionStore> open_at(std::filesystem::path path,
                                                  std::shared_ptr<SecretStore> secrets = system_secret_store());

  const std::filesystem::path& path() const { return path_; }

  /// Writes the whole store atomically; the OS error as a Message on failure.
  Status flush();

  std::optional<ConnectionConfig> get(std::string_view id) const;
  std::vector<ConnectionConfig> list() const;
  std::vector<Group> groups() const;

  /// Replaces the profile with the same id in place or appends it, then
  /// writes. A keychain refusal of the password is returned after the
  /// profile is saved. A profile that doesn't save its password loses its
  /// keychain item, with or without a new password.
  Status save(ConnectionConfig profile, std::optional<std::string> password = std::nullopt);
  /// Caches the password for the process and, when the profile saves its
  /// password, stores it in the keychain, else removes the keychain item;
  /// returns the keychain's refusal.
  Status set_password(const ConnectionConfig& profile, std::string_view password);
  /// Cached password, else the keychain item; none when missing or failing.
  std::optional<std::string> password(std::string_view id) const;

  Status delete_many(const std::vector<std::string>& ids);
  Status save_group(Group group);
  Status rename_group(std::string_view old_name, std::string_view new_name);
  Status delete_group(std::string_view name);
  /// A copy named "{} (copy)" with a new id and the same password.
  Result<ConnectionConfig> duplicate(std::string_view id);
  /// Stamps last_used with the current UTC time and writes (errors ignored).
  void touch(std::string_view id);

  /// The chosen profiles (all for an empty list) and their groups, as the
  /// text of a store file without passwords.
  std::string export_text(const std::vector<std::string>& ids) const;
  /// Appends the profiles of a store file (or a bare array of profiles),
  /// giving taken ids new ones; returns how many were imported.
  Result<std::size_t> import_text(std::string_view text);

  /// Runs `fn` on the locked profile list (for in-place field changes);
  /// call `flush` afterwards.
  template <class Fn>
  auto with_connections(Fn&& fn) {
    std::lock_guard lock(connections_mutex_);
    return fn(connections_);
  }

  ConnectionStore(std::filesystem::path path, std::shared_ptr<SecretStore> secrets);

 private:
  void repair_groups();

  std::filesystem::path path_;
  std::shared_ptr<SecretStore> secrets_;
  mutable std::mutex connections_mutex_;
  std::vector<ConnectionConfig> connections_;
  mutable std::mutex groups_mutex_;
  std::vector<Group> groups_;
  mutable std::mutex passwords_mutex_;
  std::map<std::string, std::string, std::less<>> passwords_;
};

}  // namespace tavix_core::config
