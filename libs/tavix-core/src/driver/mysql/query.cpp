// Small queries on a connection: ping, statements whose results are
// dropped, all-text results (text and binary protocol), and kills.

#include <fmt/format.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "link.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql {

namespace {

// The cells of a fetched row of `res`, in `cells` (one per column), as views
// of Connector/C's buffers.
TextRowView cells_of(MYSQL_ROW r, MYSQL_RES* res, std::vector<std::optional<std::string_view>>& cells) {
  const unsigned long* len = mysql_fetch_lengths(res);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (r[i]) {
      cells[i].emplace(r[i], len[i]);
    } else {
      cells[i].reset();
    }
  }
  return TextRowView(cells);
}

}  // namespace

Status detail::each_row(MYSQL* m, const TextRowSink& row, std::vector<std::string>* names) {
  std::vector<std::optional<std::string_view>> cells;
  for (;;) {
    if (MYSQL_RES* res = mysql_use_result(m)) {
      const unsigned n = mysql_num_fields(res);
      if (names) {
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        for (unsigned i = 0; i < n; ++i) names->push_back(utf8_lossy({fields[i].name, fields[i].name_length}));
        names = nullptr;
      }
      cells.resize(n);
      while (MYSQL_ROW r = mysql_fetch_row(res)) row(cells_of(r, res, cells));
      // Rows that broke off end with an error in place of the last one.
      std::optional<Error> broke;
      if (mysql_errno(m) != 0) broke = detail::error_of(m);
      mysql_free_result(res);
      if (broke) {
        detail::drain(m);
        return std::move(*broke);
      }
    } else if (mysql_field_count(m) != 0) {
      Error e = detail::error_of(m);
      detail::drain(m);
      return e;
    }
    const int next = mysql_next_result(m);
    if (next > 0) return detail::error_of(m);
    if (next < 0) return {};
  }
}

Result<TextRows> detail::text_rows(MYSQL* m, std::string_view sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) return detail::error_of(m);
  TextRows out;
  auto keep = [&out](TextRowView row) { append_row(out, row); };
  TAVIX_TRY(detail::each_row(m, keep, &out.columns));
  return out;
}

namespace {

// Whether the answer to the statement just sent on `m` begins within
// `limit`. A server that says nothing for that long is out of reach (or
// stalled): the socket is shut down, so the link is closed, not reused.
bool answers_within(MYSQL* m, detail::Clock::duration limit) {
  pollfd p{};
  p.fd = static_cast<int>(mysql_get_socket(m));
  p.events = POLLIN;  // an error or the end of the stream counts too
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
    if (ready > 0) return true;
    if (ready == 0) break;
    if (errno != EINTR) return true;  // the read finds out what is wrong
  }
  ::shutdown(p.fd, SHUT_RDWR);
  return false;
}

}  // namespace

detail::Read detail::read_on(Connection& conn, std::string_view sql, const TextRowSink& row,
                             std::vector<std::string>* names, Clock::duration answer_limit) {
  MYSQL* m = conn.quiet_link().handle();
  Read out;
  if (mysql_send_query(m, sql.data(), sql.size()) != 0) {
    out.status = detail::error_of(m);
    out.unsent = true;
  } else if (answer_limit > Clock::duration::zero() && !answers_within(m, answer_limit)) {
    out.status = Error::friendly(std::string(kTimedOutText));
  } else if (mysql_read_query_result(m) != 0) {
    out.status = detail::error_of(m);
  } else {
    out.status = detail::each_row(m, row, names);
  }
  // A server whose autocommit is off opens a transaction even for a read;
  // that, or a failure, takes the reset of any other use (a dead link fails
  // it and is closed).
  unsigned status = SERVER_STATUS_IN_TRANS;
  if (out.status.ok()) mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_STATUS, &status);
  if (status & SERVER_STATUS_IN_TRANS) (void)conn.link();
  return out;
}

bool detail::nonblocking(Link& link) {
  if (!link.nonblocking) link.nonblocking = mysql_optionsv(link.handle(), MYSQL_OPT_NONBLOCK, 0) == 0;
  return link.nonblocking;
}

namespace {

// Waits on the socket of `m` for what a suspended non-blocking call asked
// (MYSQL_WAIT_* in `waits`) and gives the events to resume it with: 0 when
// `limit` (when above zero) passed first. A socket that cannot be watched
// gives MYSQL_WAIT_TIMEOUT, so the call fails rather than spin.
asio::awaitable<int> socket_ready(MYSQL* m, int waits, detail::Clock::duration limit) {
  const int fd = static_cast<int>(mysql_get_socket(m));
  const bool read = (waits & MYSQL_WAIT_READ) != 0;
  const int came = read ? MYSQL_WAIT_READ : MYSQL_WAIT_WRITE;
  bool own_limit = false;  // the library's own time limit comes first
  if (waits & MYSQL_WAIT_TIMEOUT) {
    const detail::Clock::duration own = std::chrono::milliseconds(mysql_get_timeout_value_ms(m));
    if (own > detail::Clock::duration::zero() && (limit <= detail::Clock::duration::zero() || own < limit)) {
      limit = own;
      own_limit = true;
    }
  }
  const std::optional<std::error_code> waited =
      co_await wait_fd(fd, !read, limit > detail::Clock::duration::zero() ? std::optional(limit) : std::nullopt);
  if (!waited) co_return own_limit ? MYSQL_WAIT_TIMEOUT : 0;
  co_return *waited ? MYSQL_WAIT_TIMEOUT : came;
}

// The non-blocking call that may be suspended on a read's link.
struct Call {
  enum class Kind { Send, Answer, Row, Next, Free };

  MYSQL* m = nullptr;
  MYSQL_RES* res = nullptr;  // the result being read
  Kind kind = Kind::Send;
  int waits = 0;  // what it waits for while suspended; 0: ended
  int ret = 0;
  my_bool failed = 0;
  MYSQL_ROW row = nullptr;

  void resume(int events) {
    switch (kind) {
      case Kind::Send:
        waits = mysql_send_query_cont(&ret, m, events);
        break;
      case Kind::Answer:
        waits = mysql_read_query_result_cont(&failed, m, events);
        break;
      case Kind::Row:
        waits = mysql_fetch_row_cont(&row, res, events);
        break;
      case Kind::Next:
        waits = mysql_next_result_cont(&ret, m, events);
        break;
      case Kind::Free:
        waits = mysql_free_result_cont(res, events);
        break;
    }
  }

  // Ends the call on a link that is given up: with its socket shut down,
  // every step fails at once. The link then fails its reset and is closed.
  void abandon() {
    ::shutdown(static_cast<int>(mysql_get_socket(m)), SHUT_RDWR);
    for (int step = 0; waits != 0 && step < 64; ++step) resume(waits);
    if (res && waits == 0 && kind != Kind::Free) mysql_free_result(res);
    res = nullptr;
  }
};

// Runs the started call to its end; false when `limit` (when above zero)
// passed on its first wait.
asio::awaitable<bool> finish(Call& call, detail::Clock::duration limit) {
  while (call.waits != 0) {
    const int events = co_await socket_ready(call.m, call.waits, limit);
    if (events == 0) co_return false;
    limit = detail::Clock::duration::zero();
    call.resume(events);
  }
  co_return true;
}

// The steps of read_async, each row of every result to `row`.
asio::awaitable<detail::Read> read_steps(Call& call, std::string_view sql, const TextRowSink& row,
                                         detail::Clock::duration answer_limit) {
  using Kind = Call::Kind;
  constexpr auto kNone = detail::Clock::duration::zero();
  MYSQL* m = call.m;
  detail::Read out;
  call.kind = Kind::Send;
  call.waits = mysql_send_query_start(&call.ret, m, sql.data(), static_cast<unsigned long>(sql.size()));
  co_await finish(call, kNone);
  if (call.ret != 0) {
    out.status = detail::error_of(m);
    out.unsent = true;
    co_return out;
  }
  call.kind = Kind::Answer;
  call.waits = mysql_read_query_result_start(&call.failed, m);
  if (!co_await finish(call, answer_limit)) {
    call.abandon();
    out.status = Error::friendly(std::string(kTimedOutText));
    co_return out;
  }
  if (call.failed) {
    out.status = detail::error_of(m);
    co_return out;
  }
  std::vector<std::optional<std::string_view>> cells;
  for (;;) {
    if (MYSQL_RES* res = mysql_use_result(m)) {
      call.res = res;
      cells.resize(mysql_num_fields(res));
      for (;;) {
        call.kind = Kind::Row;
        call.waits = mysql_fetch_row_start(&call.row, res);
        if (call.waits != 0) co_await finish(call, kNone);
        if (!call.row) break;
        row(cells_of(call.row, res, cells));
      }
      // Rows that broke off end with an error in place of the last one; the
      // link then goes to its reset, which closes it when it is broken.
      std::optional<Error> broke;
      if (mysql_errno(m) != 0) broke = detail::error_of(m);
      call.kind = Kind::Free;
      call.waits = mysql_free_result_start(res);
      co_await finish(call, kNone);
      call.res = nullptr;
      if (broke) {
        out.status = std::move(*broke);
        co_return out;
      }
    } else if (mysql_field_count(m) != 0) {
      out.status = detail::error_of(m);
      co_return out;
    }
    call.kind = Kind::Next;
    call.waits = mysql_next_result_start(&call.ret, m);
    co_await finish(call, kNone);
    if (call.ret > 0) {
      out.status = detail::error_of(m);
      co_return out;
    }
    if (call.ret < 0) co_return out;
  }
}

}  // namespace

asio::awaitable<detail::Read> detail::read_async(std::shared_ptr<Connection> conn, std::string_view sql,
                                                 const TextRowSink& row, Clock::duration answer_limit) {
  Call call;
  call.m = conn->quiet_link().handle();
  Read out;
  std::exception_ptr aborted;
  try {
    out = co_await read_steps(call, sql, row, answer_limit);
  } catch (...) {
    aborted = std::current_exception();
  }
  if (aborted) {
    call.abandon();
    (void)conn->link();
    std::rethrow_exception(aborted);
  }
  // As read_on: a transaction left open, or a failure, takes the reset.
  unsigned status = SERVER_STATUS_IN_TRANS;
  if (out.status.ok()) mariadb_get_infov(call.m, MARIADB_CONNECTION_SERVER_STATUS, &status);
  if (status & SERVER_STATUS_IN_TRANS) (void)conn->link();
  co_return out;
}

namespace {

Error stmt_error(MYSQL_STMT* st) {
  return from_mysql_error(
      MysqlErrorShape::from_errno(mysql_stmt_errno(st), mysql_stmt_sqlstate(st), mysql_stmt_error(st)));
}

// Where one result column of a prepared statement lands.
struct OutCell {
  std::int64_t integer = 0;
  float f = 0;
  double d = 0;
  MYSQL_TIME time{};
  std::vector<char> bytes;
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

bool is_integer(enum_field_types t) {
  return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG || t == MYSQL_TYPE_INT24 ||
         t == MYSQL_TYPE_LONGLONG || t == MYSQL_TYPE_YEAR;
}

bool is_date(enum_field_types t) {
  return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP ||
         t == MYSQL_TYPE_DATETIME2 || t == MYSQL_TYPE_TIMESTAMP2;
}

bool is_time(enum_field_types t) { return t == MYSQL_TYPE_TIME || t == MYSQL_TYPE_TIME2; }

Value value_of(const MYSQL_FIELD& f, const OutCell& c) {
  if (c.is_null) return std::monostate{};
  if (is_integer(f.type)) {
    if (f.flags & UNSIGNED_FLAG) return static_cast<std::uint64_t>(c.integer);
    return c.integer;
  }
  if (f.type == MYSQL_TYPE_FLOAT) return c.f;
  if (f.type == MYSQL_TYPE_DOUBLE) return c.d;
  if (is_time(f.type)) {
    // Connector/C folds the days into the hours.
    return TimeValue{c.time.neg != 0, c.time.day,    c.time.hour,
                     c.time.minute,   c.time.second, static_cast<std::uint32_t>(c.time.second_part)};
  }
  if (is_date(f.type)) {
    return DateValue{static_cast<std::int32_t>(c.time.year),
                     c.time.month,
                     c.time.day,
                     c.time.hour,
                     c.time.minute,
                     c.time.second,
                     static_cast<std::uint32_t>(c.time.second_part)};
  }
  return std::string(c.bytes.data(), std::min<std::size_t>(c.length, c.bytes.size()));
}

Result<TextRows> prepared_rows(MYSQL* m, std::string_view sql, const std::vector<std::optional<std::string>>& params) {
  MYSQL_STMT* st = mysql_stmt_init(m);
  if (!st) return detail::error_of(m);
  struct Closer {
    MYSQL_STMT* st;
    ~Closer() { mysql_stmt_close(st); }
  } closer{st};

  if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) return stmt_error(st);
  if (mysql_stmt_param_count(st) != params.size()) {
    return Error::message(
        ::fmt::format("The statement expects {} parameters, not {}", mysql_stmt_param_count(st), params.size()));
  }
  std::vector<MYSQL_BIND> in(params.size());
  std::vector<my_bool> in_null(params.size());
  std::vector<unsigned long> in_len(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::memset(&in[i], 0, sizeof(MYSQL_BIND));
    in[i].buffer_type = MYSQL_TYPE_STRING;
    in_null[i] = params[i] ? 0 : 1;
    in[i].is_null = &in_null[i];
    if (params[i]) {
      in[i].buffer = const_cast<char*>(params[i]->data());
      in_len[i] = params[i]->size();
      in[i].buffer_length = in_len[i];
      in[i].length = &in_len[i];
    }
  }
  if (!in.empty() && mysql_stmt_bind_param(st, in.data())) return stmt_error(st);
  if (mysql_stmt_execute(st) != 0) return stmt_error(st);

  my_bool update_max = 1;
  mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
  if (mysql_stmt_store_result(st) != 0) return stmt_error(st);
  MYSQL_RES* meta = mysql_stmt_result_metadata(st);
  TextRows out;
  if (!meta) return out;  // a statement without a result
  struct MetaFree {
    MYSQL_RES* r;
    ~MetaFree() { mysql_free_result(r); }
  } meta_free{meta};

  const unsigned n = mysql_num_fields(meta);
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  std::vector<OutCell> cells(n);
  std::vector<MYSQL_BIND> outb(n);
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    out.columns.push_back(utf8_lossy({f.name, f.name_length}));
    MYSQL_BIND& b = outb[i];
    std::memset(&b, 0, sizeof(MYSQL_BIND));
    OutCell& c = cells[i];
    b.is_null = &c.is_null;
    b.error = &c.error;
    b.length = &c.length;
    if (is_integer(f.type)) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &c.integer;
      b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
    } else if (f.type == MYSQL_TYPE_FLOAT) {
      b.buffer_type = MYSQL_TYPE_FLOAT;
      b.buffer = &c.f;
    } else if (f.type == MYSQL_TYPE_DOUBLE) {
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = &c.d;
    } else if (is_date(f.type) || is_time(f.type)) {
      b.buffer_type = is_time(f.type) ? MYSQL_TYPE_TIME : MYSQL_TYPE_DATETIME;
      b.buffer = &c.time;
    } else {
      c.bytes.resize(std::max<unsigned long>(f.max_length, 1));
      b.buffer_type = MYSQL_TYPE_BLOB;
      b.buffer = c.bytes.data();
      b.buffer_length = c.bytes.size();
    }
  }
  if (mysql_stmt_bind_result(st, outb.data())) return stmt_error(st);
  std::vector<Value> row(n);
  for (;;) {
    const int r = mysql_stmt_fetch(st);
    if (r == MYSQL_NO_DATA) break;
    if (r == 1) return stmt_error(st);
    for (unsigned i = 0; i < n; ++i) row[i] = value_of(fields[i], cells[i]);
    auto& text = out.rows.emplace_back();
    text.reserve(n);
    for (unsigned i = 0; i < n; ++i) text.push_back(opt(row, i));
  }
  return out;
}

}  // namespace

namespace detail {

Status kill_now(const Settings& s, std::uint64_t connection_id, bool whole_connection) {
  // No default database: one that was dropped meanwhile must not block a stop.
  Settings bare = s;
  bare.database.clear();
  TAVIX_TRY_ASSIGN(link, open_link(bare, {}, kKillLimits));
  const std::string sql =
      whole_connection ? ::fmt::format("KILL {}", connection_id) : ::fmt::format("KILL QUERY {}", connection_id);
  return exec_raw(link->handle(), sql);
}

}  // namespace detail

asio::awaitable<Status> ping(std::shared_ptr<Connection> conn) {
  auto call = [conn]() -> Status {
    MYSQL* m = conn->quiet_link().handle();
    if (mysql_ping(m) != 0) return detail::error_of(m);
    return {};
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Status> exec(std::shared_ptr<Connection> conn, std::string sql) {
  auto call = [conn, sql = std::move(sql)]() { return detail::exec_raw(conn->link().handle(), sql); };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Result<std::string>> guard(std::shared_ptr<Connection> conn, bool read_only) {
  auto call = [conn, read_only]() -> Result<std::string> {
    MYSQL* m = conn->link().handle();
    if (read_only) {
      TAVIX_TRY(detail::exec_raw(m, "SET SESSION TRANSACTION READ ONLY"));
      unsigned status = 0;
      mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_STATUS, &status);
      // The setting holds for the next transactions only.
      if ((status & SERVER_STATUS_IN_TRANS) != 0 && (status & SERVER_STATUS_IN_TRANS_READONLY) == 0) {
        TAVIX_TRY(detail::exec_raw(m, "ROLLBACK"));
        return Error::message("A read-write transaction was open on a read-only connection; it was rolled back");
      }
    }
    auto rows = detail::text_rows(m, "SELECT @@SESSION.sql_mode");
    if (!rows.ok()) return std::move(rows).error();
    return rows->s(0, 0);
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Result<std::uint64_t>> exec_affected(std::shared_ptr<Connection> conn, std::string sql) {
  auto call = [conn, sql = std::move(sql)]() -> Result<std::uint64_t> {
    MYSQL* m = conn->link().handle();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) return detail::error_of(m);
    const my_ulonglong n = mysql_affected_rows(m);
    // A statement that did return rows (or more results) is drained as exec does.
    if (mysql_field_count(m) != 0 || mysql_more_results(m)) {
      if (MYSQL_RES* res = mysql_use_result(m)) mysql_free_result(res);
      detail::drain(m);
    }
    return n == static_cast<my_ulonglong>(-1) ? std::uint64_t{0} : static_cast<std::uint64_t>(n);
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Result<TextRows>> query_text(std::shared_ptr<Connection> conn, std::string sql) {
  auto call = [conn, sql = std::move(sql)]() { return detail::text_rows(conn->link().handle(), sql); };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Result<TextRows>> read_text(std::shared_ptr<Connection> conn, std::string sql) {
  auto call = [conn, sql = std::move(sql)]() -> Result<TextRows> {
    TextRows rows;
    auto keep = [&rows](TextRowView row) { append_row(rows, row); };
    detail::Read read = detail::read_on(*conn, sql, keep, &rows.columns);
    if (!read.status.ok()) return std::move(read.status).error();
    return rows;
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Result<TextRows>> query_prepared(std::shared_ptr<Connection> conn, std::string sql,
                                                 std::vector<std::optional<std::string>> params) {
  auto call = [conn, sql = std::move(sql), params = std::move(params)]() {
    return prepared_rows(conn->link().handle(), sql, params);
  };
  co_return co_await run_blocking(std::move(call));
}

asio::awaitable<Status> kill(std::shared_ptr<Pool> pool, std::uint64_t connection_id, bool whole_connection) {
  auto state = pool->state_ptr();
  auto call = [state, connection_id, whole_connection]() {
    return detail::kill_now(state->settings, connection_id, whole_connection);
  };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace tavix_core::driver::mysql
