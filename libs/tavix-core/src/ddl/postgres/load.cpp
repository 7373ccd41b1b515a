// Reading a PostgreSQL table's design through the session.

#include "tavix/catalog/table_ref.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::ddl::postgres {

namespace {

asio::awaitable<Result<TableDesign>> read(std::shared_ptr<Session> session, std::string database, std::string table,
                                          std::vector<std::string> statements) {
  database = session->database_for(std::move(database));
  std::vector<driver::TextRows> answers;
  for (auto& statement : statements) {
    auto rows = co_await session->query_text(database, std::move(statement));
    if (!rows) co_return std::move(rows).error();
    // A missing relation stops the reading after the first statement.
    if (answers.empty() && rows->rows.empty()) co_return design_from_rows(database, table, *rows, {}, {}, {});
    answers.push_back(std::move(rows).value());
  }
  co_return design_from_rows(database, table, answers[0], answers[1], answers[2], answers[3], answers[4], answers[5],
                             answers[6], answers[7]);
}

}  // namespace

asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string table) {
  auto statements = design_statements(table);
  co_return co_await read(std::move(session), std::move(database), std::move(table), std::move(statements));
}

asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string schema, std::string name) {
  auto statements = design_statements(schema, name);
  // A name with a dot keeps its schema in front, so that the design's name
  // splits back into the same parts.
  const catalog::TableRef ref = catalog::table_ref(Driver::Postgres, schema, name);
  std::string table = ref.schema                            ? *ref.schema + "." + name
                      : name.find('.') != std::string::npos ? "public." + name
                                                            : name;
  co_return co_await read(std::move(session), std::move(database), std::move(table), std::move(statements));
}

}  // namespace tavix_core::ddl::postgres
