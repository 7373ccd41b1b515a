// Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <libsecret/secret.h>

#include <memory>

#include "tavix/lib/library.hpp"
#include "tavix/secret/secret_store.hpp"

namespace tavix_core {
namespace {

// libsecret, loaded on the first keychain call: its GIO dependencies stay
// out of the start-up. GLib's calls go through it too (a dependency of it).
// clang-format off
TAVIX_LAZY_LIBRARY(Libsecret, "secret-1", "0");
TAVIX_LAZY_FUNCTION(Libsecret, secret_password_storev_sync)
TAVIX_LAZY_FUNCTION(Libsecret, secret_password_lookupv_sync)
TAVIX_LAZY_FUNCTION(Libsecret, secret_password_clearv_sync)
TAVIX_LAZY_FUNCTION(Libsecret, secret_password_free)
TAVIX_LAZY_FUNCTION(Libsecret, g_error_free)
TAVIX_LAZY_FUNCTION(Libsecret, g_hash_table_new)
TAVIX_LAZY_FUNCTION(Libsecret, g_hash_table_insert)
TAVIX_LAZY_FUNCTION(Libsecret, g_hash_table_unref)
TAVIX_LAZY_FUNCTION(Libsecret, g_str_hash)
TAVIX_LAZY_FUNCTION(Libsecret, g_str_equal)
// clang-format on

struct TableUnref {
  // Drops the table's only reference on this side, which frees the table but not the strings in
  // it.
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// The item's attributes; the strings must outlive the table.
std::unique_ptr<GHashTable, TableUnref> attributes(const std::string& service, const std::string& account) {
  // Created without destroy functions, so the table just borrows its keys and values. The casts
  // below only satisfy GLib's non-const signature.
  std::unique_ptr<GHashTable, TableUnref> t(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(t.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return t;
}

// `what` is the verb of the message: "save", "read" or "delete".
Error unloaded(const char* what) {
  return Error::message(::fmt::format("Couldn't {} the keychain item: libsecret could not be loaded", what));
}

// The attribute list ends at the entry with a null name. Without flags, libsecret also matches the
// schema's name on lookups, so changing it would hide the items already stored.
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

// Takes over `error` and frees it, after its message has been copied. A null error is allowed and
// reads as "unknown error".
Error keychain_error(const char* what, GError* error) {
  std::string reason = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return Error::message(::fmt::format("Couldn't {} the keychain item: {}", what, reason));
}

// Each method copies its views into strings first, because the C calls need terminated text and a
// view need not be terminated. Those copies also outlive the attribute table, a temporary that
// lasts until the end of the call it is passed to.
class LibsecretStore final : public SecretStore {
 public:
  Status set(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), pw(secret);
    std::string label = ::fmt::format("Tavix: {}", a);
    // Checked before the first library call, so a system without libsecret gets an error to show.
    if (!library_of<Libsecret>()) return unloaded("save");
    GError* error = nullptr;
    // An item with the same service and account is updated rather than added twice. The label is
    // only what keyring programs display; lookups go by the attributes.
    gboolean ok = secret_password_storev_sync(schema(), attributes(s, a).get(), SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), pw.c_str(), nullptr, &error);
    // A false result without an error object still counts as a failure.
    if (!ok || error) return keychain_error("save", error);
    return {};
  }

  Result<std::optional<std::string>> get(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    if (!library_of<Libsecret>()) return unloaded("read");
    GError* error = nullptr;
    gchar* pw = secret_password_lookupv_sync(schema(), attributes(s, a).get(), nullptr, &error);
    // Checked before the null test below: null comes back both for a failure and for a missing
    // item, and only the error tells them apart.
    if (error) return keychain_error("read", error);
    if (!pw) return std::optional<std::string>{};
    std::optional<std::string> out{std::string(pw)};
    // Memory from libsecret has to go back through its own function, not free() or delete.
    secret_password_free(pw);
    return out;
  }

  Status remove(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    if (!library_of<Libsecret>()) return unloaded("delete");
    GError* error = nullptr;
    // The returned flag is left out on purpose of the result: without an error, false means that
    // nothing matched, so removing a missing item succeeds.
    secret_password_clearv_sync(schema(), attributes(s, a).get(), nullptr, &error);
    if (error) return keychain_error("delete", error);
    return {};
  }
};

}  // namespace

// One store for the whole process, created on first use; it has no fields, and the library is
// loaded later, by the first operation.
std::shared_ptr<SecretStore> system_secret_store() {
  static auto store = std::make_shared<LibsecretStore>();
  return store;
}

}  // namespace tavix_core
