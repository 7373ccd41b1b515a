// EnableLocalInfile switches the server's global; the test restores it.

#include <gtest/gtest.h>

#include "tavix/backup/db.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;

// Reads the global value, not the session's, as the text "0" or "1". A failed query, an empty row
// or a NULL gives an empty string; the query failure is also recorded as a test failure.
std::string local_infile(const std::shared_ptr<db::Connection>& conn) {
  auto row = tavix_core::block_on(db::one(conn, "SELECT @@GLOBAL.local_infile")).value();
  EXPECT_TRUE(row.ok());
  return row.ok() && !row->empty() && (*row)[0] ? *(*row)[0] : std::string();
}

TEST(BackupPreflightFixServer, EnableLocalInfileSwitchesTheGlobal) {
  TAVIX_REQUIRE_SERVER("mysql", url);
  auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
  ASSERT_TRUE(parsed.ok());
  tavix_core::backup::types::Credentials admin{parsed->first, parsed->second};
  auto c = tavix_core::block_on(db::connect(admin)).value();
  ASSERT_TRUE(c.ok()) << c.error().text();
  auto conn = *c;
  // Kept for the last statement, which maps the "1" or "0" read here back to the ON or OFF that
  // SET takes.
  const std::string before = local_infile(conn);
  // Starting from OFF proves that the later "1" comes from apply_fix, even on a server that had it
  // ON.
  ASSERT_TRUE(tavix_core::block_on(db::strings(conn, "SET GLOBAL local_infile = OFF")).value().ok());
  EXPECT_EQ(local_infile(conn), "0");
  // The fix gets credentials instead of conn; the change is still visible through conn because the
  // variable is global.
  auto fixed = tavix_core::block_on(preflight::apply_fix(admin, preflight::CheckFix::EnableLocalInfile)).value();
  EXPECT_TRUE(fixed.ok()) << fixed.error().text();
  EXPECT_EQ(local_infile(conn), "1");
  (void)tavix_core::block_on(
      db::strings(conn, std::string("SET GLOBAL local_infile = ") + (before == "1" ? "ON" : "OFF")));
}

}  // namespace
