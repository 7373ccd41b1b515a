/*
 * Keeps secrets in a map in memory, keyed by service and account, with one mutex around every
 * access, so they vanish with the store.
 */
#include <map>
#include <mutex>

#include "tavix/secret/secret_store.hpp"

namespace tavix_core {
namespace {

class MemorySecretStore final : public SecretStore {
 public:
  Status set(std::string_view service, std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    // Adds the item or overwrites the one already there.
    items_[{std::string(service), std::string(account)}] = std::string(secret);
    return {};
  }

  Result<std::optional<std::string>> get(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return std::optional<std::string>{};
    // A copy, so it stays valid after the lock is released.
    return std::optional<std::string>{it->second};
  }

  Status remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    // Erasing a missing key does nothing and still succeeds.
    items_.erase({std::string(service), std::string(account)});
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace

// Each call returns a new, empty store.
std::shared_ptr<SecretStore> memory_secret_store() { return std::make_shared<MemorySecretStore>(); }

}  // namespace tavix_core
