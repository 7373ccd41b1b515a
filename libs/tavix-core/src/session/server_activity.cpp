// The server tab's process list and status: queries and answers per engine.

#include <algorithm>
#include <span>

#include "tavix/session/server_queries.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core {

namespace {

// All three process lists give the same eight columns in the same order: id, user, host, database,
// command, seconds, state, text. process_of and its callers read them by position, so a change of
// order in one query must not be made alone.
constexpr std::string_view kMysqlProcesslist =
    "SELECT ID, COALESCE(USER,''), COALESCE(HOST,''), COALESCE(DB,''), COALESCE(COMMAND,''), COALESCE(TIME,0), "
    "COALESCE(STATE,''), COALESCE(INFO,'') FROM information_schema.PROCESSLIST ORDER BY TIME DESC";
// A backend that has run no query yet is timed from its start. The cast to bigint gives whole
// seconds, and ORDER BY 6 sorts by that column. A session that waits on nothing shows 'Query' as
// its command.
constexpr std::string_view kPostgresProcesslist =
    "SELECT pid, COALESCE(usename, ''), COALESCE(client_addr::text, ''), COALESCE(datname, ''), "
    "COALESCE(wait_event_type, 'Query'), COALESCE(EXTRACT(EPOCH FROM now() - COALESCE(query_start, "
    "backend_start))::bigint, 0), COALESCE(state, ''), COALESCE(query, '') FROM pg_stat_activity WHERE "
    "backend_type = 'client backend' ORDER BY 6 DESC";
// The outer joins keep idle sessions, which have no running request: they show 'SLEEPING', the
// session's own status, an empty text and the time since their last request began.
constexpr std::string_view kMssqlProcesslist =
    "SELECT s.session_id, COALESCE(s.login_name, ''), COALESCE(s.host_name, ''), "
    "COALESCE(DB_NAME(s.database_id), ''), COALESCE(r.command, 'SLEEPING'), COALESCE(DATEDIFF(SECOND, "
    "COALESCE(r.start_time, s.last_request_start_time), GETDATE()), 0), COALESCE(r.status, s.status), "
    "COALESCE(t.text, '') FROM sys.dm_exec_sessions s LEFT JOIN sys.dm_exec_requests r ON r.session_id = "
    "s.session_id OUTER APPLY sys.dm_exec_sql_text(r.sql_handle) t WHERE s.is_user_process = 1 ORDER BY 6 DESC";

// Answers one name/value row per variable. A figure shows up only if its name is both in this list
// and in kMysqlNames.
constexpr std::string_view kMysqlStatus =
    "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM performance_schema.global_status WHERE VARIABLE_NAME IN "
    "('Questions','Threads_connected','Threads_running','Slow_queries','Bytes_received','Bytes_sent', "
    "'Innodb_buffer_pool_read_requests','Innodb_buffer_pool_reads','Uptime','Com_select','Com_insert', "
    "'Com_update','Com_delete','Aborted_connects','Max_used_connections')";
// Answers a single row of six figures that add_status_row reads by position. Block hits plus block
// reads make the logical reads; block reads alone are the physical ones.
constexpr std::string_view kPostgresStatus =
    "SELECT COALESCE(sum(xact_commit + xact_rollback), 0), COALESCE(sum(numbackends), 0), "
    "COALESCE(sum(blks_hit + blks_read), 0), COALESCE(sum(blks_read), 0), (SELECT count(*) FROM pg_stat_activity "
    "WHERE state = 'active' AND backend_type = 'client backend'), EXTRACT(EPOCH FROM now() - "
    "pg_postmaster_start_time())::bigint FROM pg_stat_database";
// The counter names are padded with blanks, so without RTRIM they would not equal the names in
// kMssqlNames. MAX folds several instances of a counter into one row. 'uptime' and 'running' are
// names made up by this query.
constexpr std::string_view kMssqlStatus =
    "SELECT RTRIM(counter_name), MAX(cntr_value) FROM sys.dm_os_performance_counters WHERE counter_name IN "
    "('Batch Requests/sec', 'User Connections', 'Page lookups/sec', 'Page reads/sec', 'SQL Compilations/sec', "
    "'Logins/sec') GROUP BY RTRIM(counter_name) UNION ALL SELECT 'uptime', DATEDIFF(SECOND, "
    "sqlserver_start_time, SYSDATETIME()) FROM sys.dm_os_sys_info UNION ALL SELECT 'running', COUNT(*) FROM "
    "sys.dm_exec_requests r JOIN sys.dm_exec_sessions s ON s.session_id = r.session_id WHERE s.is_user_process "
    "= 1 AND r.status = 'running'";

}  // namespace

std::string_view processlist_query(Driver engine) {
  switch (engine) {
    case Driver::Mssql:
      return kMssqlProcesslist;
    case Driver::Postgres:
      return kPostgresProcesslist;
    case Driver::Mysql:
      break;
  }
  // MySQL breaks out of the switch to get here, so there is an answer on every path; status_query
  // is built the same way.
  return kMysqlProcesslist;
}

std::string_view status_query(Driver engine) {
  switch (engine) {
    case Driver::Mssql:
      return kMssqlStatus;
    case Driver::Postgres:
      return kPostgresStatus;
    case Driver::Mysql:
      break;
  }
  return kMysqlStatus;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // One plus sign is allowed. A lone "+", "++1", "-1" and text with blanks all give nullopt.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as the product itself could wrap. The largest value is
    // 18446744073709551615: after 1844674407370955161 a digit 5 still passes, while a 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// A cell's text; empty for NULL or past the row's end.
std::string_view cell_of(driver::TextRowView row, std::size_t c) {
  // The bounds test must come first. The view points into the row's own text and is valid only as
  // long as that is.
  return c < row.size() && row[c] ? *row[c] : std::string_view();
}

// A session from its id and time cells and `text(column)` for the others.
template <class Text>
catalog::ProcessInfo process_of(std::string_view id, std::uint64_t time, Text text) {
  catalog::ProcessInfo p;
  // An id that isn't a plain number becomes 0 and the row is kept.
  p.id = parse_unsigned(id).value_or(0);
  p.time = time;
  p.user = text(1);
  p.host = text(2);
  p.db = text(3);
  p.command = text(4);
  p.state = text(6);
  p.info = text(7);
  return p;
}

}  // namespace

std::vector<catalog::ProcessInfo> processes_from(driver::TextRows answer) {
  std::vector<catalog::ProcessInfo> out;
  out.reserve(answer.rows.size());
  for (std::size_t r = 0; r < answer.rows.size(); ++r) {
    // take() may empty a cell, which is fine because `answer` is this function's own and each text
    // column is asked for once. Columns 0 and 5 are read apart and never taken.
    out.push_back(process_of(answer.s(r, 0), answer.n(r, 5), [&](std::size_t c) { return answer.take(r, c); }));
  }
  return out;
}

catalog::ProcessInfo process_from(driver::TextRowView row) {
  auto cell = [row](std::size_t c) { return cell_of(row, c); };
  // The row is only a view here, so the text is copied, with invalid UTF-8 replaced on the way.
  return process_of(cell(0), driver::number_of(cell(5)), [&](std::size_t c) { return chars::utf8_lossy(cell(c)); });
}

namespace {

// The names of a name/value status answer and the figures they fill.
struct Named {
  std::string_view name;
  // A pointer to member, so one loop can fill any figure by name without a branch for each.
  std::uint64_t catalog::ServerStatus::*figure;
};
using S = catalog::ServerStatus;
constexpr Named kMysqlNames[] = {
    {"Questions", &S::queries},
    {"Threads_connected", &S::connected},
    {"Threads_running", &S::running},
    {"Slow_queries", &S::slow_queries},
    {"Bytes_received", &S::bytes_in},
    {"Bytes_sent", &S::bytes_out},
    {"Innodb_buffer_pool_read_requests", &S::logical_reads},
    {"Innodb_buffer_pool_reads", &S::physical_reads},
    {"Uptime", &S::uptime_s},
    {"Max_used_connections", &S::max_used},
};
// Names must match the text of kMssqlStatus exactly, including the case of its own 'running' and
// 'uptime'.
constexpr Named kMssqlNames[] = {
    {"Batch Requests/sec", &S::queries},     {"User Connections", &S::connected},    {"running", &S::running},
    {"Page lookups/sec", &S::logical_reads}, {"Page reads/sec", &S::physical_reads}, {"uptime", &S::uptime_s},
};

}  // namespace

void add_status_row(Driver engine, driver::TextRowView row, catalog::ServerStatus& st) {
  auto cell = [row](std::size_t c) { return cell_of(row, c); };
  if (engine == Driver::Postgres) {
    st.queries = driver::number_of(cell(0));
    st.connected = driver::number_of(cell(1));
    st.logical_reads = driver::number_of(cell(2));
    st.physical_reads = driver::number_of(cell(3));
    st.running = driver::number_of(cell(4));
    st.uptime_s = driver::number_of(cell(5));
    // The query reads no peak, so the current number of connections stands in for it.
    st.max_used = st.connected;
    return;
  }
  const bool mysql = engine == Driver::Mysql;
  for (const Named& n : mysql ? std::span<const Named>(kMysqlNames) : std::span<const Named>(kMssqlNames)) {
    // A name that is in no entry runs off the end of the loop and leaves `st` as it was.
    if (n.name != cell(0)) continue;
    st.*n.figure = mysql ? parse_unsigned(cell(1)).value_or(0) : driver::number_of(cell(1));
    // Repeated after each known row, so the order of rows doesn't matter: if 'running' comes first
    // this sets 0, and once "User Connections" brings 12 it becomes 12.
    if (!mysql) st.max_used = st.connected;
    return;
  }
}

catalog::ServerStatus status_from(Driver engine, const driver::TextRows& answer, std::uint64_t at_ms) {
  catalog::ServerStatus st;
  st.at_ms = at_ms;
  // One buffer of views serves all rows. The text stays in `answer`, which outlives the loop.
  std::vector<std::optional<std::string_view>> cells;
  // PostgreSQL answers one row.
  const std::size_t rows =
      engine == Driver::Postgres ? std::min<std::size_t>(answer.rows.size(), 1) : answer.rows.size();
  for (std::size_t r = 0; r < rows; ++r) {
    // add_status_row takes views, so the stored cells are turned into views first; a NULL cell
    // stays empty.
    cells.assign(answer.rows[r].begin(), answer.rows[r].end());
    add_status_row(engine, cells, st);
  }
  return st;
}

}  // namespace tavix_core
