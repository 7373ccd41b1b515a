// The restore preflight against the MariaDB test server: dumps written by
// dumpkit, accounts and databases made for each case, and the checks found.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../backup_kit.hpp"
#include "dumpkit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;
namespace types = tavix_core::backup::types;
namespace fs = std::filesystem;
using preflight::Check;
using preflight::CheckFix;
using types::Credentials;
using types::RestoreMode;

using backup_kit::sync;

// Keeps an administrator connection, the names of what was created on the server, and a temporary
// folder for dumps and a small mysqlsh script. A test builds a dump with dump(), runs the restore
// preflight with run() and looks up checks by title. The members are public so that the case
// lambdas can use them through a RestorePreflight reference.
class RestorePreflight : public ::testing::Test {
 public:
  // Uses dir_, which is possible because dir_ is declared before shell_ and members are built in
  // declaration order.
  RestorePreflight() : shell_("TAVIX_MYSQLSH", (dir_.path() / "mysqlsh").string()) {}
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    admin_ = {parsed->first, parsed->second};
    auto c = sync(db::connect(admin_));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
    name_ = tavix_test::make_name("tvx_rp");
    { std::ofstream(dir_.path() / "mysqlsh") << "#!/bin/sh\n"; }
    // The script needs the execute permission to count as a program; a newly written file doesn't
    // have it.
    fs::permissions(dir_.path() / "mysqlsh", fs::perms::owner_all);
  }
  // Runs after each test and is also called by hand between the cases of ChecksFromSetup, so it
  // leaves conn_ open for further use.
  void TearDown() override {
    // SetUp may have ended before there was a connection.
    if (!conn_) return;
    for (const auto& n : dbs_) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(n)));
    for (const auto& u : users_) (void)sync(db::strings(conn_, "DROP USER IF EXISTS " + conn_->literal(u) + "@'%'"));
  }
  void exec(const std::string& sql) {
    auto r = sync(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }
  // A failed query, an empty row and a NULL all give an empty string, so callers can't tell them
  // apart.
  std::string value(const std::string& sql) {
    auto r = sync(db::one(conn_, sql));
    return r.ok() && !r->empty() && (*r)[0] ? *(*r)[0] : std::string();
  }
  // Takes the full name, since some cases need a database named exactly like the one in the dump.
  // It is noted before the CREATE so that a failure still gets cleaned up.
  std::string make_db(const std::string& n) {
    dbs_.push_back(n);
    exec("CREATE DATABASE " + db::ident(n));
    return n;
  }
  // The privileges are granted globally, on *.*. The number in the name is the count of accounts
  // noted so far: the first is "_u0", the next "_u1".
  Credentials make_user(const std::string& grants) {
    const std::string u = name_ + "_u" + std::to_string(users_.size());
    users_.push_back(u);
    const std::string account = conn_->literal(u) + "@'%'";
    exec("CREATE USER " + account + " IDENTIFIED BY 'rp-Secret1'");
    exec("GRANT " + grants + " ON *.* TO " + account);
    Credentials c = admin_;
    c.profile.user = u;
    c.password = "rp-Secret1";
    return c;
  }
  // A one-table dump of this test's database, changed by `edit`.
  tavix_core::backup::dump_info::DumpInfo dump(const std::function<void(dumpkit::Dump&)>& edit = {}) {
    dumpkit::Dump d;
    // The schema is called name_, so a case that creates a database with that name makes the
    // restore target exist already.
    d.schemas.push_back(dumpkit::Schema{name_, {dumpkit::Table{"items", {"1\n2\n"}, 2, 0, {}}}, 0, 0, 0, 0, {}});
    // Runs after the default schema is in place, so an edit can rely on schemas[0] and tables[0].
    // An empty function means no change.
    if (edit) edit(d);
    // The counter gives every dump its own folder, starting with "dump1", so files of an earlier
    // one can't mix in.
    const fs::path at = dir_.path() / ("dump" + std::to_string(++dumps_));
    dumpkit::write(at, d);
    // The dump goes to disk and is read back, so the preflight works on what inspect finds there
    // and not on the description above.
    return tavix_core::backup::dump_info::inspect(at).value();
  }
  preflight::Preflight run(const Credentials& c, const tavix_core::backup::dump_info::DumpInfo& d,
                           const types::RestoreOptions& o) {
    return tavix_core::block_on(preflight::restore(c, d, o, false)).value();
  }

  tavix_test::TempDir dir_;
  tavix_test::ScopedEnv shell_;
  Credentials admin_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_;
  std::vector<std::string> dbs_, users_;
  int dumps_ = 0;
};

// Compares the whole title; the result points into p.checks and must not outlive p.
const Check* find(const preflight::Preflight& p, std::string_view title) {
  for (const auto& c : p.checks)
    if (c.title == title) return &c;
  return nullptr;
}

TEST_F(RestorePreflight, ChecksFromSetup) {
  // One expected check. The fix is compared even when it is nullopt, so a check that offers an
  // unexpected fix fails the case.
  struct Want {
    std::string title;
    std::uint8_t level;
    std::optional<CheckFix> fix;
    std::string detail;  // checked when not empty
  };
  struct Case {
    const char* what;
    std::function<Credentials(RestorePreflight&)> who;
    std::function<void(dumpkit::Dump&)> edit;
    std::function<void(RestorePreflight&, types::RestoreOptions&)> options;
    std::vector<Want> want;
    std::vector<std::string> absent;
  };
  // The server's version is part of several titles, so the wanted texts are built from the value
  // it reports.
  const std::string v = value("SELECT @@version");
  auto admin = [](RestorePreflight& t) { return t.admin_; };
  auto none = [](RestorePreflight&, types::RestoreOptions&) {};
  // Titles with counts follow from the edits: 2 views and 1 event give "3 views/routines/events
  // are not swapped". The wanted checks may be a part of the result; what must not appear is
  // listed separately as absent.
  const std::vector<Case> cases = {
      {"a dump from a newer server blocks with its fix",
       admin,
       [](dumpkit::Dump& d) { d.server_version = "99.1.0"; },
       none,
       {{"Dump is from a newer server: 99.1.0 \u2192 " + v, 3, CheckFix::IgnoreVersion, ""}},
       {}},
      {"ignore_version turns it into a warning",
       admin,
       [](dumpkit::Dump& d) { d.server_version = "99.1.0"; },
       [](RestorePreflight&, types::RestoreOptions& o) { o.ignore_version = true; },
       {{"Dump is from a newer server: 99.1.0 \u2192 " + v, 2, std::nullopt, ""}},
       {}},
      {"a dump from an older major is a note",
       admin,
       [](dumpkit::Dump& d) { d.server_version = "5.7.44"; },
       none,
       {{"Version change 5.7.44 \u2192 " + v, 1, std::nullopt, "Loading into a newer major version is supported."}},
       {}},
      {"an account lacking only REFERENCES, and sql_log_bin",
       [](RestorePreflight& t) { return t.make_user("SELECT, INSERT, CREATE, ALTER, INDEX, DROP"); },
       {},
       none,
       {{"Some privileges may be missing", 2, std::nullopt, ""},
        {"Binary log will stay on", 2, CheckFix::KeepBinlog, ""}},
       {"Account has ALL PRIVILEGES"}},
      {"the admin account has everything",
       admin,
       {},
       none,
       {{"Account has ALL PRIVILEGES", 0, std::nullopt, ""}, {"Target database is new", 0, std::nullopt, ""}},
       {"Binary log will stay on", "Some privileges may be missing"}},
      {"Replace over a target with a trigger",
       admin,
       {},
       [](RestorePreflight& t, types::RestoreOptions& o) {
         // Creates the dump's own database on the server, with a trigger on a table that the dump
         // doesn't even contain: triggers on the target block Replace too.
         const std::string d = t.make_db(t.name_);
         t.exec("CREATE TABLE " + db::ident(d) + ".t (id INT)");
         t.exec("CREATE TRIGGER " + db::ident(d) + ".trg BEFORE INSERT ON " + db::ident(d) +
                ".t FOR EACH ROW SET NEW.id = NEW.id");
         o.mode = RestoreMode::Replace;
       },
       {{"Replace can't swap tables with triggers", 3, std::nullopt, ""}},
       {"Replace is a safe swap"}},
      {"Replace of a dump with a trigger",
       admin,
       [](dumpkit::Dump& d) { d.schemas[0].tables[0].triggers = 1; },
       [](RestorePreflight&, types::RestoreOptions& o) { o.mode = RestoreMode::Replace; },
       {{"Replace can't swap tables with triggers", 3, std::nullopt, ""}},
       {"Replace is a safe swap"}},
      {"Replace without triggers is a safe swap; views are not swapped",
       admin,
       [](dumpkit::Dump& d) { d.schemas[0].views = 2, d.schemas[0].events = 1; },
       [](RestorePreflight&, types::RestoreOptions& o) { o.mode = RestoreMode::Replace; },
       {{"Replace is a safe swap", 1, std::nullopt, ""},
        {"3 views/routines/events are not swapped", 2, std::nullopt, ""}},
       {}},
      {"Replace with two targets",
       admin,
       [](dumpkit::Dump& d) {
         // A renamed copy of the first schema gives the dump two target databases.
         auto other = d.schemas[0];
         other.name += "_b";
         d.schemas.push_back(other);
       },
       [](RestorePreflight&, types::RestoreOptions& o) { o.mode = RestoreMode::Replace; },
       {{"Replace needs a single database", 3, std::nullopt, ""}},
       {"Replace is a safe swap"}},
      {"an existing database in other letter case",
       admin,
       {},
       [](RestorePreflight& t, types::RestoreOptions& o) {
         const std::string d = t.make_db(t.name_ + "_case");
         t.exec("CREATE TABLE " + db::ident(d) + ".t (id INT)");
         // Replaces the first three letters, "tvx", by capitals, so the requested name differs
         // from the existing database in letter case alone.
         o.name = "TVX" + d.substr(3);
       },
       {},
       {"Target database is new"}},
      {"the same server by host and port", admin, {}, [](RestorePreflight&, types::RestoreOptions&) {}, {}, {}},
      {"a rename of a two-database dump",
       admin,
       [](dumpkit::Dump& d) {
         // Two databases in the dump, but a single new name in the options: they can't both take
         // it, so the rename is blocked.
         auto other = d.schemas[0];
         other.name += "_b";
         d.schemas.push_back(other);
       },
       [](RestorePreflight&, types::RestoreOptions& o) { o.name = "fresh"; },
       {{"Rename needs a single-database dump", 3, std::nullopt, ""}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    types::RestoreOptions o;
    c.options(*this, o);
    const Credentials who = c.who(*this);
    // A copy, because the cases are const and one of them gets its edit below.
    std::function<void(dumpkit::Dump&)> edit = c.edit;
    // Host name and port are known only to the running server, so this case's edit is built here
    // and found by its description. The port arrives as text and is converted to the 16-bit field
    // of the dump.
    if (std::string_view(c.what) == "the same server by host and port") {
      const std::string host = value("SELECT @@hostname"), port = value("SELECT @@port");
      edit = [host, port](dumpkit::Dump& d) {
        d.hostname = host;
        d.port = static_cast<std::uint16_t>(std::stoi(port));
      };
    }
    const auto p = run(who, dump(edit), o);
    ASSERT_TRUE(p.target.has_value()) << "the variables are read on MariaDB too";
    // MariaDB has no server_uuid variable, so the same server has to be recognised by host name
    // and port.
    EXPECT_TRUE(p.target->server_uuid.empty());
    EXPECT_EQ(p.target->version, v);
    ASSERT_NE(find(p, "Connected to MySQL " + v), nullptr);
    // The order of the wanted checks plays no part here; the loop over neighbouring levels below
    // checks the sorting.
    for (const auto& w : c.want) {
      const Check* got = find(p, w.title);
      ASSERT_NE(got, nullptr) << w.title;
      EXPECT_EQ(got->level, w.level) << w.title;
      EXPECT_EQ(got->fix, w.fix) << w.title;
      if (!w.detail.empty()) {
        EXPECT_EQ(got->detail, w.detail);
      }
    }
    for (const auto& a : c.absent) EXPECT_EQ(find(p, a), nullptr) << a;
    for (std::size_t i = 1; i < p.checks.size(); ++i) EXPECT_GE(p.checks[i - 1].level, p.checks[i].level);
    if (std::string_view(c.what) == "the same server by host and port") {
      EXPECT_NE(find(p, "Same server as the backup"), nullptr);
    }
    // The detail names the account made for this case, which the table above couldn't know.
    if (std::string_view(c.what).starts_with("an account lacking")) {
      EXPECT_EQ(find(p, "Some privileges may be missing")->detail,
                "No global REFERENCES for " + who.profile.user +
                    ". Database-level grants may still cover the target; otherwise the load stops part-way.");
    }
    if (std::string_view(c.what) == "an existing database in other letter case") {
      // name_ still has the small letters used in CREATE DATABASE, while the option asked for
      // capitals. The "1 tables" in the detail is the table created by the case.
      const Check* e = find(p, "`" + name_ + "_case` already exists");
      ASSERT_NE(e, nullptr) << "named in the server's spelling";
      EXPECT_EQ(e->level, 2);
      EXPECT_TRUE(e->detail.starts_with("1 tables, ")) << e->detail;
    }
    // Later cases rely on a server without name_, for example to find the target new or to create
    // it again, so the objects are dropped now and not at the end. Clearing the lists keeps the
    // final TearDown from dropping them twice and restarts the account numbers at "_u0".
    TearDown();
    dbs_.clear();
    users_.clear();
  }
}

TEST_F(RestorePreflight, LocalFreeSpaceIsMeasured) {
  // Free space can be measured just when the server shares this machine's disk, so the test first
  // makes sure of the loopback address.
  ASSERT_EQ(admin_.profile.host, "127.0.0.1") << "the test server runs on this machine";
  const auto p = run(admin_, dump(), {});
  // Found by the end of its title because the amount in front depends on the machine.
  const Check* space = nullptr;
  for (const auto& c : p.checks)
    if (c.title.ends_with(" free on the server's disk")) space = &c;
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->level, 0);
  EXPECT_TRUE(space->detail.starts_with("about ")) << space->detail;
  // The measured figure and the "unknown" check exclude each other.
  EXPECT_EQ(find(p, "Server disk space unknown"), nullptr);
  EXPECT_NE(find(p, "Dump is complete (1 tables)"), nullptr);
  EXPECT_NE(find(p, "MySQL Shell found"), nullptr);
}

TEST_F(RestorePreflight, RefusedConnectionIsOneBlockingCheck) {
  Credentials c = admin_;
  // The host stays the same and just the port changes, to one where no server is expected, so the
  // connection is refused.
  c.profile.port = 1;
  auto d = dump();
  // Without this marker file the dump counts as incomplete. d was filled before the removal, so it
  // must be inspected again to notice.
  fs::remove(d.path / "@.done.json");
  d = tavix_core::backup::dump_info::inspect(d.path).value();
  const auto p = run(c, d, {});
  EXPECT_FALSE(p.target.has_value());
  EXPECT_TRUE(p.existing_names().empty());
  // Stops the test before the fixed indexes below could read past the end. It also shows that
  // checks that need no connection are still reported.
  ASSERT_GE(p.checks.size(), 3u);
  // The incomplete dump comes before the failed connection; existing_names() is empty above
  // because no target was read.
  EXPECT_EQ(p.checks[0].title, "Dump is incomplete");
  EXPECT_EQ(p.checks[1].title, "Can't connect to 127.0.0.1:1");
  EXPECT_EQ(p.checks[1].level, 3);
  EXPECT_FALSE(p.checks[1].detail.empty());
}

}  // namespace
