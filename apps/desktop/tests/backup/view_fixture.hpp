/*
 * Lets tests drive the Backup view by hand. The fake exec does no real work: a request that
 * expects an answer later parks its callback in a vector, and the test calls that callback with
 * the result it wants, in the order it wants. The folder picker answers within the call, a started
 * backup or restore gets its job at once, and shell information is never delivered. The fixture
 * saves three profiles in a store under a temporary home and gives that store and the one fake to
 * each view it makes. The free functions build profiles, schemas, dumps and preflights to feed to
 * the parked callbacks.
 */
#pragma once
// The Backup view's tests share a scripted exec that records every request,
// and a fixture with a connection store of MySQL and PostgreSQL profiles.

#include <gtest/gtest.h>

#include "backup/model/backup_view.hpp"
#include "test_support.hpp"

namespace bk_test {

namespace bk = tavix::backup;
namespace fs = std::filesystem;
using tavix_core::Result;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::Driver;

// Records every request; the test answers them.
struct FakeExec : bk::BackupExec {
  struct Timer {
    // Kept for tests to look at; nothing waits for it, since fire_timers() runs fn whatever the
    // delay.
    std::chrono::milliseconds delay;
    std::function<void()> fn;
  };
  std::vector<Timer> timers;
  // Profile id and callback. Entries stay after they are answered, so the list is also the full
  // history of look-ups.
  std::vector<std::pair<std::string, std::function<void(std::optional<std::string>)>>> passwords;
  std::vector<std::function<void(std::optional<std::string>)>> session_passwords;
  std::vector<std::pair<std::string, std::function<void(Result<std::vector<bk::bdb::SchemaSize>>)>>> schema_loads;
  std::vector<std::pair<std::string, std::function<void(Result<std::vector<bk::bdb::TableSize>>)>>> table_loads;
  std::vector<std::pair<bk::BackupPreflightArgs, std::function<void(Result<bk::preflight::Preflight>)>>> preflights;
  std::vector<tavix_core::backup::types::BackupRequest> started;
  std::vector<std::string> events;
  std::vector<fs::path> revealed;
  // Unset by default, so pick_folder() reports no choice until a test fills it in.
  std::optional<fs::path> folder_answer;
  std::vector<std::string> confirms;
  std::vector<std::function<void(Result<tavix_core::backup::os_timer::Status>)>> statuses;
  std::vector<
      std::pair<bool, std::function<void(Result<std::pair<std::string, tavix_core::backup::os_timer::Status>>)>>>
      switches;
  std::vector<std::pair<std::string, std::function<void()>>> runs;
  std::vector<std::pair<fs::path, std::function<void(Result<tavix_core::backup::dump_info::DumpInfo>)>>> inspections;
  // The dump passed to restore_preflight() is not kept; a test sees the credentials and options
  // only.
  struct RestoreAsk {
    bk::types::Credentials credentials;
    bk::types::RestoreOptions options;
    std::function<void(Result<bk::preflight::Preflight>)> done;
  };
  std::vector<RestoreAsk> restore_asks;
  std::vector<std::pair<bk::preflight::CheckFix, std::function<void(tavix_core::Status)>>> fixes;
  std::vector<tavix_core::backup::types::RestoreRequest> restores;
  int redraws = 0;

  void after(std::chrono::milliseconds d, std::function<void()> fn) override { timers.push_back({d, std::move(fn)}); }
  // Destroys the callback uncalled, so a view that waits for shell information goes on waiting.
  void shell_info(std::function<void(Result<tavix_core::backup::shell::ShellInfo>)>) override {}
  void password(std::string id, std::function<void(std::optional<std::string>)> done) override {
    passwords.emplace_back(std::move(id), std::move(done));
  }
  void session_password(std::function<void(std::optional<std::string>)> done) override {
    session_passwords.push_back(std::move(done));
  }
  // The key holds both the profile and the password used: profile "a" with password "pw" is
  // recorded as "a/pw", so a load repeated with another password can be told from the first.
  void schemas(bk::types::Credentials c, std::function<void(Result<std::vector<bk::bdb::SchemaSize>>)> done) override {
    schema_loads.emplace_back(c.profile.id + "/" + c.password, std::move(done));
  }
  // Recorded by schema name alone; the credentials are dropped.
  void tables(bk::types::Credentials, std::string schema,
              std::function<void(Result<std::vector<bk::bdb::TableSize>>)> done) override {
    table_loads.emplace_back(std::move(schema), std::move(done));
  }
  void backup_preflight(bk::BackupPreflightArgs a,
                        std::function<void(Result<bk::preflight::Preflight>)> done) override {
    preflights.emplace_back(std::move(a), std::move(done));
  }
  void timer_status(std::function<void(Result<tavix_core::backup::os_timer::Status>)> done) override {
    statuses.push_back(std::move(done));
  }
  void switch_timer(
      bool on,
      std::function<void(Result<std::pair<std::string, tavix_core::backup::os_timer::Status>>)> done) override {
    switches.emplace_back(on, std::move(done));
  }
  void run_schedule(std::string id, std::function<void()> done) override {
    runs.emplace_back(std::move(id), std::move(done));
  }
  void inspect(fs::path dir, std::function<void(Result<tavix_core::backup::dump_info::DumpInfo>)> done) override {
    inspections.emplace_back(std::move(dir), std::move(done));
  }
  // Runs done before it returns, unlike the parked requests, so folder_answer has to be set before
  // the view asks.
  void pick_folder(std::string confirm, std::function<void(std::optional<fs::path>)> done) override {
    confirms.push_back(std::move(confirm));
    done(folder_answer);
  }
  // The request is recorded and a new job returned. The fake keeps no pointer to that job and does
  // nothing to move it on.
  std::shared_ptr<tavix_core::backup::job::Job> start_backup(bk::types::BackupRequest r) override {
    started.push_back(std::move(r));
    return tavix_core::backup::job::Job::create(tavix_core::backup::job::JobKind::Backup, "Back up");
  }
  void restore_preflight(bk::types::Credentials c, tavix_core::backup::dump_info::DumpInfo, bk::types::RestoreOptions o,
                         std::function<void(Result<bk::preflight::Preflight>)> done) override {
    restore_asks.push_back({std::move(c), std::move(o), std::move(done)});
  }
  void apply_fix(bk::types::Credentials, bk::preflight::CheckFix fix,
                 std::function<void(tavix_core::Status)> done) override {
    fixes.push_back({fix, std::move(done)});
  }
  std::shared_ptr<tavix_core::backup::job::Job> start_restore(bk::types::RestoreRequest r) override {
    restores.push_back(std::move(r));
    return tavix_core::backup::job::Job::create(tavix_core::backup::job::JobKind::Restore, "Restore");
  }
  // A fixed day, so text the view derives from it can be compared literally.
  std::string date_stamp() override { return "20250301"; }
  void reveal(const fs::path& p) override { revealed.push_back(p); }
  void event(std::string text) override { events.push_back(std::move(text)); }
  void redraw() override { ++redraws; }

  // Runs the timers due so far, in order.
  void fire_timers() {
    // Takes the list out before any callback runs: a callback may call after(), and a push into
    // the vector being walked could reallocate it. A timer added that way waits for the next
    // fire_timers().
    auto due = std::move(timers);
    timers.clear();
    for (auto& t : due) t.fn();
  }
};

inline ConnectionConfig profile(std::string id, std::string name, Driver driver = Driver::Mysql) {
  ConnectionConfig c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.driver = driver;
  return c;
}

inline bk::bdb::SchemaSize schema(std::string name) {
  bk::bdb::SchemaSize s;
  s.name = std::move(name);
  return s;
}

class BackupViewModel : public ::testing::Test {
 protected:
  BackupViewModel() {
    // Saved in the order Alpha, Postgres, Beta, which puts the PostgreSQL profile between the two
    // MySQL ones.
    store_ = tavix_core::config::ConnectionStore::open_at(home_.path() / "connections.json",
                                                          tavix_core::memory_secret_store());
    for (const auto& p : {profile("a", "Alpha"), profile("pg", "Postgres", Driver::Postgres), profile("b", "Beta")})
      (void)store_->save(p);
  }
  // Views made by one test share store_ and exec_, so the requests of a second view land behind
  // those of the first.
  std::unique_ptr<bk::BackupView> make(std::optional<ConnectionConfig> opened = std::nullopt) {
    return std::make_unique<bk::BackupView>(store_, std::move(opened), exec_);
  }
  // Answers the pending password look-up of `id`.
  void answer_password(const std::string& id, std::optional<std::string> pw) {
    // Calls back each recorded look-up of the id, earlier answered ones included, and gives each
    // its own copy of pw.
    for (auto& [asked, done] : exec_->passwords)
      if (asked == id) done(pw);
  }

  // Members are built in this order and destroyed in reverse, so the home exists before the
  // environment overrides and the store, and outlives them.
  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  std::shared_ptr<FakeExec> exec_ = std::make_shared<FakeExec>();
};

// Only the path and the schema names carry information; the numbers of each schema are zero.
inline tavix_core::backup::dump_info::DumpInfo dump_of(std::vector<std::string> names, std::string path = "/d") {
  tavix_core::backup::dump_info::DumpInfo d;
  d.path = std::move(path);
  for (auto& n : names) d.schemas.push_back({std::move(n), {}, 0, 0, 0, 0});
  return d;
}

// A target preflight: its facts with the listed databases and the checks given.
inline bk::preflight::Preflight target_with(std::vector<std::string> names,
                                            std::vector<bk::preflight::Check> checks = {}) {
  bk::preflight::Preflight p;
  p.checks = std::move(checks);
  bk::preflight::TargetInfo t;
  for (auto& n : names) t.schemas.push_back({std::move(n), 0, 0});
  // Set even when names is empty: a target without databases is not the same as a preflight
  // without a target.
  p.target = std::move(t);
  return p;
}

// Keeps the order given, in the shape a parked schema_loads callback takes.
inline std::vector<bk::bdb::SchemaSize> schemas_of(std::vector<std::string> names) {
  std::vector<bk::bdb::SchemaSize> out;
  out.reserve(names.size());
  for (auto& n : names) out.push_back(schema(std::move(n)));
  return out;
}

}  // namespace bk_test
