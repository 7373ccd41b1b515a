// The server tab's process list and status: queries and answers per engine.

#include <map>

#include "tavix/session/server_queries.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core {

namespace {

constexpr std::string_view kMysqlProcesslist =
    "SELECT ID, COALESCE(USER,''), COALESCE(HOST,''), COALESCE(DB,''), COALESCE(COMMAND,''), COALESCE(TIME,0), "
    "COALESCE(STATE,''), COALESCE(INFO,'') FROM information_schema.PROCESSLIST ORDER BY TIME DESC";
constexpr std::string_view kPostgresProcesslist =
    "SELECT pid, COALESCE(usename, ''), COALESCE(client_addr::text, ''), COALESCE(datname, ''), "
    "COALESCE(wait_event_type, 'Query'), COALESCE(EXTRACT(EPOCH FROM now() - COALESCE(query_start, "
    "backend_start))::bigint, 0), COALESCE(state, ''), COALESCE(query, '') FROM pg_stat_activity WHERE "
    "backend_type = 'client backend' ORDER BY 6 DESC";
constexpr std::string_view kMssqlProcesslist =
    "SELECT s.session_id, COALESCE(s.login_name, ''), COALESCE(s.host_name, ''), "
    "COALESCE(DB_NAME(s.database_id), ''), COALESCE(r.command, 'SLEEPING'), COALESCE(DATEDIFF(SECOND, "
    "COALESCE(r.start_time, s.last_request_start_time), GETDATE()), 0), COALESCE(r.status, s.status), "
    "COALESCE(t.text, '') FROM sys.dm_exec_sessions s LEFT JOIN sys.dm_exec_requests r ON r.session_id = "
    "s.session_id OUTER APPLY sys.dm_exec_sql_text(r.sql_handle) t WHERE s.is_user_process = 1 ORDER BY 6 DESC";

constexpr std::string_view kMysqlStatus =
    "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM performance_schema.global_status WHERE VARIABLE_NAME IN "
    "('Questions','Threads_connected','Threads_running','Slow_queries','Bytes_received','Bytes_sent', "
    "'Innodb_buffer_pool_read_requests','Innodb_buffer_pool_reads','Uptime','Com_select','Com_insert', "
    "'Com_update','Com_delete','Aborted_connects','Max_used_connections')";
constexpr std::string_view kPostgresStatus =
    "SELECT COALESCE(sum(xact_commit + xact_rollback), 0), COALESCE(sum(numbackends), 0), "
    "COALESCE(sum(blks_hit + blks_read), 0), COALESCE(sum(blks_read), 0), (SELECT count(*) FROM pg_stat_activity "
    "WHERE state = 'active' AND backend_type = 'client backend'), EXTRACT(EPOCH FROM now() - "
    "pg_postmaster_start_time())::bigint FROM pg_stat_database";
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
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// A session from its id and time cells and `text(column)` for the others.
template <class Text>
catalog::ProcessInfo process_of(std::string_view id, std::uint64_t time, Text text) {
  catalog::ProcessInfo p;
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
    out.push_back(process_of(answer.s(r, 0), answer.n(r, 5), [&](std::size_t c) { return answer.take(r, c); }));
  }
  return out;
}

catalog::ProcessInfo process_from(driver::TextRowView row) {
  auto cell = [&](std::size_t c) { return c < row.size() && row[c] ? *row[c] : std::string_view(); };
  return process_of(cell(0), driver::number_of(cell(5)), [&](std::size_t c) { return chars::utf8_lossy(cell(c)); });
}

catalog::ServerStatus status_from(Driver engine, const driver::TextRows& answer, std::uint64_t at_ms) {
  catalog::ServerStatus st;
  st.at_ms = at_ms;
  if (engine == Driver::Postgres) {
    st.queries = answer.n(0, 0);
    st.connected = answer.n(0, 1);
    st.logical_reads = answer.n(0, 2);
    st.physical_reads = answer.n(0, 3);
    st.running = answer.n(0, 4);
    st.uptime_s = answer.n(0, 5);
    st.max_used = st.connected;
    return st;
  }
  std::map<std::string, std::uint64_t, std::less<>> values;
  for (std::size_t r = 0; r < answer.rows.size(); ++r)
    values[answer.s(r, 0)] = engine == Driver::Mysql ? parse_unsigned(answer.s(r, 1)).value_or(0) : answer.n(r, 1);
  auto get = [&](std::string_view name) -> std::uint64_t {
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
  };
  if (engine == Driver::Mysql) {
    st.queries = get("Questions");
    st.connected = get("Threads_connected");
    st.running = get("Threads_running");
    st.slow_queries = get("Slow_queries");
    st.bytes_in = get("Bytes_received");
    st.bytes_out = get("Bytes_sent");
    st.logical_reads = get("Innodb_buffer_pool_read_requests");
    st.physical_reads = get("Innodb_buffer_pool_reads");
    st.uptime_s = get("Uptime");
    st.max_used = get("Max_used_connections");
  } else {
    st.queries = get("Batch Requests/sec");
    st.connected = get("User Connections");
    st.running = get("running");
    st.logical_reads = get("Page lookups/sec");
    st.physical_reads = get("Page reads/sec");
    st.uptime_s = get("uptime");
    st.max_used = st.connected;
  }
  return st;
}

}  // namespace tavix_core
