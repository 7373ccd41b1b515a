#pragma once
// The assistant's providers, its saved settings (ai.json), the effective
// configuration of one request and the provider keys in the keychain.
// Nothing here touches the network.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core {
class SecretStore;
}

namespace tavix_core::ai {

/// One of the ten back ends, in this fixed order. Plain value.
class Provider {
 public:
  enum Id : std::uint8_t {
    Anthropic = 0,
    OpenAi = 1,
    Gemini = 2,
    OpenRouter = 3,
    Groq = 4,
    Mistral = 5,
    DeepSeek = 6,
    Ollama = 7,
    LmStudio = 8,
    Custom = 9,
  };
  static constexpr int kCount = 10;

  constexpr Provider(Id id = Anthropic) : id_(id) {}  // NOLINT: implicit by design
  constexpr operator Id() const { return id_; }       // NOLINT

  /// The exact, case-sensitive inverse of `id`.
  static std::optional<Provider> from_id(std::string_view text);
  /// "anthropic", "openai", ...: ai.json, keychain account, environment.
  std::string_view id() const;
  /// "Claude (Anthropic)", "OpenAI", ...
  std::string_view label() const;
  std::string_view default_model() const;
  std::string_view default_base_url() const;
  /// Members 0 to 6: a key is required before a request is sent.
  bool hosted() const { return id_ <= DeepSeek; }
  /// Ollama and LM Studio: installed models are looked up before a chat.
  bool local_lookup() const { return id_ == Ollama || id_ == LmStudio; }
  /// Wire format index: 0 Anthropic Messages, 1 Gemini, 2 chat completions.
  std::uint8_t wire_index() const;

 private:
  Id id_;
};

/// Host name of Anthropic's hosted API (its default base URL's host).
inline constexpr std::string_view kAnthropicHost = "api.anthropic.com";

/// The effective configuration of one request. Plain value.
struct AiConfig {
  Provider provider;
  std::string model;
  std::string base_url;
  std::uint64_t timeout_secs = 90;
  std::uint32_t max_tokens = 16000;

  /// The built-in defaults of the provider.
  static AiConfig make(Provider provider);
  /// base_url trimmed, then every trailing "/" removed.
  std::string base() const;
  /// The host (and port) of `base`: after the first "://", up to the next "/".
  std::string host() const;
};

/// What the user saved for one provider; blank means the built-in default.
struct ProviderSettings {
  std::string model;
  std::string base_url;
  friend bool operator==(const ProviderSettings&, const ProviderSettings&) = default;
};

/// The content of ai.json. Plain value.
struct AiSettings {
  bool enabled = true;
  Provider provider = Provider::Anthropic;
  std::map<std::string, ProviderSettings> providers;
  std::uint64_t timeout_secs = 90;

  /// ai.json in the data folder; defaults when missing or unreadable. What
  /// it returns is noted as this process's base of the file (saved::note_seen).
  static AiSettings load();
  static AiSettings load_from(const std::filesystem::path& path);
  /// Writes ai.json in the data folder atomically, under its lock, merged
  /// key by key with what another process wrote since this one loaded it
  /// (saved::write_json_merged).
  Status save() const;
  Status save_to(const std::filesystem::path& path) const;
  /// The pretty JSON text that save writes.
  std::string to_json() const;

  /// Defaults of the provider with the saved model and base URL over them,
  /// timeout clamped to 10..600.
  AiConfig config_for(Provider provider) const;
  /// Replaces the provider's saved model and base URL (both trimmed).
  void set_model(Provider provider, std::string_view model, std::string_view base_url);

  friend bool operator==(const AiSettings&, const AiSettings&) = default;
};

/// Who speaks in one conversation turn.
enum class Role : std::uint8_t { User = 0, Assistant = 1 };

/// One conversation turn sent to a model.
struct Message {
  Role role = Role::User;
  std::string text;
  friend bool operator==(const Message&, const Message&) = default;
};

/// The keychain the key functions use: the system keychain unless replaced.
std::shared_ptr<SecretStore> key_store();
/// Replaces the keychain of the key functions (tests, tools); null restores
/// the system keychain.
void use_key_store(std::shared_ptr<SecretStore> store);

/// The stored key (as saved), else the developer key where this build reads
/// one; none on any keychain failure.
std::optional<std::string> get_key(Provider provider);
/// Stores the trimmed key; a blank key removes the item.
Status set_key(Provider provider, std::string_view key);
/// Removes the provider's key; a missing item is success.
Status delete_key(Provider provider);

/// None when the assistant can run, else the sentence saying why not.
std::optional<std::string> readiness(const AiSettings& settings);

}  // namespace tavix_core::ai
