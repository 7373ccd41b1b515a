// db-lib set-up, handlers, the driver's freetds.conf and opening clients.

#include "dblib.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "tavix/text/ascii.hpp"

namespace tavix_core::driver::mssql {

Client::Impl::Impl(DBPROCESS* p) : proc(p) {
  // The error handler finds the client of a timeout tick through this.
  dbsetuserdata(proc, reinterpret_cast<BYTE*>(this));
  dbsetopt(proc, DBSETTIME, std::to_string(kTickSeconds).c_str(), 0);
}

Client::Impl::~Impl() {
  if (proc) dbclose(proc);
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

bool Client::is_dead() const { return impl_->interrupted.load(std::memory_order_acquire) || dbdead(impl_->proc); }

std::string Client::database() const {
  const char* name = dbname(impl_->proc);
  return name ? std::string(name) : std::string();
}

void Client::interrupt() {
  impl_->interrupted.store(true, std::memory_order_release);
  // Both the reading thread and a canceller sit in poll() on this socket;
  // shutting it down wakes them with end-of-file. The descriptor stays open
  // (db-lib owns it), so no other socket can be hit.
  const int fd = dbiordesc(impl_->proc);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

namespace detail {
namespace {

// The login time limit of db-lib, a little past ours, so that our
// "Timed out after 12 s" is the one reported and an abandoned connect
// still frees its thread soon after.
constexpr int kLoginSeconds = static_cast<int>(kConnectLimit.count()) + 1;

// A timeout tick of a client's call (not of a login): keep waiting, or,
// once an attention is due, have db-lib send it and wait for its
// acknowledgement; past the attention limit, give up the connection.
std::optional<int> on_tick(DBPROCESS* proc) {
  auto* impl = proc ? reinterpret_cast<Client::Impl*>(dbgetuserdata(proc)) : nullptr;
  if (!impl) return std::nullopt;
  const std::int64_t since = impl->stop_since.load(std::memory_order_acquire);
  if (since == 0) return INT_CONTINUE;
  const auto waited = std::chrono::steady_clock::now().time_since_epoch().count() - since;
  if (std::chrono::steady_clock::duration(waited) < kAttentionLimit) return INT_TIMEOUT;
  return std::nullopt;
}

int on_error(DBPROCESS* proc, int, int dberr, int oserr, char* dberrstr, char*) {
  if (dberr == SYBETIME) {
    if (auto reply = on_tick(proc)) return *reply;
  }
  Capture& c = capture();
  // SYBESMSG only echoes a server message, which on_message keeps.
  if (dberr != SYBESMSG && c.library.size() < 8) {
    c.library.push_back({dberr, oserr, dberrstr ? dberrstr : ""});
  }
  return INT_CANCEL;
}

int on_message(DBPROCESS*, DBINT number, int state, int severity, char* text, char*, char*, int line) {
  Capture& c = capture();
  // Classes up to 10 are informational (PRINT, "Changed database context").
  if (severity > 10 && !c.server) {
    c.server =
        TdsErrorShape::server(static_cast<std::uint32_t>(number), static_cast<std::uint8_t>(severity),
                              static_cast<std::uint8_t>(state), static_cast<std::uint32_t>(line), text ? text : "");
  }
  return 0;
}

// The driver's freetds.conf: one section per host, holding the encryption
// and certificate settings of the connects under way to that host. db-lib
// reads the file at every dbopen, so a section may only change while no
// connect to its host is running; a connect with other settings waits.
class ConfFile {
 public:
  Status init() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = ::fmt::format("{}/tavix-freetds-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!::mkdtemp(dir.data())) {
      return Error::io(::fmt::format("Couldn't set up FreeTDS: {}", std::strerror(errno)));
    }
    dir_ = dir;
    path_ = dir + "/freetds.conf";
    if (auto written = write(); !written.ok()) return written;
    dbsetifile(path_.data());
    std::atexit([] { instance().remove(); });
    return {};
  }

  // Holds `host`'s section at `section` until release().
  Status acquire(const std::string& host, const std::string& section) {
    std::unique_lock lock(mutex_);
    Entry& e = hosts_[host];
    changed_.wait(lock, [&] { return e.users == 0 || e.section == section; });
    if (e.section != section) {
      e.section = section;
      if (auto written = write(); !written.ok()) return written;
    }
    ++e.users;
    return {};
  }

  void release(const std::string& host) {
    {
      std::lock_guard lock(mutex_);
      --hosts_[host].users;
    }
    changed_.notify_all();
  }

  // Never destroyed: a connect abandoned on the blocking pool may still
  // release its section while the process exits.
  static ConfFile& instance() {
    static ConfFile* const file = new ConfFile();
    return *file;
  }

 private:
  struct Entry {
    std::string section;
    int users = 0;
  };

  // The whole file, written beside and renamed over, so that a dbopen on
  // another thread reads either the old or the new file.
  Status write() {
    std::string text = "# Written by Tavix for its SQL Server connections.\n";
    for (const auto& [host, e] : hosts_) text += e.section;
    const std::string temp = path_ + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) return Error::io(::fmt::format("Couldn't write the FreeTDS configuration: {}", std::strerror(errno)));
    return {};
  }

  void remove() {
    ::unlink(path_.c_str());
    ::unlink((path_ + ".tmp").c_str());
    ::rmdir(dir_.c_str());
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> hosts_;
  std::string dir_;
  std::string path_;
};

class ConfLease {
 public:
  explicit ConfLease(std::string host) : host_(std::move(host)) {}
  ~ConfLease() { ConfFile::instance().release(host_); }
  ConfLease(const ConfLease&) = delete;
  ConfLease& operator=(const ConfLease&) = delete;

 private:
  std::string host_;
};

bool is_v6_literal(std::string_view host) { return host.find(':') != std::string_view::npos; }

}  // namespace

Capture& capture() {
  thread_local Capture c;
  return c;
}

Status ensure_init() {
  static const Status status = []() -> Status {
    if (!library_of<Sybdb>()) return Error::friendly("FreeTDS could not be loaded");
    if (dbinit() == FAIL) return Error::io("Couldn't set up FreeTDS: dbinit failed");
    dberrhandle(on_error);
    dbmsghandle(on_message);
    dbsetlogintime(kLoginSeconds);
    return ConfFile::instance().init();
  }();
  return status;
}

Error failure(const Capture& c, std::string_view fallback, bool tls) {
  if (c.server) return from_tds_error(*c.server);
  // db-lib ends every failed open with SYBEFCON "Adaptive Server connection
  // failed"; what went wrong is in the error before it, when there is one.
  // A failed TLS negotiation or certificate check leaves nothing else (or an
  // end-of-file of the peer that dropped the handshake).
  const Capture::LibraryError* fcon = nullptr;
  const Capture::LibraryError* eof = nullptr;
  for (const auto& e : c.library) {
    if (e.number == SYBEFCON) {
      if (!fcon) fcon = &e;
      continue;
    }
    if (tls && (e.number == SYBESEOF || e.number == SYBEREAD)) {
      if (!eof) eof = &e;
      continue;
    }
    return from_tds_error(TdsErrorShape::io(e.text, e.os_errno));
  }
  const Capture::LibraryError* last = fcon ? fcon : eof;
  if (!last) return Error::io(std::string(fallback));
  if (tls) return from_tds_error(TdsErrorShape::tls(last->text));
  return from_tds_error(TdsErrorShape::io(last->text, last->os_errno));
}

std::optional<std::string> conf_host(std::string_view host) {
  if (host == ".") return std::string("localhost");
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  for (char ch : host) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                    ch == '-' || ch == '_' || ch == ':' || ch == '%';
    if (!ok) return std::nullopt;
  }
  return std::string(host);
}

std::string server_name(const ClientConfig& config) {
  std::string host = conf_host(config.host).value_or(config.host);
  if (is_v6_literal(host)) host = "[" + host + "]";
  if (config.instance) return host + "\\" + *config.instance;
  if (config.port) return ::fmt::format("{}:{}", host, *config.port);
  return host;
}

std::string conf_section(const std::string& host, const ClientConfig& config) {
  std::string s = ::fmt::format("[{}]\n\thost = {}\n", chars::lowered(host), host);
  s += "\ttds version = 7.4\n\tclient charset = UTF-8\n";
  // Without it a server may cut (max) and text values at its 4 KB default.
  s += "\ttext size = 2147483647\n";
  s += config.encryption == Encryption::Required ? "\tencryption = require\n" : "\tencryption = request\n";
  // FreeTDS accepts any certificate unless it has a CA file.
  if (!config.trust_cert) s += "\tca file = system\n\tcheck certificate hostname = yes\n";
  return s;
}

Result<std::shared_ptr<Client>> open_client(const ClientConfig& config) {
  if (auto init = ensure_init(); !init.ok()) return init.error();
  Capture& c = capture();
  c.clear();
  auto host = conf_host(config.host);
  if (!host) return from_tds_error(TdsErrorShape::io(::fmt::format("Unknown host machine name ({})", config.host)));
  if (auto held = ConfFile::instance().acquire(chars::lowered(*host), conf_section(*host, config)); !held.ok()) {
    return held.error();
  }
  DBPROCESS* proc = nullptr;
  {
    ConfLease lease(chars::lowered(*host));
    LOGINREC* login = dblogin();
    if (!login) return Error::io("FreeTDS couldn't allocate a login");
    DBSETLUSER(login, config.user.c_str());
    DBSETLPWD(login, config.password.c_str());
    DBSETLAPP(login, config.application_name.c_str());
    DBSETLCHARSET(login, "UTF-8");
    DBSETLVERSION(login, DBVERSION_74);
    if (config.database && !config.database->empty()) DBSETLDBNAME(login, config.database->c_str());
    const std::string server = server_name(config);
    proc = dbopen(login, server.c_str());
    dbloginfree(login);
  }
  const bool tls = config.encryption == Encryption::Required || !config.trust_cert;
  if (!proc) return failure(c, "Adaptive Server connection failed", tls);
  // FreeTDS sets it already; a failure is of no consequence.
  int one = 1;
  if (const int fd = dbiordesc(proc); fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  c.clear();
  return std::make_shared<Client>(std::make_unique<Client::Impl>(proc));
}

}  // namespace detail
}  // namespace tavix_core::driver::mssql
