#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "openssl_calls.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core {

void init_tls() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without the library there is nothing to set up; its users report it.
    if (!library_of<Libssl>()) return;
    // Loads the configuration and the library's error texts. The default
    // provider then serves every TLS configuration; one that someone else
    // loaded before stays as it is.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_LOAD_CONFIG,
                     nullptr);
    // Nothing is reported: leave no error behind for the next caller to find.
    ERR_clear_error();
  });
}

std::string system_ca_file() {
  if (const char* env = std::getenv(X509_get_default_cert_file_env()); env && *env) return env;
  std::error_code ec;
  if (const char* def = X509_get_default_cert_file(); def && std::filesystem::exists(def, ec)) return def;
  return "/etc/ssl/certs/ca-certificates.crt";
}

}  // namespace tavix_core
