// build_config, connect_client, use_db, and the session's pool.

#include <fmt/format.h>

#include "dblib.hpp"
#include "job.hpp"
#include "reader.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::driver::mssql {

// Turns a connection profile into client settings, opens SQL Server clients, switches their
// database and keeps idle ones for reuse. The pool hands out an idle client or connects a new one,
// wrapped in a handle whose destructor gives it back if the pool still exists. Blocking db-lib
// work runs away from the coroutine that awaits it. The pool's mutex covers only the idle list and
// the closed flag and is not held while connecting.
ClientConfig build_config(const config::ConnectionConfig& profile, std::string password,
                          std::optional<std::string> database) {
  ClientConfig c;
  c.host = profile.host;
  const std::string_view instance = chars::trim_white_space(profile.instance);
  // A named instance replaces the port; a blank one counts as none.
  if (!instance.empty()) {
    c.instance = std::string(instance);
  } else {
    c.port = profile.port;
  }
  c.user = profile.user;
  c.password = std::move(password);
  if (database && !database->empty()) c.database = std::move(database);
  c.encryption = profile.tls ? Encryption::Required : Encryption::Off;
  c.trust_cert = profile.trust_cert;
  return c;
}

asio::awaitable<Result<std::shared_ptr<Client>>> connect_client(const ClientConfig& config) {
  // db-lib's own login limit is a second longer: when ours passes, the call
  // goes on to its end on the blocking pool and its client is closed there.
  auto open = [config] { return detail::open_client(config); };
  Error timed_out = Error::friendly(std::string(kTimedOutText));
  co_return co_await with_timeout(kConnectLimit, run_blocking(std::move(open)), std::move(timed_out));
}

// The call holds its own reference to the client, which therefore outlives a caller that gives up
// waiting.
asio::awaitable<Status> use_db(std::shared_ptr<Client> client, std::string name) {
  std::string batch = "USE " + sql::quote_ident_for(Driver::Mssql, name);
  auto call = [client, batch = std::move(batch)]() -> Status {
    detail::Reader reader(*client);
    if (auto sent = reader.send(batch); !sent.ok()) return sent;
    for (;;) {
      switch (reader.next()) {
        case detail::Step::Error:
          return reader.take_error();
        case detail::Step::End:
          return {};
        default:
          break;
      }
    }
  };
  auto job = detail::Job<Status>::start(std::move(call));
  try {
    co_await detail::Job<Status>::wait(job);
  } catch (...) {
    // The wait was abandoned while the call may still be reading. Shutting the socket down wakes
    // it, and the client reports itself dead from then on.
    client->interrupt();
    throw;
  }
  co_return job->value();
}

Pooled::Pooled(std::shared_ptr<Client> client, std::weak_ptr<Pool> pool)
    : client_(std::move(client)), pool_(std::move(pool)) {}

// The handle holds the pool weakly: once the pool is gone, the client is simply released.
Pooled::~Pooled() {
  if (!client_) return;
  if (auto pool = pool_.lock()) pool->put(std::move(client_));
}

// get() needs weak_from_this, which works only on a pool owned by a shared_ptr.
std::shared_ptr<Pool> Pool::create(ClientConfig config) { return std::shared_ptr<Pool>(new Pool(std::move(config))); }

asio::awaitable<Result<std::shared_ptr<Pooled>>> Pool::get() {
  std::shared_ptr<Client> client;
  {
    // Released before the connect below, so a slow login doesn't hold up others that use the pool.
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      client = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (!client) {
    auto opened = co_await connect_client(config_);
    if (!opened.ok()) co_return std::move(opened).error();
    client = std::move(*opened);
  }
  co_return std::make_shared<Pooled>(std::move(client), weak_from_this());
}

void Pool::put(std::shared_ptr<Client> client) {
  if (!client) return;
  // Declared ahead of the locked block so that it is destroyed after the lock is released.
  std::shared_ptr<Client> closing;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || idle_.size() >= kIdleMax) {
      closing = std::move(client);
    } else {
      idle_.push_back(std::move(client));
    }
  }
  // Dropped outside the lock: closing a client is a call into db-lib.
}

void Pool::close() {
  std::vector<std::shared_ptr<Client>> closing;
  {
    std::lock_guard lock(mutex_);
    // Clients still lent out are not touched here; put() drops them on return because this flag is
    // set.
    closed_ = true;
    closing.swap(idle_);
  }
}

bool Pool::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// Counts only clients waiting in the pool, not those lent out.
std::size_t Pool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace tavix_core::driver::mssql
