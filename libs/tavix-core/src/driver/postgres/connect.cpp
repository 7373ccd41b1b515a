// PostgreSQL settings, TLS per mode, connections and their pools.

#include <cstdlib>
#include <filesystem>

#include "client.hpp"
#include "openssl_calls.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::driver::postgres {

namespace {

using namespace std::chrono_literals;

// A path that never exists (ENOTDIR), so libpq neither loads nor checks the
// ~/.postgresql defaults for what it names.
constexpr const char* kNoFile = "/dev/null/tavix-none";

// Takes the oldest entry of OpenSSL's per-thread error queue, or a fixed sentence when the queue
// is empty. The rest of the queue is then cleared, so a later failure on this thread does not
// report a leftover entry.
std::string tls_library_reason() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS 1.2 and 1.3 are not available";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// "+", then decimal digits only, fitting 32 bits.
std::uint32_t parse_pid(const std::optional<std::string>& text) {
  // 0 stands for "no usable pid": a missing or empty text, a lone "+", a non-digit or a number
  // that is too large all end there. "+42" gives 42.
  if (!text) return 0;
  std::string_view s = *text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n is at most 4294967295 before the next step and the 64-bit
    // product cannot overflow. "4294967295" passes; "4294967296" gives 0.
    if (n > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

// Flattens libpq results into one message list. A result with rows becomes a RowDescription, a
// DataRow per row and a CommandComplete; a command without rows gives only the CommandComplete.
// The cells are copied, so the list outlives the PGresults.
std::vector<SimpleMessage> messages_of(const std::vector<detail::PgResult>& results) {
  std::vector<SimpleMessage> out;
  for (const auto& r : results) {
    const PGresult* res = r.get();
    // An empty statement adds nothing to the list, not even a CommandComplete.
    if (PQresultStatus(res) == PGRES_EMPTY_QUERY) continue;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
      const int ncols = PQnfields(res);
      SimpleMessage desc;
      desc.kind = SimpleMessage::Kind::RowDescription;
      for (int c = 0; c < ncols; ++c) desc.columns.emplace_back(PQfname(res, c));
      out.push_back(std::move(desc));
      const int nrows = PQntuples(res);
      for (int row = 0; row < nrows; ++row) {
        SimpleMessage data;
        data.kind = SimpleMessage::Kind::DataRow;
        data.values.reserve(static_cast<std::size_t>(ncols));
        for (int c = 0; c < ncols; ++c) {
          // PQgetvalue returns an empty string for NULL as well, so only this test keeps a NULL
          // (an empty optional) apart from an empty text.
          if (PQgetisnull(res, row, c)) {
            data.values.emplace_back();
          } else {
            data.values.emplace_back(
                std::string(PQgetvalue(res, row, c), static_cast<std::size_t>(PQgetlength(res, row, c))));
          }
        }
        out.push_back(std::move(data));
      }
    }
    SimpleMessage done;
    done.kind = SimpleMessage::Kind::CommandComplete;
    // PQcmdTuples gives an empty string for commands that count no rows, such as SET; rows then
    // stays as SimpleMessage initialises it. The const_cast is there because libpq declares the
    // parameter non-const.
    if (const char* n = PQcmdTuples(const_cast<PGresult*>(res)); n && *n) done.rows = std::strtoull(n, nullptr, 10);
    out.push_back(std::move(done));
  }
  return out;
}

}  // namespace

// An empty password counts as none: settings.password stays unset and open_unbounded then leaves
// the keyword out. Fields not assigned here keep the defaults of Settings.
Settings settings_for(const config::ConnectionConfig& profile, std::string_view password) {
  Settings s;
  s.host = profile.host;
  s.port = profile.port;
  s.user = profile.user;
  if (!password.empty()) s.password = std::string(password);
  return s;
}

// A null config in a successful result means no TLS; open_unbounded turns it into sslmode
// "disable". In the other modes the context made here serves only the check and is freed before
// the config is built.
Result<std::shared_ptr<const TlsConfig>> tls_for(config::SslMode mode) {
  if (mode == config::SslMode::Disable) return std::shared_ptr<const TlsConfig>();
  // libpq builds its own OpenSSL context per connection; check once here
  // that the library takes the protocol set it will be given.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // The short circuit keeps a failed SSL_CTX_new from reaching the setters. SSL_CTX_free accepts
  // the null pointer in that case.
  const bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) == 1;
  std::string reason = ok ? std::string() : tls_library_reason();
  SSL_CTX_free(ctx);
  if (!ok) return Error::friendly(::fmt::format("TLS setup failed: {}", reason));
  auto tls = std::make_shared<TlsConfig>();
  if (mode == config::SslMode::VerifyFull) {
    tls->verify = true;
    tls->root_cert_file = tavix_core::system_ca_file();
  }
  return std::shared_ptr<const TlsConfig>(std::move(tls));
}

// ---- PgConn and Pooled ---------------------------------------------------

PgConn::PgConn() = default;
// client is a unique_ptr to a type defined in client.hpp. Destroying or replacing it needs the
// complete type, so these members are defined here, where that header is included.
PgConn::PgConn(PgConn&&) noexcept = default;
PgConn& PgConn::operator=(PgConn&&) noexcept = default;
PgConn::~PgConn() = default;

// A default-constructed or moved-from PgConn has no client and counts as closed. Otherwise this
// only reads a flag; it does not ask the server.
bool PgConn::is_closed() const { return !client || client->core().closed(); }

// Answers from the status last noted by the connection, without a lease or a round trip. A failed
// transaction counts too, since it stays open until it is rolled back.
bool PgConn::in_transaction() const {
  if (is_closed()) return false;
  const auto status = client->core().transaction_status();
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

Pooled::Pooled(PgConn conn, std::weak_ptr<Pools> pools) : conn_(std::move(conn)), pools_(std::move(pools)) {}

// Moving from an optional leaves it engaged, holding a hollow PgConn. The reset empties it, so the
// destructor of the source has nothing to give back.
Pooled::Pooled(Pooled&& other) noexcept : conn_(std::move(other.conn_)), pools_(std::move(other.pools_)) {
  other.conn_.reset();
}

// The connection held so far goes back to its own pools before pools_ is overwritten. Without the
// self-check, an assignment to itself would give the connection away.
Pooled& Pooled::operator=(Pooled&& other) noexcept {
  if (this != &other) {
    give_back();
    conn_ = std::move(other.conn_);
    pools_ = std::move(other.pools_);
    other.conn_.reset();
  }
  return *this;
}

Pooled::~Pooled() { give_back(); }

// Emptying conn_ first makes a second call do nothing. When the pools are already gone, the local
// conn is destroyed here and its Client asks for the connection to be closed.
void Pooled::give_back() {
  if (!conn_) return;
  PgConn conn = std::move(*conn_);
  conn_.reset();
  if (auto pools = pools_.lock()) pools->give_back(std::move(conn));
}

// ---- Pools ---------------------------------------------------------------

Pools::Pools(Settings settings, std::shared_ptr<const TlsConfig> tls, bool read_only, config::SslMode ssl_mode)
    : settings_(std::move(settings)), tls_(std::move(tls)), read_only_(read_only), ssl_mode_(ssl_mode) {}

Pools::~Pools() = default;

// The pools must be owned by a shared_ptr: get hands out weak_from_this(), which would otherwise
// be empty, and borrowed connections would be closed instead of reused.
std::shared_ptr<Pools> Pools::create(Settings settings, std::shared_ptr<const TlsConfig> tls, bool read_only,
                                     config::SslMode ssl_mode) {
  return std::shared_ptr<Pools>(new Pools(std::move(settings), std::move(tls), read_only, ssl_mode));
}

asio::awaitable<Result<PgConn>> Pools::open(std::string database) {
  // libpq bounds its connect; the setup query after the login needs the
  // same limit.
  co_return co_await with_timeout(settings_.connect_timeout, open_unbounded(std::move(database)),
                                  Error::friendly(std::string(kTimedOutText)));
}

asio::awaitable<Result<PgConn>> Pools::open_unbounded(std::string database) {
  const std::string port = std::to_string(settings_.port);
  const std::string timeout = std::to_string(settings_.connect_timeout.count());
  // These lists hold bare pointers into port, timeout, database, settings_ and tls_. None of them
  // may change or move before connect_raw has finished, which is why database is moved only
  // afterwards.
  std::vector<const char*> keys;
  std::vector<const char*> values;
  auto set = [&](const char* k, const char* v) {
    keys.push_back(k);
    values.push_back(v);
  };
  set("host", settings_.host.c_str());
  set("port", port.c_str());
  set("user", settings_.user.c_str());
  if (settings_.password) set("password", settings_.password->c_str());
  set("passfile", kNoFile);  // only the password handed in is ever sent
  set("dbname", database.c_str());
  set("application_name", settings_.application_name.c_str());
  set("client_encoding", "UTF8");
  set("connect_timeout", timeout.c_str());
  set("keepalives", settings_.keepalives ? "1" : "0");
  set("gssencmode", "disable");
  // libpq checks the server's certificate even under "require" when it finds a root certificate
  // file. Naming a path that cannot exist keeps that mode to encryption alone; only "verify-full"
  // gets a real root file.
  if (ssl_mode_ != config::SslMode::Disable && tls_) {
    set("sslmode", ssl_mode_ == config::SslMode::Prefer ? "prefer" : tls_->verify ? "verify-full" : "require");
    set("sslrootcert", tls_->verify ? tls_->root_cert_file.c_str() : kNoFile);
    set("sslcert", kNoFile);
    set("sslkey", kNoFile);
    set("ssl_min_protocol_version", "TLSv1.2");
    set("ssl_max_protocol_version", "TLSv1.3");
  } else {
    set("sslmode", "disable");
  }
  // libpq finds the end of the parameters by the null keyword; the values list gets one too, to
  // stay parallel.
  keys.push_back(nullptr);
  values.push_back(nullptr);

  auto raw = co_await detail::connect_raw(keys.data(), values.data(), settings_.connect_timeout);
  if (!raw.ok()) co_return std::move(raw).error();
  PgConn conn;
  conn.database = std::move(database);
  // From here the PGconn belongs to Core, so an early return below closes it by dropping conn.
  conn.client = std::make_unique<detail::Client>(detail::Core::adopt(*raw));
  conn.tls = tls_;
  std::string setup = "SELECT pg_backend_pid()::text";
  // Both statements travel in one text and cost one round trip. The SET yields only a
  // CommandComplete, which first_cell skips, so the pid is still the first cell found.
  if (read_only_) setup = "SET default_transaction_read_only = on; " + setup;
  auto answer = co_await simple_query(conn, std::move(setup));
  if (!answer.ok()) co_return std::move(answer).error();
  conn.backend_pid = parse_pid(first_cell(*answer));
  co_return conn;
}

// Takes the connection returned last first. One that ended while idle is dropped and the next is
// tried, until the list is empty and a new connection is opened. The mutex is released before any
// co_await.
asio::awaitable<Result<Pooled>> Pools::get(std::string database) {
  for (;;) {
    std::optional<PgConn> idle;
    {
      std::lock_guard lock(idle_mutex_);
      if (auto it = idle_.find(database); it != idle_.end() && !it->second.empty()) {
        idle.emplace(std::move(it->second.back()));
        it->second.pop_back();
      }
    }
    if (!idle) break;
    if (!idle->is_closed()) co_return Pooled(std::move(*idle), weak_from_this());
  }
  auto opened = co_await open(std::move(database));
  if (!opened.ok()) co_return std::move(opened).error();
  co_return Pooled(std::move(opened).value(), weak_from_this());
}

void Pools::give_back(PgConn conn) {
  // Each early return destroys conn, which closes the connection. is_closed also covers a missing
  // client, so the dereference below has one.
  if (closed() || conn.is_closed()) return;
  // A connection left inside a transaction would hand its locks and
  // uncommitted changes to the next borrower: close it instead.
  const auto xact = conn.client->core().transaction_status();
  if (xact == PQTRANS_INTRANS || xact == PQTRANS_INERROR || xact == PQTRANS_UNKNOWN) return;
  std::lock_guard lock(idle_mutex_);
  auto& list = idle_[conn.database];
  // With the list full, conn is not stored and closes as the function returns.
  if (list.size() < kIdlePerDatabase) list.push_back(std::move(conn));
}

void Pools::close() {
  closed_.store(true, std::memory_order_release);
  // The idle connections are swapped out under the lock but destroyed after it is released, so
  // other callers do not wait for their destructors.
  std::map<std::string, std::vector<PgConn>, std::less<>> dropped;
  {
    std::lock_guard lock(idle_mutex_);
    dropped.swap(idle_);
  }
}

// May include connections that ended while idle; get discards those only when it reaches them.
std::size_t Pools::idle_count(const std::string& database) const {
  std::lock_guard lock(idle_mutex_);
  auto it = idle_.find(database);
  return it == idle_.end() ? 0 : it->second.size();
}

// ---- Session start, simple queries, ping ---------------------------------

namespace {

// The first connection and what is read over it.
struct FirstAnswer {
  std::string version;
  sql::ValueQuoting quoting;
};

// pools is taken by value so that it outlives the borrowed connection: first is destroyed before
// it and goes back to the idle list, ready for the next get.
asio::awaitable<Result<FirstAnswer>> first_answer(std::shared_ptr<Pools> pools, std::string database) {
  auto first = co_await pools->get(std::move(database));
  if (!first.ok()) co_return std::move(first).error();
  auto answer = co_await simple_query(
      **first, "SELECT current_setting('server_version'), current_setting('standard_conforming_strings')");
  if (!answer.ok()) co_return std::move(answer).error();
  FirstAnswer out;
  for (const auto& m : *answer) {
    if (m.kind != SimpleMessage::Kind::DataRow || m.values.size() < 2) continue;
    std::string number = m.values[0].value_or("");
    // Keeps the text up to the first white space: "16.2 (Debian 16.2-1)" gives "16.2". Without
    // white space find_first_of gives npos and the whole text stays.
    out.version = number.substr(0, number.find_first_of(" \t\r\n"));
    out.quoting = sql::value_quoting_from_standard_strings(m.values[1].value_or("on"));
    break;
  }
  co_return out;
}

}  // namespace

// profile is read only before the first suspension, but an asio::awaitable starts when it is
// awaited, so the reference must stay valid until then.
asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password) {
  auto tls = tls_for(profile.ssl_mode);
  if (!tls.ok()) co_return std::move(tls).error();
  auto pools = Pools::create(settings_for(profile, password), *tls, profile.read_only, profile.ssl_mode);
  std::string database = database_or_default(profile.database);
  // The whole start, the queries over the first connection included, is
  // bounded; libpq's own connect time-out says the same sentence.
  Error timed_out = Error::friendly(std::string(kTimedOutText));
  auto first = co_await with_timeout(14s, first_answer(pools, std::move(database)), timed_out);
  if (!first.ok()) {
    pools->close();
    // Time-outs from different layers are folded into one identical Error; other errors pass
    // through unchanged.
    if (first.error().kind() == Error::Kind::Friendly && first.error().text().starts_with("Timed out")) {
      co_return timed_out;
    }
    co_return std::move(first).error();
  }
  Connected out;
  out.pools = std::move(pools);
  out.version = "PostgreSQL " + first->version;
  out.quoting = first->quoting;
  co_return out;
}

// The lease lasts until the messages are built, so no other request mixes with this one. One
// failed statement makes the whole call an Error, and the results before it are dropped.
asio::awaitable<Result<std::vector<SimpleMessage>>> simple_query(PgConn& conn, std::string text, Protocol protocol) {
  if (!conn.client) co_return Error::io("The connection is closed");
  auto lease = co_await conn.client->core().lease();
  auto results = co_await lease.exec(text, protocol);
  if (!results.ok()) co_return std::move(results).error();
  co_return messages_of(*results);
}

// Prepares a connection for the next text and gives its standard_conforming_strings value, "on"
// when the server reported none. A failed SET is returned as an Error in place of the value.
asio::awaitable<Result<std::optional<std::string>>> guard(PgConn& conn, bool read_only) {
  if (!conn.client) co_return Error::io("The connection is closed");
  // Within the lease the status is the server's after the last answer.
  auto lease = co_await conn.client->core().lease();
  const auto status = PQtransactionStatus(lease.conn());
  // Inside a failed transaction only its end can run.
  if (read_only && status != PQTRANS_INERROR) {
    std::string text = "SET SESSION default_transaction_read_only = on";
    // The default applies only to transactions that begin later, so one already open has to be
    // switched by itself.
    if (status == PQTRANS_INTRANS) text += "; SET transaction_read_only = on";
    auto results = co_await lease.exec(text, Protocol::Simple);
    if (!results.ok()) co_return std::move(results).error();
  }
  // The server reports every change of the setting as it happens: reading
  // it costs no round trip.
  const char* setting = PQparameterStatus(lease.conn(), "standard_conforming_strings");
  co_return std::optional<std::string>(setting ? setting : "on");
}

// Rows whose first value is NULL are passed over, so the answer can come from a later row or a
// later statement of the same text.
std::optional<std::string> first_cell(const std::vector<SimpleMessage>& messages) {
  for (const auto& m : messages) {
    if (m.kind == SimpleMessage::Kind::DataRow && !m.values.empty() && m.values.front()) return *m.values.front();
  }
  return std::nullopt;
}

// Uses an idle connection when a live one exists and otherwise opens one, so a ping can include a
// full connect and login. The connection returns to the pool when conn is destroyed.
asio::awaitable<Status> ping(Pools& pools, std::string database) {
  auto conn = co_await pools.get(database_or_default(std::move(database)));
  if (!conn.ok()) co_return std::move(conn).error();
  auto answer = co_await simple_query(**conn, "SELECT 1");
  if (!answer.ok()) co_return std::move(answer).error();
  co_return Status{};
}

}  // namespace tavix_core::driver::postgres
