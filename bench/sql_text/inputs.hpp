#pragma once
// Generated benchmark inputs.

#include <cstddef>
#include <string>

namespace bench_sql {

/// A MySQL dump in the style of mariadb-dump: tables, multi-row INSERTs with
/// escaped strings, versioned comments and DELIMITER ;; triggers.
std::string mysql_dump(std::size_t bytes);

/// A PostgreSQL dump in the style of pg_dump --inserts, with $$ functions.
std::string postgres_dump(std::size_t bytes);

/// One SQL Server procedure of about `bytes` bytes, then GO.
std::string mssql_procedure(std::size_t bytes);

/// A SQL Server install script of about `bytes` bytes: per object an IF
/// ... DROP, GO, a table, a procedure with IF/ELSE, INSERTs, each batch
/// ended by GO.
std::string mssql_install_script(std::size_t bytes);

/// A SQL Server install script of about `bytes` bytes with one statement
/// per line and no semicolons, as sample-database scripts are written:
/// short INSERTs, and every eighth one a row with a 20-44 KB 0x... image.
std::string mssql_line_statements(std::size_t bytes);

/// The longest prefix of `text` of at most `bytes` bytes that ends at a line feed.
std::string prefix_lines(const std::string& text, std::size_t bytes);

}  // namespace bench_sql
