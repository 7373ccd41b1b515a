// rows, sets, pooled_rows and pooled_sets: introspection queries as text.

#include <fmt/format.h>

#include "job.hpp"
#include "reader.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::driver::mssql {
namespace {

using detail::Job;
using detail::Reader;
using detail::Step;

// The reply of `query` as one TextRows (`split` false) or one per result set.
Result<std::vector<TextRows>> collect(Client& client, const std::string& query, bool split) {
  Reader reader(client);
  if (auto sent = reader.send(query); !sent.ok()) return std::move(sent).error();
  std::vector<TextRows> sets;
  if (!split) sets.emplace_back();
  bool named = false;
  for (;;) {
    switch (reader.next()) {
      case Step::Columns: {
        std::vector<std::string> names;
        for (const auto& c : reader.columns()) names.push_back(c.name);
        if (split) {
          sets.push_back(TextRows{std::move(names), {}});
        } else if (!named) {
          sets.front().columns = std::move(names);
          named = true;
        }
        break;
      }
      case Step::Row:
        if (!sets.empty()) sets.back().rows.push_back(reader.text_row());
        break;
      case Step::ResultEnd:
        break;
      case Step::Error:
        return reader.take_error();
      case Step::End:
        return sets;
    }
  }
}

// Waits for a text query's call. A caller that gives up (a time limit)
// leaves the reply half read: the client is broken so that the call ends.
template <class T>
asio::awaitable<T> finish(std::shared_ptr<Job<T>> job, std::shared_ptr<Client> client) {
  try {
    co_await Job<T>::wait(job);
  } catch (...) {
    client->interrupt();
    throw;
  }
  co_return std::move(job->value());
}

std::string batch_in(std::string_view database, std::string_view query) {
  if (database.empty()) return std::string(query);
  return ::fmt::format("USE {};\n{}", sql::quote_ident_for(Driver::Mssql, database), query);
}

bool breaks_client(const Error& e) { return e.is_friendly() || e.is_io(); }

// The pooled form of a text query: borrow, run, and close the client after
// a Friendly or Io error instead of giving it back.
template <class T, class Run>
asio::awaitable<Result<T>> on_pooled(std::shared_ptr<Pool> pool, std::string database, std::string query, Run run) {
  auto got = co_await pool->get();
  if (!got.ok()) co_return std::move(got).error();
  std::shared_ptr<Pooled> guard = std::move(*got);
  std::optional<Result<T>> result;
  try {
    result.emplace(co_await run(guard->client(), batch_in(database, query)));
  } catch (...) {
    guard->take();
    throw;
  }
  if (!result->ok() && breaks_client(result->error())) guard->take();
  co_return std::move(*result);
}

}  // namespace

asio::awaitable<Result<std::vector<TextRows>>> sets(std::shared_ptr<Client> client, std::string query) {
  auto call = [client, query = std::move(query)] { return collect(*client, query, true); };
  auto job = Job<Result<std::vector<TextRows>>>::start(std::move(call));
  co_return co_await finish(std::move(job), client);
}

asio::awaitable<Result<TextRows>> rows(std::shared_ptr<Client> client, std::string query) {
  auto call = [client, query = std::move(query)] { return collect(*client, query, false); };
  auto job = Job<Result<std::vector<TextRows>>>::start(std::move(call));
  auto sets = co_await finish(std::move(job), client);
  if (!sets.ok()) co_return std::move(sets).error();
  co_return std::move(sets->front());
}

asio::awaitable<Result<TextRows>> pooled_rows(std::shared_ptr<Pool> pool, std::string database, std::string query) {
  co_return co_await on_pooled<TextRows>(std::move(pool), std::move(database), std::move(query), &rows);
}

asio::awaitable<Result<std::vector<TextRows>>> pooled_sets(std::shared_ptr<Pool> pool, std::string database,
                                                           std::string query) {
  co_return co_await on_pooled<std::vector<TextRows>>(std::move(pool), std::move(database), std::move(query), &sets);
}

}  // namespace tavix_core::driver::mssql
