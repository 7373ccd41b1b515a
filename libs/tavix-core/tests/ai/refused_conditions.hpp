#pragma once
// A typed condition on a guarded profile: browse with it as the raw WHERE and
// as an SQL filter, and count with both. Each read must fail; `after` checks
// the table after every attempt.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../session/session_test_support.hpp"
#include "tavix/browse/run.hpp"

namespace session_test {

inline void expect_browse_refuses(const std::shared_ptr<Session>& session, const std::string& db,
                                  const catalog::TableRef& table, const std::string& condition,
                                  const std::function<void()>& after) {
  SCOPED_TRACE(condition);
  BrowseSpec typed;
  typed.where_sql = condition;
  BrowseSpec filtered;
  filtered.filters = {{"w", condition, true, FilterOp::Sql}};
  for (const auto& spec : {typed, filtered}) {
    auto exec = browse::browse(session, db, table, spec);
    wait_done(exec);
    ASSERT_EQ(exec->results().size(), 1u);
    EXPECT_NE(exec->results()[0]->error(), std::nullopt);
    after();
    EXPECT_FALSE(sync(browse::count(session, db, table, spec)).ok());
    after();
  }
}

}  // namespace session_test
