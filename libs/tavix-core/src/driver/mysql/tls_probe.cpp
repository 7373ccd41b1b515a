// The fingerprint of the certificate a server shows, read with a TLS
// handshake on a connection of the probe's own that never logs in. The
// connection that logs in pins it: Connector/C then refuses a greeting
// without TLS before it writes the login, and any other certificate after
// the handshake. Without a pin (or a certificate check) it would send the
// login in clear to a server that offers no TLS.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "link.hpp"
#include "openssl_calls.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql::detail {

namespace {

constexpr std::uint32_t kClientLongPassword = 0x1;
constexpr std::uint32_t kClientProtocol41 = 0x200;
constexpr std::uint32_t kClientSsl = 0x800;
constexpr std::uint32_t kClientSecureConnection = 0x8000;
constexpr std::uint32_t kClientPluginAuth = 0x80000;

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool make_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
#ifdef SO_NOSIGPIPE
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) return false;
#endif
  return true;
}

int connect_to(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (!make_nonblocking(fd)) {
      ::close(fd);
      fd = -1;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    if (errno == EINPROGRESS && ::poll(&p, 1, left_ms(deadline)) == 1 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
      break;
    }
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

bool send_all(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, kSendFlags);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, left_ms(deadline)) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Some bytes into `into`; false on close, error or the deadline.
bool receive(int fd, std::string& into, Clock::time_point deadline) {
  for (;;) {
    char buf[4096];
    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got > 0) {
      into.append(buf, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left_ms(deadline)) != 1) return false;
  }
}

// The capability flags' low half from a protocol-10 greeting.
std::optional<std::uint32_t> greeting_capabilities(std::string_view payload) {
  if (payload.empty() || payload[0] != '\x0a') return std::nullopt;
  const std::size_t end = payload.find('\0', 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::size_t at = end + 1 + 4 + 8 + 1;  // connection id, scramble, filler
  if (payload.size() < at + 2) return std::nullopt;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(payload[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(payload[at + 1])) << 8;
}

// The greeting's payload, read whole; none when none came.
std::optional<std::string> read_greeting(int fd, Clock::time_point deadline) {
  std::string data;
  for (;;) {
    if (data.size() >= 4) {
      const std::size_t len = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8 |
                              static_cast<std::size_t>(static_cast<unsigned char>(data[2])) << 16;
      if (data.size() >= 4 + len) return data.substr(4, len);
    }
    if (data.size() > 4096 || !receive(fd, data, deadline)) return std::nullopt;
  }
}

// The 32-byte head of a login that asks for TLS: no user name, no scramble.
std::string ssl_request() {
  const std::uint32_t caps =
      kClientLongPassword | kClientProtocol41 | kClientSsl | kClientSecureConnection | kClientPluginAuth;
  const std::uint32_t max_packet = 16u << 20;
  std::string p;
  for (std::uint32_t v : {caps, max_packet}) {
    for (int i = 0; i < 4; ++i) p += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  p += '\x2d';  // utf8mb4_general_ci
  p += std::string(23, '\0');
  return std::string("\x20\x00\x00\x01", 4) + p;
}

struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  void operator()(X509* x) const { X509_free(x); }
};

// A TLS handshake over memory buffers, the bytes moved by hand on `fd`;
// the server's certificate's SHA-1, in hex (what Connector/C pins).
std::optional<std::string> handshake_fingerprint(int fd, Clock::time_point deadline) {
  init_tls();
  std::unique_ptr<SSL_CTX, SslFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return std::nullopt;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
  if (!ssl) return std::nullopt;
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!in || !out) {
    BIO_free(in);
    BIO_free(out);
    return std::nullopt;
  }
  SSL_set_bio(ssl.get(), in, out);  // owned by `ssl` from here
  SSL_set_connect_state(ssl.get());
  for (;;) {
    const int r = SSL_do_handshake(ssl.get());
    char buf[4096];
    for (int n; (n = BIO_read(out, buf, sizeof buf)) > 0;) {
      if (!send_all(fd, buf, static_cast<std::size_t>(n), deadline)) return std::nullopt;
    }
    if (r == 1) break;
    if (SSL_get_error(ssl.get(), r) != SSL_ERROR_WANT_READ) return std::nullopt;
    std::string got;
    if (!receive(fd, got, deadline)) return std::nullopt;
    if (BIO_write(in, got.data(), static_cast<int>(got.size())) != static_cast<int>(got.size())) return std::nullopt;
  }
  std::unique_ptr<X509, SslFree> cert(SSL_get1_peer_certificate(ssl.get()));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!cert || X509_digest(cert.get(), EVP_sha1(), md, &len) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 0xf];
  }
  return hex;
}

}  // namespace

TlsProbe probe_tls(const std::string& host, std::uint16_t port, unsigned seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 12);
  const Socket socket(connect_to(host, port, deadline));
  if (socket.fd() < 0) return {};
  const auto greeting = read_greeting(socket.fd(), deadline);
  if (!greeting) return {};
  const auto caps = greeting_capabilities(*greeting);
  if (!caps) return {};  // an error packet, or not MySQL
  if (!(*caps & kClientSsl)) return {.refused = true, .fingerprint = std::nullopt};
  const std::string request = ssl_request();
  if (!send_all(socket.fd(), request.data(), request.size(), deadline)) return {};
  return {.refused = false, .fingerprint = handshake_fingerprint(socket.fd(), deadline)};
}

}  // namespace tavix_core::driver::mysql::detail
