#pragma once
// What the server tab reads of a server: its sessions and a handful of
// server-wide counters. Plain records.

#include <cstdint>
#include <string>

namespace tavix_core::catalog {

/// One server session.
struct ProcessInfo {
  /// MySQL connection id, PostgreSQL backend pid, SQL Server session id.
  std::uint64_t id = 0;
  std::string user;
  std::string host;
  std::string db;
  /// MySQL command, PostgreSQL wait event type, SQL Server request command.
  std::string command;
  /// Seconds in the current state or statement.
  std::uint64_t time = 0;
  std::string state;
  /// The statement text.
  std::string info;
  friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
};

/// One status answer; counters are cumulative.
struct ServerStatus {
  /// When the answer was read, milliseconds since the Unix epoch.
  std::uint64_t at_ms = 0;
  std::uint64_t queries = 0;
  std::uint64_t connected = 0;
  std::uint64_t running = 0;
  /// MySQL only, else 0.
  std::uint64_t slow_queries = 0;
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::uint64_t logical_reads = 0;
  std::uint64_t physical_reads = 0;
  std::uint64_t uptime_s = 0;
  /// MySQL: the most simultaneous connections since start; else `connected`.
  std::uint64_t max_used = 0;
  friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

}  // namespace tavix_core::catalog
