/*
 * Keeps the table of AI providers and combines saved settings with a stored key into what a
 * request needs. Settings come from ai.json, where text that doesn't parse leaves the defaults,
 * and go back through a merge whose result passes the same parser. config_for lays the saved
 * model, URL and timeout over the provider's table row, and readiness reports the first of its
 * checks to fail. Keys stay out of the JSON: they go through a secret store that use_key_store can
 * swap at run time.
 */
#include "tavix/ai/provider.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/lib/dev_env.hpp"
#include "tavix/saved/merge_write.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/secret/secret_store.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ai {

using namespace tavix_core::chars;
namespace {

struct Row {
  std::string_view id, label, model, base;
};

constexpr std::array<Row, Provider::kCount> kRows{{
    {"anthropic", "Claude (Anthropic)", "claude-sonnet-5-5", "https://api.anthropic.com"},
    {"openai", "OpenAI", "gpt-4.1-mini", "https://api.openai.com/v1"},
    {"gemini", "Gemini (Google)", "gemini-2.5-flash", "https://generativelanguage.googleapis.com"},
    {"openrouter", "OpenRouter", "meta-llama/llama-3.3-70b-instruct:free", "https://openrouter.ai/api/v1"},
    {"groq", "Groq", "llama-3.3-70b-versatile", "https://api.groq.com/openai/v1"},
    {"mistral", "Mistral", "mistral-small-latest", "https://api.mistral.ai/v1"},
    {"deepseek", "DeepSeek", "deepseek-chat", "https://api.deepseek.com/v1"},
    {"ollama", "Ollama (local, free)", "qwen2.5-coder", "http://localhost:11434/v1"},
    {"lmstudio", "LM Studio (local, free)", "local-model", "http://localhost:1234/v1"},
    {"custom", "OpenAI-compatible endpoint", "model", "http://localhost:8000/v1"},
}};

std::string trimmed(std::string_view s) { return std::string(trim_white_space(s)); }
bool blank(std::string_view s) { return trim_white_space(s).empty(); }

std::mutex store_mutex;
std::shared_ptr<SecretStore> store_override;  // guarded by store_mutex

// A variable set to the empty string counts as unset, so get_key doesn't return an empty key from
// here.
std::optional<std::string> dev_key() {
  auto v = dev_env("TAVIX_DEV_AI_KEY");
  if (v && v->empty()) return std::nullopt;
  return v;
}

// An unknown provider id or any field error rejects the whole text, so callers get either complete
// settings or an error, not a half-filled struct.
Result<AiSettings> parse_settings(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::move(value).error();
  auto top = json::Fields::of(*value);
  if (!top) return std::move(top).error();
  AiSettings s;
  auto enabled = top->boolean("enabled", true);
  if (!enabled) return std::move(enabled).error();
  s.enabled = *enabled;
  if (const json::Value* p = top->find("provider")) {
    if (!p->is_string()) return Error::message("provider");
    auto provider = Provider::from_id(p->as_string());
    if (!provider) return Error::message("provider");
    s.provider = *provider;
  }
  auto providers = top->fields("providers");
  if (!providers) return std::move(providers).error();
  // These keys aren't checked against the provider table, so an entry under an unknown id survives
  // a load and a save.
  for (const auto& [key, entry] : providers->object()) {
    auto f = json::Fields::of(entry);
    if (!f) return std::move(f).error();
    auto model = f->string("model", "");
    if (!model) return std::move(model).error();
    auto base = f->string("base_url", "");
    if (!base) return std::move(base).error();
    s.providers[key] = ProviderSettings{std::move(*model), std::move(*base)};
  }
  auto timeout = top->uint("timeout_secs", 90);
  if (!timeout) return std::move(timeout).error();
  s.timeout_secs = *timeout;
  return s;
}

std::filesystem::path settings_path() { return config::data_dir() / "ai.json"; }

}  // namespace

std::optional<Provider> Provider::from_id(std::string_view text) {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (kRows[i].id == text) return Provider(static_cast<Id>(i));
  return std::nullopt;
}
std::string_view Provider::id() const { return kRows[id_].id; }
std::string_view Provider::label() const { return kRows[id_].label; }
std::string_view Provider::default_model() const { return kRows[id_].model; }
std::string_view Provider::default_base_url() const { return kRows[id_].base; }
// Everything except Anthropic and Gemini shares index 2, so a new row lands there unless it gets a
// case of its own.
std::uint8_t Provider::wire_index() const { return id_ == Anthropic ? 0 : id_ == Gemini ? 1 : 2; }

AiConfig AiConfig::make(Provider provider) {
  return AiConfig{provider, std::string(provider.default_model()), std::string(provider.default_base_url()), 90, 16000};
}

std::string AiConfig::base() const {
  std::string_view b = trim_white_space(base_url);
  while (!b.empty() && b.back() == '/') b.remove_suffix(1);
  return std::string(b);
}

std::string AiConfig::host() const {
  std::string b = base();
  std::string_view rest = b;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

AiSettings AiSettings::load() { return load_from(settings_path()); }

// Never reports a failure: when reading or parsing fails, the result is a default AiSettings.
AiSettings AiSettings::load_from(const std::filesystem::path& path) {
  saved::remove_stale_temporaries_once(path);
  AiSettings out;
  if (auto text = saved::read_data_text(path))
    if (auto parsed = parse_settings(*text)) out = std::move(*parsed);
  // Notes the settings as to_json writes them, not the raw file text, so the noted text has the
  // same form as the one save_to passes to the merge.
  saved::note_seen(path, out.to_json());
  return out;
}

std::string AiSettings::to_json() const {
  json::Object entries;
  for (const auto& [key, entry] : providers)
    entries.add(key, json::Object().add("model", entry.model).add("base_url", entry.base_url));
  json::Object top;
  top.add("enabled", enabled)
      .add("provider", provider.id())
      .add("providers", std::move(entries))
      .add("timeout_secs", timeout_secs);
  return json::to_pretty(top);
}

Status AiSettings::save() const { return save_to(settings_path()); }
Status AiSettings::save_to(const std::filesystem::path& path) const {
  // Another instance's change since this one loaded the file stays.
  return saved::write_json_merged(path, to_json(), [](std::string_view merged) {
    // The merged text is parsed and written again, which normalises it; text that no longer parses
    // as settings gives nullopt instead.
    auto read = parse_settings(merged);
    return read ? std::optional<std::string>(read->to_json()) : std::nullopt;
  });
}

// Starts from the provider's defaults and replaces only what was saved as non-blank, so an empty
// model or URL means "use the default".
AiConfig AiSettings::config_for(Provider p) const {
  AiConfig c = AiConfig::make(p);
  if (auto it = providers.find(std::string(p.id())); it != providers.end()) {
    if (!blank(it->second.model)) c.model = trimmed(it->second.model);
    if (!blank(it->second.base_url)) c.base_url = trimmed(it->second.base_url);
  }
  // The limits apply to the returned config only; timeout_secs itself keeps the saved value. A
  // saved 5 gives 10, and 3600 gives 600.
  c.timeout_secs = std::clamp<std::uint64_t>(timeout_secs, 10, 600);
  return c;
}

// Blank input is stored as an empty string, which config_for reads as the default. The change is
// in memory until save is called.
void AiSettings::set_model(Provider p, std::string_view model, std::string_view base_url) {
  auto& entry = providers[std::string(p.id())];
  entry.model = trimmed(model);
  entry.base_url = trimmed(base_url);
}

// The caller gets its own shared_ptr, so a store in use stays alive when use_key_store replaces
// it.
std::shared_ptr<SecretStore> key_store() {
  {
    std::lock_guard lock(store_mutex);
    if (store_override) return store_override;
  }
  // Created on the first call that finds no override, after the lock is released, so building it
  // doesn't block use_key_store. Initialisation of a function-local static is thread-safe.
  static const std::shared_ptr<SecretStore> system = system_secret_store();
  return system;
}

// Passing null removes the override, and later key_store calls return the system store again.
void use_key_store(std::shared_ptr<SecretStore> store) {
  std::lock_guard lock(store_mutex);
  store_override = std::move(store);
}

// A store error, a missing key and a blank key are treated alike: each falls back to the
// development variable. The caller can't tell a failing keychain from an absent key.
std::optional<std::string> get_key(Provider provider) {
  auto stored = key_store()->get(kAiKeyService, provider.id());
  if (stored && *stored && !blank(**stored)) return **stored;
  return dev_key();
}

// The key is trimmed before it is stored, and a blank one deletes the entry, so clearing an input
// field removes the key.
Status set_key(Provider provider, std::string_view key) {
  std::string_view k = trim_white_space(key);
  if (k.empty()) return delete_key(provider);
  auto stored = key_store()->set(kAiKeyService, provider.id(), k);
  if (!stored) return Error::message("Couldn't save the key to the keychain: " + stored.error().text());
  return {};
}

Status delete_key(Provider provider) {
  auto removed = key_store()->remove(kAiKeyService, provider.id());
  if (!removed) return Error::message("Couldn't remove the key: " + removed.error().text());
  return {};
}

// Returns text to show to the user, or nullopt when every check passes. The checks run from cheap
// to costly, with the key lookup last.
std::optional<std::string> readiness(const AiSettings& settings) {
  if (!settings.enabled) return "AI is turned off. Turn it on in AI settings.";
  AiConfig c = settings.config_for(settings.provider);
  if (blank(c.model)) return "Pick a model in AI settings.";
  std::string base = c.base();
  if (!base.starts_with("http://") && !base.starts_with("https://"))
    return "The base URL must start with http:// or https://.";
  // The && order matters: the secret store is consulted only for hosted providers, so a local one
  // is ready without a key.
  if (settings.provider.hosted() && !get_key(settings.provider))
    return fmt::format("Add your {} API key in AI settings, or pick a free local model (Ollama, LM Studio).",
                       settings.provider.label());
  return std::nullopt;
}

}  // namespace tavix_core::ai
