/*
 * Runs the apply as one coroutine that awaits each step in turn, so both the catalog and the
 * design are read after the statements have ended.
 */
#include "designer/tasks.hpp"

#include "tavix/catalog/load.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/session/session.hpp"

namespace tavix::designer {

asio::awaitable<ApplyOutcome> apply_task(std::shared_ptr<tavix_core::Session> session, ApplyRun run) {
  ApplyOutcome out;
  // Counts the listed statements even when `build` supplies what is executed.
  out.count = run.statements.size();
  if (run.build)
    out.run = co_await ddl::execute_built(run.console, run.server, run.build);
  else
    out.run = co_await ddl::execute(run.console, run.statements);
  (void)co_await tavix_core::catalog::load(session, run.database, true);
  out.reload = co_await ddl::load(session, run.database, run.table);
  // Covers a rename that didn't take effect: with a draft named "b" loaded from "a", a failed load
  // of "b" is followed by one of "a".
  if (!out.reload.ok() && run.original_name) out.reload = co_await ddl::load(session, run.database, *run.original_name);
  co_return out;
}

}  // namespace tavix::designer
