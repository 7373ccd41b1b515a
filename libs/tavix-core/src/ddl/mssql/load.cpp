// Reading a SQL Server table's design through the session.

#include "tavix/ddl/mssql.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::ddl::mssql {

// Runs the catalog statements one after another and stops at the first failure, returning its
// error instead of a partial design.
asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string table) {
  std::vector<driver::TextRows> answers;
  for (auto& statement : design_statements(table)) {
    auto rows = co_await session->query_text(database, std::move(statement));
    if (!rows) co_return std::move(rows).error();
    answers.push_back(std::move(rows).value());
  }
  // The positions follow the statement order in kStatements: columns, indexes, foreign keys, table
  // description.
  co_return design_from_rows(database, table, answers[0], answers[1], answers[2], answers[3]);
}

}  // namespace tavix_core::ddl::mssql
