// The backup preflight against the MariaDB test server: accounts and tables
// made for each case, the checks it reports in order, and the fix action.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "../backup_kit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;
namespace types = tavix_core::backup::types;
using preflight::Check;
using types::Credentials;

using backup_kit::sync;

// A loopback port with a listener that never accepts; closed with the value.
struct Listener {
  // The zeroed address leaves the port at 0, so the kernel picks a free one, which getsockname
  // then reads back. The socket becomes non-blocking so that connected() can ask without waiting.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and can't be used in a
    // constructor.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 4);
    // In and out parameter: getsockname needs the buffer size on entry and stores the address size
    // there.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The kernel stores the port in network byte order.
    port = ntohs(a.sin_port);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Listener() { ::close(fd); }
  // The kernel finishes the handshake for a listening socket by itself, so a client shows up as
  // pending although nobody accepted it. accept takes one such connection, or returns -1 at once
  // when there is none. A connection found here is used up: the next call reports just a further
  // one.
  bool connected() const {
    int c = ::accept(fd, nullptr, nullptr);
    if (c >= 0) ::close(c);
    return c >= 0;
  }
  int fd = -1;
  std::uint16_t port = 0;
};

// A port nothing listens on.
std::uint16_t closed_port() {
  // The listener exists to learn a free port number. Its port is copied into the return value
  // before the destructor closes the socket, so a later connect is refused.
  Listener l;
  return l.port;
}

// Creates databases and accounts through one administrator connection and notes their names, so
// TearDown can drop them. The members are public because the case lambdas reach them through a
// BackupPreflight reference, which a test class derived from it couldn't do with protected ones.
class BackupPreflight : public ::testing::Test {
 public:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    admin_ = {parsed->first, parsed->second};
    auto c = sync(db::connect(admin_));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
    // Common start of the database and account names of this test; make_db and make_user append
    // their suffix to it.
    name_ = tavix_test::make_name("tvx_pf");
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, and then conn_ can still be
    // null.
    if (!conn_) return;
    // IF EXISTS covers a name that was noted but whose CREATE failed. Results are ignored so that
    // one failed drop doesn't keep the others from running.
    for (const auto& n : dbs_) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(n)));
    for (const auto& u : users_) (void)sync(db::strings(conn_, "DROP USER IF EXISTS " + conn_->literal(u) + "@'%'"));
  }
  // ASSERT returns from exec alone: the caller goes on after a failed statement, with the failure
  // recorded and the SQL in the message.
  void exec(const std::string& sql) {
    auto r = sync(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }
  std::string make_db(const std::string& suffix) {
    std::string n = name_ + suffix;
    // Noted before the CREATE, so even a half-failed setup is cleaned up.
    dbs_.push_back(n);
    exec("CREATE DATABASE " + db::ident(n));
    return n;
  }
  // An account of this test with the given grants ("{}" is the account).
  Credentials make_user(const std::string& suffix, const std::vector<std::string>& grants) {
    // The result is a copy of the administrator's credentials with user and password replaced, so
    // host and port still point at the same server. The name goes into users_ before the account
    // is created, for the same reason as in make_db.
    const std::string u = name_ + suffix;
    users_.push_back(u);
    const std::string account = conn_->literal(u) + "@'%'";
    exec("CREATE USER " + account + " IDENTIFIED BY 'pf-Secret1'");
    for (const auto& g : grants) exec(fmt_grant(g, account));
    Credentials c = admin_;
    c.profile.user = u;
    c.password = "pf-Secret1";
    return c;
  }
  // Replaces the first "{}" with the quoted account. The grant must contain it: otherwise find
  // returns npos and replace throws std::out_of_range.
  static std::string fmt_grant(const std::string& g, const std::string& account) {
    std::string out = g;
    out.replace(out.find("{}"), 2, account);
    return out;
  }
  // Waits for the asynchronous preflight and unwraps its result. The destination is a path below
  // the temporary folder that the fixture itself doesn't create.
  preflight::Preflight run(const Credentials& c, const types::Scope& scope, const types::DumpOptions& o) {
    return tavix_core::block_on(preflight::backup(dir_.path() / "dest", c, scope, o, true)).value();
  }

  tavix_test::TempDir dir_;
  Credentials admin_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_;
  std::vector<std::string> dbs_, users_;
};

// "level title" of every check but the destination's free space.
std::vector<std::string> lines(const preflight::Preflight& p) {
  // A check with level 1 and title "No RELOAD or BACKUP_ADMIN" becomes "1 No RELOAD or
  // BACKUP_ADMIN". The free-space title is left out because it depends on the disk of the machine.
  std::vector<std::string> out;
  for (const auto& c : p.checks)
    if (!c.title.ends_with("free on the destination disk")) out.push_back(std::to_string(c.level) + " " + c.title);
  return out;
}

// Compares the whole title. The pointer leads into p.checks, so the caller must keep p alive and
// unchanged while using it.
const Check* find(const preflight::Preflight& p, std::string_view title) {
  for (const auto& c : p.checks)
    if (c.title == title) return &c;
  return nullptr;
}

// Each case prepares an account and a scope on the server, runs the preflight and compares the
// full list of checks, order included.
TEST_F(BackupPreflight, ChecksFromSetup) {
  const std::string empty_size = "0 0 tables, ~0 rows, 0 B of data";
  const std::string note = "1 No RELOAD or BACKUP_ADMIN", schema_note = "1 Avoid schema changes during the dump";
  struct Case {
    const char* what;
    std::function<std::pair<Credentials, types::Scope>(BackupPreflight&)> setup;
    bool consistent;
    std::vector<std::string> want;
  };
  // The databases of earlier cases stay until TearDown, so the count of those made so far keeps
  // the names apart: "_e0" in the first case, "_e2" in the third, after "_e0" and "_own".
  auto empty_db = [](BackupPreflight& t) {
    return types::Scope::of_schemas({t.make_db("_e" + std::to_string(t.dbs_.size()))});
  };
  const std::vector<Case> cases = {
      {"an account without RELOAD gets the lock note",
       [&](BackupPreflight& t) { return std::pair(t.make_user("_sel", {"GRANT SELECT ON *.* TO {}"}), empty_db(t)); },
       true,
       {note, schema_note, empty_size}},
      {"ALL on one database does not count as RELOAD",
       [&](BackupPreflight& t) {
         // RELOAD is a global privilege, so ALL on this one database can't include it and the lock
         // note must remain.
         const std::string d = t.make_db("_own");
         auto c = t.make_user("_one", {"GRANT ALL PRIVILEGES ON " + db::ident(d) + ".* TO {}"});
         return std::pair(c, types::Scope::of_schemas({d}));
       },
       true,
       {note, schema_note, empty_size}},
      {"a global ALL covers both privileges",
       [&](BackupPreflight& t) {
         // On *.* the same ALL does include the global privileges, and the note disappears.
         return std::pair(t.make_user("_all", {"GRANT ALL PRIVILEGES ON *.* TO {}"}), empty_db(t));
       },
       true,
       {schema_note, empty_size}},
      {"a global RELOAD is enough",
       [&](BackupPreflight& t) {
         return std::pair(t.make_user("_rl", {"GRANT SELECT, RELOAD ON *.* TO {}"}), empty_db(t));
       },
       true,
       {schema_note, empty_size}},
      {"one MyISAM table, singular title",
       [&](BackupPreflight& t) {
         // In the first wanted line, 2 is the level and 1 the number of tables. MyISAM has no
         // transactions, so such a table can't take part in a consistent snapshot.
         const std::string d = t.make_db("_m1");
         t.exec("CREATE TABLE " + db::ident(d) + ".t (a INT) ENGINE=MyISAM");
         return std::pair(t.admin_, types::Scope::of_schemas({d}));
       },
       false,
       {"2 1 non-transactional table", "2 Not a consistent snapshot", "0 1 tables, ~0 rows, 0 B of data"}},
      {"consistent off: only the snapshot warning",
       [&](BackupPreflight& t) { return std::pair(t.admin_, empty_db(t)); },
       false,
       {"2 Not a consistent snapshot", empty_size}},
      {"a refused connection is blocking and first",
       [&](BackupPreflight& t) {
         // The wanted list of this case stays empty because the loop below checks it separately;
         // the port is known only at run time.
         Credentials c = t.admin_;
         c.profile.host = "127.0.0.1";
         c.profile.port = closed_port();
         return std::pair(c, types::Scope::instance());
       },
       true,
       {}},
      {"a scope without base tables counts zero",
       [&](BackupPreflight& t) {
         // The scope names a view, which is not a base table, so the table count must stay 0.
         const std::string d = t.make_db("_v");
         t.exec("CREATE VIEW " + db::ident(d) + ".v AS SELECT 1 AS one");
         return std::pair(t.admin_, types::Scope::of_tables(d, {"v"}));
       },
       false,
       {"2 Not a consistent snapshot", empty_size}},
      {"an empty database list selects nothing",
       [&](BackupPreflight& t) { return std::pair(t.admin_, types::Scope::of_schemas({})); },
       false,
       {"2 Not a consistent snapshot", empty_size}},
      {"an empty table list selects nothing",
       [&](BackupPreflight& t) { return std::pair(t.admin_, types::Scope::of_tables(t.make_db("_t"), {})); },
       false,
       {"2 Not a consistent snapshot", empty_size}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The setup runs here, one case at a time, and creates its objects just before they are
    // examined.
    auto [creds, scope] = c.setup(*this);
    types::DumpOptions o;
    o.consistent = c.consistent;
    const auto got = run(creds, scope, o);
    // backup() leaves the target unset, whether or not the connection worked.
    EXPECT_FALSE(got.target.has_value());
    // Chosen by the start of the case's description, so the two texts have to change together.
    if (std::string(c.what).starts_with("a refused")) {
      ASSERT_FALSE(got.checks.empty());
      EXPECT_EQ(got.checks.front().level, 3);
      EXPECT_EQ(got.checks.front().title, "Can't connect to 127.0.0.1:" + std::to_string(creds.profile.port));
      EXPECT_FALSE(got.checks.front().detail.empty());
      // lines() has already dropped a free-space line, so the one entry left is the failed
      // connection.
      EXPECT_EQ(lines(got).size(), 1u) << "no database check after the failure";
      continue;
    }
    EXPECT_EQ(lines(got), c.want);
    // Runs over the unfiltered list, so the free-space check hidden by lines() must be in order
    // too. Starting at 1 makes lists of zero or one check pass without reading out of range.
    for (std::size_t i = 1; i < got.checks.size(); ++i) EXPECT_GE(got.checks[i - 1].level, got.checks[i].level);
  }
}

TEST_F(BackupPreflight, FiftyOneMyIsamTablesListEightAndMore) {
  // One table more than the 50 the title counts to: the warning says "50+", while the size check
  // still reports all 51.
  const std::string d = make_db("_m51");
  for (int i = 0; i < 51; ++i)
    exec("CREATE TABLE " + db::ident(d) + ".t" + (i < 10 ? "0" : "") + std::to_string(i) + " (a INT) ENGINE=MyISAM");
  types::DumpOptions o;
  o.compression = types::Compression::None;
  const auto got = run(admin_, types::Scope::of_schemas({d}), o);
  const Check* c = find(got, "50+ non-transactional tables");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->level, 2);
  // The listing is the part of the detail before the explanation. If that phrase were missing,
  // find would return npos and substr would take the whole text.
  const auto listing = c->detail.substr(0, c->detail.find(". They are only"));
  // Counts one opening parenthesis per listed table, so 8 of the 51 are named and the ellipsis
  // stands for the rest.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '('), 8);
  EXPECT_TRUE(listing.ends_with(", \u2026")) << listing;
  EXPECT_TRUE(listing.starts_with(d + ".t")) << listing;
  EXPECT_EQ(listing.find("(InnoDB)"), std::string::npos) << listing;
  EXPECT_NE(find(got, "51 tables, ~0 rows, 0 B of data"), nullptr);
}

TEST_F(BackupPreflight, SizeCheckNamesTheEstimateAndCompression) {
  const std::string d = make_db("_sz");
  exec("CREATE TABLE " + db::ident(d) + ".t (a INT) ENGINE=InnoDB");
  exec("INSERT INTO " + db::ident(d) + ".t VALUES (1), (2), (3)");
  // Refreshes the table statistics after the insert, since the server's row and size figures come
  // from them.
  exec("ANALYZE TABLE " + db::ident(d) + ".t");
  types::DumpOptions o;
  o.compression = types::Compression::Gzip;
  const auto got = run(admin_, types::Scope::of_tables(d, {"t"}), o);
  // Searched by the start of the title because the row count and size behind it are server
  // estimates that can vary.
  const Check* size = nullptr;
  for (const auto& c : got.checks)
    if (c.title.starts_with("1 tables, ~")) size = &c;
  ASSERT_NE(size, nullptr) << ::testing::PrintToString(lines(got));
  EXPECT_TRUE(size->detail.starts_with("Estimated dump size ")) << size->detail;
  EXPECT_TRUE(size->detail.ends_with(" (gzip)")) << size->detail;
}

TEST(BackupPreflightRules, EstimatePerCompression) {
  struct Case {
    types::Compression c;
    std::uint64_t data, want;
  };
  // The wanted values follow from factors of 0.45 for Zstd, 0.5 for Gzip and 1.05 for None:
  // 1,000,000 × 0.45 × 1.15 = 517,500. The last row goes beyond 32 bits, so a narrower type would
  // show up as a wrong result.
  const Case cases[] = {
      {types::Compression::Zstd, 1'000'000, 517'500},
      {types::Compression::Gzip, 1'000'000, 575'000},
      {types::Compression::None, 1'000'000, 1'207'500},
      {types::Compression::None, 0, 0},
      {types::Compression::Zstd, 3, 1},  // 1.5525 truncated
      {types::Compression::Gzip, 10'000'000'000, 5'750'000'000},
  };
  // Factor × 1.15 in floating point, then truncated: a byte either way.
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(preflight::estimate_bytes(c.data, c.c)), static_cast<double>(c.want), 1.0)
        << c.data;
}

TEST(BackupPreflightRules, FreeSpaceBlocksOnlyBelowTheEstimate) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> free;
    std::uint64_t estimate;
    bool blocks;
  };
  // The comparison is strict: 1000 < 1001 blocks, 1001 < 1001 doesn't, and 0 < 0 doesn't either,
  // so an empty dump passes on a full disk. Unknown free space gives no check at all.
  const Case cases[] = {
      {"unknown free space adds nothing", std::nullopt, 1 << 30, false},
      {"less than needed blocks", 1000, 1001, true},
      {"exactly enough passes", 1001, 1001, false},
      {"an estimate of 0 never blocks", 0, 0, false},
  };
  for (const auto& c : cases) {
    auto got = preflight::free_space_check(c.free, c.estimate);
    EXPECT_EQ(got.has_value(), c.blocks) << c.what;
    // Just the 1000 against 1001 row gets here, which is why the text can be compared with fixed
    // numbers.
    if (got) {
      EXPECT_EQ(got->level, 3);
      EXPECT_EQ(got->title, "Not enough free disk space");
      EXPECT_EQ(got->detail,
                "1000 B free at the destination, the dump needs about 1001 B. Pick another folder or "
                "free some space.");
    }
  }
}

TEST(BackupPreflightRules, SortIsStableByLevelDescending) {
  // b and d share level 3, a and e share level 0. Stability keeps each pair in its input order,
  // giving "bdcae"; another order within a pair fails the test.
  std::vector<Check> checks = {{0, "a", ""}, {3, "b", ""}, {1, "c", ""}, {3, "d", ""}, {0, "e", ""}};
  preflight::sort_checks(checks);
  std::string order;
  for (const auto& c : checks) order += c.title;
  EXPECT_EQ(order, "bdcae");
}

TEST(BackupPreflightRules, ExistingNamesFollowTheTarget) {
  preflight::Preflight p;
  // Without a target the list is empty rather than an error.
  EXPECT_TRUE(p.existing_names().empty());
  p.target = preflight::TargetInfo{};
  // The names come back in the target's order, b before a, and not sorted.
  p.target->schemas = {{"b", 1, 2}, {"a", 0, 0}};
  EXPECT_EQ(p.existing_names(), (std::vector<std::string>{"b", "a"}));
}

TEST(BackupPreflightFix, ReadOnlyProfileIsRefusedWithoutConnecting) {
  // Listens on the port the credentials name, so that any attempt to connect would leave a trace.
  Listener listener;
  Credentials c;
  c.profile.host = "127.0.0.1";
  c.profile.port = listener.port;
  c.profile.read_only = true;
  auto got = tavix_core::block_on(preflight::apply_fix(c, preflight::CheckFix::EnableLocalInfile)).value();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "This connection is read-only.");
  EXPECT_FALSE(listener.connected());
  // The caller's fixes succeed here without any connection either.
  for (auto fix : {preflight::CheckFix::IgnoreVersion, preflight::CheckFix::KeepBinlog})
    EXPECT_TRUE(tavix_core::block_on(preflight::apply_fix(c, fix)).value().ok());
  // Asked again because the check above ran before the two other fixes.
  EXPECT_FALSE(listener.connected());
}

TEST(BackupPreflightFix, FailedConnectIsTheError) {
  Credentials c;
  c.profile.host = "127.0.0.1";
  // The profile is not read-only here, so apply_fix gets as far as connecting, and its refusal
  // must come back as an error with some text.
  c.profile.port = closed_port();
  auto got = tavix_core::block_on(preflight::apply_fix(c, preflight::CheckFix::EnableLocalInfile)).value();
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(got.error().text().empty());
}

}  // namespace
