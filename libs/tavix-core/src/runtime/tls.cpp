#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "tavix/runtime/runtime.hpp"

namespace tavix_core {

void init_tls() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loads the configuration and the library's error texts. The default
    // provider then serves every TLS configuration; one that someone else
    // loaded before stays as it is.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_LOAD_CONFIG,
                     nullptr);
    // Nothing is reported: leave no error behind for the next caller to find.
    ERR_clear_error();
  });
}

}  // namespace tavix_core
