// All rows with a row limit on SQL Server, through the scripted responder:
// the re-run sends the TOP form, not a LIMIT clause.

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <algorithm>

#include "export_dialog/model/save_job.hpp"
#include "fixtures.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/server_queries.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"
#include "widgets/ticks.hpp"

namespace tavix::grid::export_dialog {
namespace {

namespace tds = tavix_test::tds;

// Opens a Session against the in-process responder, builds the dialog over it with scope AllRows,
// runs the save to its end and then reads back the batches the responder received. The request is
// over three rows already in memory, while the responder holds two, and the limit is typed into
// the dialog, not written in the query.
TEST(ExportSaveMssql, AllRowsWithALimitSendsTop) {
  tds::Responder server;
  // A batch with no scripted answer gets an empty, finished response, so that statements this test
  // has no interest in do not stall the exchange.
  server.on_unscripted([](const std::string&) { return tds::Response().done(); });
  server.on(std::string(tavix_core::kMssqlVersionQuery),
            tds::Response().result({{"", tds::Type::nvarchar(128)},
                                    {"", tds::Type::nvarchar(256)},
                                    {"", tds::Type::intn(2)},
                                    {"", tds::Type::intn(4)}},
                                   {{tds::Value::text("16.0.1000.6"), tds::Value::text("Developer Edition (64-bit)"),
                                     tds::Value::integer(51), tds::Value::integer(3)}}));
  // The answer is keyed by the rewritten text: the request's "SELECT id FROM people" with a limit
  // of 2 becomes "SELECT TOP (2) id FROM people".
  server.on(std::string("SELECT TOP (2) id FROM people"),
            tds::Response().result({{"id", tds::Type::intn(4)}}, {{tds::Value::integer(7)}, {tds::Value::integer(8)}}));

  tavix_core::config::ConnectionConfig profile;
  profile.driver = Driver::Mssql;
  profile.host = server.address();
  profile.port = server.port();
  profile.user = "tavix";
  auto connected = tavix_core::block_on(tavix_core::Session::connect(profile, "secret"));
  // Two results are nested here, the one from block_on and the one from connect inside it. Both
  // are checked before the double value() below takes the session out.
  ASSERT_TRUE(connected.ok() && connected.value().ok());
  auto session = connected.value().value();

  auto r = export_fixtures::request(export_fixtures::people(3, "SELECT id FROM people"));
  r.session = session;
  r.scope = ExportScope::AllRows;
  ExportDialog m(std::move(r), ExportPrefs{}, [](const ExportPrefs&) {});
  // The limit arrives as text, the way an input field hands it over.
  m.on_input("people", "", "2");

  tavix_test::TempDir dir;
  QObject owner;
  // Empty until started has run. The ended callback dereferences it, so started has to come first.
  std::optional<Job> job;
  bool ended = false;
  SaveCallbacks cb;
  cb.started = [&](Job j) {
    // A job handed over already stopped ends the wait at once. The state is read before the next
    // line moves j away.
    ended = !j.running();
    job = std::move(j);
  };
  cb.ended = [&](Outcome o) {
    job->finish(std::move(o), Clock::now());
    ended = true;
  };
  run_save(&owner, m.save_request(), dir.path() / "p.csv", widgets::timer_ticks(), std::move(cb));
  // qWaitFor keeps processing events while it polls, which lets callbacks delivered through the
  // event loop run. It is an ASSERT because job is dereferenced right after.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
  EXPECT_EQ(job_line(*job, Clock::now()).state, JobState::Saved) << job_line(*job, Clock::now()).text;
  auto sent = server.batches();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SELECT TOP (2) id FROM people"), sent.end());
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& s) { return s.find("LIMIT") != std::string::npos; }),
            0);
}

}  // namespace
}  // namespace tavix::grid::export_dialog
