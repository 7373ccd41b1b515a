#pragma once
// MariaDB Connector/C, loaded by the first connect: it and its OpenSSL stay
// out of the start-up. Calls of these names anywhere in tavix_core reach it;
// check `connector_loaded()` before the first one.

#include <mysql.h>

#include "tavix/lib/library.hpp"

namespace tavix_core {

// clang-format off
TAVIX_LAZY_LIBRARY(Mariadb, "mariadb", "3");
TAVIX_LAZY_VARIADIC_FUNCTION(Mariadb, mysql_optionsv)
TAVIX_LAZY_VARIADIC_FUNCTION(Mariadb, mariadb_get_infov)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_server_init)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_init)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_close)
TAVIX_LAZY_FUNCTION(Mariadb, mariadb_cancel)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_connect)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_connect_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_connect_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_select_db)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_change_user)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_reset_connection)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_ping)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_thread_id)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_get_socket)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_get_timeout_value_ms)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_get_ssl_cipher)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_errno)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_error)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_sqlstate)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_info)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_query)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_query_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_real_query_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_send_query)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_send_query_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_send_query_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_read_query_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_read_query_result_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_read_query_result_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_use_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_store_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_next_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_next_result_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_next_result_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_more_results)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_free_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_free_result_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_free_result_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_field_count)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_num_fields)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_fetch_fields)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_fetch_row)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_fetch_row_start)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_fetch_row_cont)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_fetch_lengths)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_affected_rows)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_insert_id)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_init)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_prepare)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_attr_set)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_param_count)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_bind_param)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_bind_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_execute)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_store_result)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_result_metadata)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_fetch)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_errno)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_error)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_sqlstate)
TAVIX_LAZY_FUNCTION(Mariadb, mysql_stmt_close)
// clang-format on

/// The sentence of a connect when Connector/C cannot be loaded.
inline constexpr const char* kConnectorMissingText = "libmariadb could not be loaded";

/// Loads Connector/C and initialises it, once; false when it cannot be
/// loaded. Every handle is made after it (mysql_library_init is not
/// thread-safe). Any thread.
inline bool connector_loaded() {
  static const bool loaded = library_of<Mariadb>() && (mysql_library_init(0, nullptr, nullptr), true);
  return loaded;
}

}  // namespace tavix_core
