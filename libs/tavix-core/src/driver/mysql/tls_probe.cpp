// Whether a server offers TLS, read from its greeting on a connection of
// the probe's own. Connector/C checks this itself only when it verifies
// the certificate; otherwise it sends the login in clear to a server
// without TLS.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

#include "link.hpp"

namespace tavix_core::driver::mysql::detail {

namespace {

constexpr unsigned kClientSsl = 0x800;

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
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
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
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

// The capability flags' low half from a protocol-10 greeting.
std::optional<unsigned> greeting_capabilities(const std::string& payload) {
  if (payload.empty() || payload[0] != '\x0a') return std::nullopt;
  const std::size_t end = payload.find('\0', 1);
  if (end == std::string::npos) return std::nullopt;
  const std::size_t at = end + 1 + 4 + 8 + 1;  // connection id, scramble, filler
  if (payload.size() < at + 2) return std::nullopt;
  return static_cast<unsigned>(static_cast<unsigned char>(payload[at])) |
         static_cast<unsigned>(static_cast<unsigned char>(payload[at + 1])) << 8;
}

// The greeting's answer; none when no greeting could be read.
std::optional<bool> greeting_offers_tls(const std::string& host, std::uint16_t port, unsigned seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 12);
  const int fd = connect_to(host, port, deadline);
  if (fd < 0) return std::nullopt;
  std::string data;
  std::optional<bool> offered;
  while (!offered) {
    if (data.size() >= 4) {
      const std::size_t len = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8 |
                              static_cast<std::size_t>(static_cast<unsigned char>(data[2])) << 16;
      if (data.size() >= 4 + len) {
        auto caps = greeting_capabilities(data.substr(4, len));
        if (!caps) break;  // an error packet, or not MySQL: the login says why
        offered = (*caps & kClientSsl) != 0;
        break;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left_ms(deadline)) != 1) break;
    char buf[512];
    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0 || data.size() > 4096) break;
    data.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return offered;
}

}  // namespace

bool refuses_tls(const std::string& host, std::uint16_t port, unsigned seconds) {
  static std::mutex mutex;
  static std::set<std::string> offered;  // "host:port"
  const std::string key = host + ":" + std::to_string(port);
  {
    std::lock_guard lock(mutex);
    if (offered.count(key)) return false;
  }
  const std::optional<bool> answer = greeting_offers_tls(host, port, seconds);
  if (answer == true) {
    std::lock_guard lock(mutex);
    offered.insert(key);
  }
  return answer == false;
}

}  // namespace tavix_core::driver::mysql::detail
