// Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <libsecret/secret.h>

#include "tavix/secret/secret_store.hpp"

namespace tavix_core {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"app.tavix.Password",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

Error keychain_error(const char* what, GError* error) {
  std::string reason = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return Error::message(::fmt::format("Couldn't {} the keychain item: {}", what, reason));
}

class LibsecretStore final : public SecretStore {
 public:
  Status set(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), pw(secret);
    std::string label = ::fmt::format("Tavix: {}", a);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), pw.c_str(), nullptr,
                                             &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (!ok || error) return keychain_error("save", error);
    return {};
  }

  Result<std::optional<std::string>> get(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    gchar* pw =
        secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return keychain_error("read", error);
    if (!pw) return std::optional<std::string>{};
    std::optional<std::string> out{std::string(pw)};
    secret_password_free(pw);
    return out;
  }

  Status remove(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return keychain_error("delete", error);
    return {};
  }
};

}  // namespace

std::shared_ptr<SecretStore> system_secret_store() {
  static auto store = std::make_shared<LibsecretStore>();
  return store;
}

}  // namespace tavix_core
