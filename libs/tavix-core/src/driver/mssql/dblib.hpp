#pragma once
// FreeTDS db-lib glue: one-time set-up, the handlers' capture, the
// driver's own freetds.conf, the client handle and the conversion of what
// the handlers saw into Error. Everything here runs on the blocking pool.

#include <sybfront.h>  // before sybdb.h, which needs its types

#include <sybdb.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavix/driver/mssql.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/lib/library.hpp"

namespace tavix_core::driver::mssql {

/// FreeTDS's db-lib, loaded by the first `detail::ensure_init`: its GnuTLS
/// and Kerberos dependencies stay out of the start-up. The calls below in
/// this namespace reach it.
// clang-format off
TAVIX_LAZY_LIBRARY(Sybdb, "sybdb", "5");
TAVIX_LAZY_FUNCTION(Sybdb, dbinit)
TAVIX_LAZY_FUNCTION(Sybdb, dberrhandle)
TAVIX_LAZY_FUNCTION(Sybdb, dbmsghandle)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetlogintime)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetifile)
TAVIX_LAZY_FUNCTION(Sybdb, dblogin)
TAVIX_LAZY_FUNCTION(Sybdb, dbloginfree)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetlname)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetlversion)
TAVIX_LAZY_FUNCTION(Sybdb, tdsdbopen)
TAVIX_LAZY_FUNCTION(Sybdb, dbclose)
TAVIX_LAZY_FUNCTION(Sybdb, dbdead)
TAVIX_LAZY_FUNCTION(Sybdb, dbname)
TAVIX_LAZY_FUNCTION(Sybdb, dbcmd)
TAVIX_LAZY_FUNCTION(Sybdb, dbfreebuf)
TAVIX_LAZY_FUNCTION(Sybdb, dbsqlsend)
TAVIX_LAZY_FUNCTION(Sybdb, dbsqlok)
TAVIX_LAZY_FUNCTION(Sybdb, dbresults)
TAVIX_LAZY_FUNCTION(Sybdb, dbnextrow)
TAVIX_LAZY_FUNCTION(Sybdb, dbcancel)
TAVIX_LAZY_FUNCTION(Sybdb, dbnumcols)
TAVIX_LAZY_FUNCTION(Sybdb, dbcolname)
TAVIX_LAZY_FUNCTION(Sybdb, dbcoltype)
TAVIX_LAZY_FUNCTION(Sybdb, dbcollen)
TAVIX_LAZY_FUNCTION(Sybdb, dbtablecolinfo)
TAVIX_LAZY_FUNCTION(Sybdb, dbdata)
TAVIX_LAZY_FUNCTION(Sybdb, dbdatlen)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetopt)
TAVIX_LAZY_FUNCTION(Sybdb, dbiordesc)
TAVIX_LAZY_FUNCTION(Sybdb, dbgetuserdata)
TAVIX_LAZY_FUNCTION(Sybdb, dbsetuserdata)
// clang-format on

/// Where the reply of the client's last request stands.
enum class Phase : std::uint8_t {
  Idle,     ///< nothing unread
  Results,  ///< between result sets: dbresults is next
  Rows,     ///< inside a result set: dbnextrow is next
};

/// db-lib's wait for the server ends every second without data, so that
/// a stop reaches a call that is waiting (see `stop_since`).
inline constexpr int kTickSeconds = 1;

struct Client::Impl {
  DBPROCESS* proc = nullptr;
  Phase phase = Phase::Idle;
  std::atomic<bool> interrupted{false};
  /// Steady-clock time (ticks since its epoch) at which a stop or the row
  /// cap asked for the attention; 0 when none is due. While set, a call
  /// waiting for the server has db-lib send the attention at its next tick
  /// and keeps waiting for the acknowledgement, for at most 10 s in all;
  /// then the connection is dropped.
  std::atomic<std::int64_t> stop_since{0};

  explicit Impl(DBPROCESS* p);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

namespace detail {

/// dbinit, the handlers, the login time limit and the driver's freetds.conf,
/// once per process. Every later call returns the first call's outcome.
Status ensure_init();

/// What the handlers reported on the calling thread since the last clear:
/// the first server error (class above 10; informational messages are
/// dropped) and the first few library errors.
struct Capture {
  struct LibraryError {
    int number = 0;
    int os_errno = 0;
    std::string text;
  };
  std::optional<TdsErrorShape> server;
  std::vector<LibraryError> library;

  void clear() {
    server.reset();
    library.clear();
  }
};

/// The calling thread's capture (db-lib calls its handlers on the thread
/// that called into it).
Capture& capture();

/// The error of a failed call from what the handlers saw: the server's
/// first error; else the first library error that says more than "connection
/// failed" (with its OS error); else, when `tls` (the connect needed TLS or
/// a certificate check), the TLS failure; else `fallback`.
Error failure(const Capture& c, std::string_view fallback, bool tls = false);

/// True when the capture holds a server error.
inline bool has_server_error() { return capture().server.has_value(); }

/// Opens a client (blocking): the conf section of the host, the login
/// record, dbopen, TCP_NODELAY. Converted errors.
Result<std::shared_ptr<Client>> open_client(const ClientConfig& config);

/// The db-lib server name of a configuration: "host:port", "[v6]:port",
/// "host\instance" or the host alone; "." is "localhost".
std::string server_name(const ClientConfig& config);

/// The text of the host's freetds.conf section for a configuration. Exposed
/// for tests.
std::string conf_section(const std::string& host, const ClientConfig& config);

/// The host as the conf file names it: "." is "localhost", brackets of an
/// IPv6 literal removed; none when it cannot be written into the file.
std::optional<std::string> conf_host(std::string_view host);

}  // namespace detail
}  // namespace tavix_core::driver::mssql
