// Opening, setting up, resetting and closing Connector/C handles.

#include "link.hpp"

#include <errmsg.h>
#include <sys/socket.h>

#include <filesystem>
#include <mutex>

#include "tavix/lib/error_convert.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql::detail {

namespace {

// Whether the greeting read on `m` (after a failed connect too) offered TLS;
// true when none was read.
bool offers_tls(MYSQL* m) {
  unsigned long caps = 0;
  if (mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &caps) != 0 || caps == 0) return true;
  return (caps & CLIENT_SSL) != 0;
}

void set_timeout(MYSQL* m, mysql_option option, unsigned seconds) {
  if (seconds > 0) mysql_optionsv(m, option, &seconds);
}

}  // namespace

Link::~Link() {
  if (m_) mysql_close(m_);
  if (auto pool = pool_.lock()) pool->place_freed();
}

Error error_of(MYSQL* m) {
  return from_mysql_error(MysqlErrorShape::from_errno(mysql_errno(m), mysql_sqlstate(m), mysql_error(m)));
}

std::string raw_error(MYSQL* m) { return mysql_error(m); }

void drain(MYSQL* m) {
  for (;;) {
    if (MYSQL_RES* res = mysql_use_result(m)) mysql_free_result(res);
    if (mysql_next_result(m) != 0) return;
  }
}

Status exec_raw(MYSQL* m, std::string_view sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) return error_of(m);
  for (;;) {
    if (MYSQL_RES* res = mysql_use_result(m)) {
      while (mysql_fetch_row(res)) {
      }
      mysql_free_result(res);
    }
    if (mysql_errno(m) != 0) {
      Error e = error_of(m);
      drain(m);
      return e;
    }
    const int next = mysql_next_result(m);
    if (next > 0) return error_of(m);
    if (next < 0) return {};
  }
}

Status run_setup(MYSQL* m, const Settings& s) {
  TAVIX_TRY(exec_raw(m, "SET NAMES utf8mb4"));
  if (s.read_only) TAVIX_TRY(exec_raw(m, "SET SESSION TRANSACTION READ ONLY"));
  return {};
}

bool SocketWatch::arm(int fd) {
  std::lock_guard lock(mutex_);
  if (expired_) return false;
  fd_ = fd;
  return true;
}

void SocketWatch::disarm() {
  std::lock_guard lock(mutex_);
  fd_ = -1;
}

void SocketWatch::expire() {
  std::lock_guard lock(mutex_);
  expired_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Result<std::unique_ptr<Link>> open_link(const Settings& s, std::weak_ptr<PoolState> pool, Limits limits,
                                        SocketWatch* watch) {
  if (!connector_loaded()) return Error::friendly(kConnectorMissingText);
  // The link exists (and counts) before the handle, so every way out frees its place.
  auto link = std::make_unique<Link>(std::move(pool));
  link->m_ = mysql_init(nullptr);
  MYSQL* m = link->m_;
  if (!m) return Error::io("Couldn't create a MySQL client (out of memory)");

  unsigned protocol = MYSQL_PROTOCOL_TCP;  // "localhost" means the TCP port too
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // A server must not be able to read local files (LOAD DATA LOCAL INFILE).
  unsigned local_infile = 0;
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &local_infile);
  set_timeout(m, MYSQL_OPT_CONNECT_TIMEOUT, limits.connect);
  set_timeout(m, MYSQL_OPT_READ_TIMEOUT, limits.read);
  set_timeout(m, MYSQL_OPT_WRITE_TIMEOUT, limits.write);

  if (s.tls) {
    // Set both ways explicitly: Connector/C's own default differs by version.
    my_bool enforce = 1;
    my_bool verify = s.verify ? 1 : 0;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &enforce);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (s.verify) {
      const std::string ca = s.ca_file.empty() ? system_ca_file() : s.ca_file;
      if (!ca.empty()) mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.c_str());
    } else {
      // Connector/C refuses a greeting without TLS (before it writes the
      // login) only when it checks the certificate or pins one; otherwise
      // it logs in in clear. The unchecked mode pins what the probe saw, or
      // a fingerprint no certificate has when it saw none.
      const TlsProbe probe = probe_tls(s.host, s.port, limits.connect);
      if (probe.refused) return Error::friendly(std::string(kNoTlsText));
      const std::string pin = probe.fingerprint.value_or(std::string(40, '0'));
      mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, pin.c_str());
    }
  }

  const char* db = s.database.empty() ? nullptr : s.database.c_str();
  if (!mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), db, s.port, nullptr,
                          CLIENT_MULTI_RESULTS)) {
    if (s.tls && !offers_tls(m)) return Error::friendly(std::string(kNoTlsText));
    return error_of(m);
  }
  // Never reached with TLS asked for and none running; checked all the same
  // before any statement goes over the link.
  if (s.tls && !mysql_get_ssl_cipher(m)) return Error::friendly(std::string(kNoTlsText));
  link->id_ = static_cast<std::uint32_t>(mysql_thread_id(m));
  // Connector/C bounds only the connect: a server may stall the setup.
  if (watch && !watch->arm(mysql_get_socket(m))) return Error::friendly(std::string(kTimedOutText));
  struct Disarm {
    SocketWatch* watch;
    ~Disarm() {
      if (watch) watch->disarm();
    }
  } disarm{watch};  // before the link (and its socket) closes
  TAVIX_TRY(run_setup(m, s));
  return link;
}

namespace {

// SELECT DATABASE() into the link's `database` ("" for NULL).
Status read_database(Link& link) {
  TAVIX_TRY_ASSIGN(rows, text_rows(link.handle(), "SELECT DATABASE()"));
  link.database = rows.s(0, 0);
  return {};
}

}  // namespace

bool reset_link(Link& link, const Settings& s) {
  MYSQL* m = link.handle();
  if (mysql_reset_connection(m) != 0) return false;
  if (!run_setup(m, s).ok()) return false;
  Result<TextRows> rows = text_rows(m, "SELECT DATABASE()");
  // A server that answers without a row is not lent out again.
  if (!rows.ok() || rows->rows.empty()) return false;
  link.database = rows->s(0, 0);
  return true;
}

bool serves(const Link& link, const Settings& s, const Want& want, bool named) {
  if (want) return link.database == *want;
  if (!link.database) return !named;
  return *link.database == s.database;
}

Status arrive(Link& link, const Settings& s, const Want& want, bool named, bool& intact) {
  intact = false;
  MYSQL* m = link.handle();
  if (want) {
    if (serves(link, s, want, named)) return {};
    if (!link.database && *want == s.database) return read_database(link);  // there since its login
    if (Status used = exec_raw(m, "USE " + quote_ident(*want)); !used.ok()) {
      // Refused by the server (a missing database): nothing changed.
      intact = mysql_errno(m) < CR_MIN_ERROR;
      return used;
    }
    link.database = *want;
    return read_database(link);
  }
  if (!serves(link, s, want, false)) {
    if (!s.database.empty()) {
      if (mysql_select_db(m, s.database.c_str()) != 0) return error_of(m);
      link.database.reset();
    } else {
      // No statement leaves a database: logging in again on the same
      // connection does (and resets the session once more).
      if (mysql_change_user(m, s.user.c_str(), s.password.c_str(), nullptr) != 0) return error_of(m);
      TAVIX_TRY(run_setup(m, s));
      link.database = std::string();
    }
  }
  if (named && !link.database) return read_database(link);
  return {};
}

}  // namespace tavix_core::driver::mysql::detail
