/*
 * Lists the OpenSSL functions tavix_core calls, each bound to the library that exports it: TLS
 * contexts and sessions under Libssl; the error queue, certificates, digests and memory BIOs under
 * Libcrypto. One TLS set-up draws on both, as a session from Libssl works on BIOs made by
 * Libcrypto. A new entry belongs under the library that exports the symbol.
 */
#pragma once
// OpenSSL 3, loaded by the first TLS set-up, certificate check or digest:
// its two large libraries stay out of the start-up. Calls of these names
// anywhere in tavix_core reach them.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tavix/lib/library.hpp"

namespace tavix_core {

// clang-format off
TAVIX_LAZY_LIBRARY(Libssl, "ssl", "3");
// Header macros such as SSL_CTX_set_min_proto_version expand to SSL_CTX_ctrl, so the real function
// is the name to list. SSL_get1_peer_certificate returns its own reference, released with
// X509_free.
TAVIX_LAZY_FUNCTION(Libssl, OPENSSL_init_ssl)
TAVIX_LAZY_FUNCTION(Libssl, TLS_client_method)
TAVIX_LAZY_FUNCTION(Libssl, SSL_CTX_new)
TAVIX_LAZY_FUNCTION(Libssl, SSL_CTX_free)
TAVIX_LAZY_FUNCTION(Libssl, SSL_CTX_ctrl)
TAVIX_LAZY_FUNCTION(Libssl, SSL_CTX_set_verify)
TAVIX_LAZY_FUNCTION(Libssl, SSL_new)
TAVIX_LAZY_FUNCTION(Libssl, SSL_free)
TAVIX_LAZY_FUNCTION(Libssl, SSL_set_bio)
TAVIX_LAZY_FUNCTION(Libssl, SSL_set_connect_state)
TAVIX_LAZY_FUNCTION(Libssl, SSL_do_handshake)
TAVIX_LAZY_FUNCTION(Libssl, SSL_get_error)
TAVIX_LAZY_FUNCTION(Libssl, SSL_get1_peer_certificate)
TAVIX_LAZY_FUNCTION(Libssl, SSL_pending)

TAVIX_LAZY_LIBRARY(Libcrypto, "crypto", "3");
// EVP_Digest hashes one buffer; the EVP_MD_CTX calls hash data that arrives in pieces.
TAVIX_LAZY_FUNCTION(Libcrypto, ERR_clear_error)
TAVIX_LAZY_FUNCTION(Libcrypto, ERR_get_error)
TAVIX_LAZY_FUNCTION(Libcrypto, ERR_error_string_n)
TAVIX_LAZY_FUNCTION(Libcrypto, X509_get_default_cert_file_env)
TAVIX_LAZY_FUNCTION(Libcrypto, X509_get_default_cert_file)
TAVIX_LAZY_FUNCTION(Libcrypto, X509_free)
TAVIX_LAZY_FUNCTION(Libcrypto, X509_digest)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_sha1)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_sha256)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_Digest)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_MD_CTX_new)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_MD_CTX_free)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_DigestInit_ex)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_DigestUpdate)
TAVIX_LAZY_FUNCTION(Libcrypto, EVP_DigestFinal_ex)
TAVIX_LAZY_FUNCTION(Libcrypto, BIO_s_mem)
TAVIX_LAZY_FUNCTION(Libcrypto, BIO_new)
TAVIX_LAZY_FUNCTION(Libcrypto, BIO_free)
TAVIX_LAZY_FUNCTION(Libcrypto, BIO_read)
TAVIX_LAZY_FUNCTION(Libcrypto, BIO_write)
// clang-format on

}  // namespace tavix_core
