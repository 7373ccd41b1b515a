#pragma once
// Where passwords and API keys live: the platform keychain, or memory in tests.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core {

/// The application's bundle identifier: keychain service of profile passwords.
inline constexpr std::string_view kBundleId = "app.tavix.desktop";
/// Keychain service of AI provider keys.
inline constexpr std::string_view kAiKeyService = "app.tavix.desktop.ai";

/// Generic password items keyed by service and account. Implementations are
/// thread-safe; calls may block on the platform's secret service, so the UI
/// thread should not call them in a loop.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  /// Stores or replaces the secret. Fails with a Message error when refused.
  virtual Status set(std::string_view service, std::string_view account, std::string_view secret) = 0;
  /// The secret, none when there is no item; an Error when the store failed.
  virtual Result<std::optional<std::string>> get(std::string_view service, std::string_view account) = 0;
  /// Deletes the item; a missing item is not an error.
  virtual Status remove(std::string_view service, std::string_view account) = 0;
};

/// The platform keychain (Secret Service through libsecret on Linux).
std::shared_ptr<SecretStore> system_secret_store();

/// A store that keeps secrets in memory only, for tests.
std::shared_ptr<SecretStore> memory_secret_store();

}  // namespace tavix_core
