// Restore preflight checks that read server globals; each case restores them.

#include <gtest/gtest.h>

#include "dumpkit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;

// Matches the start of the title, because some titles go on with a value such as the packet size.
// The pointer leads into p.checks and is valid until p is assigned again.
const preflight::Check* find(const preflight::Preflight& p, std::string_view title) {
  for (const auto& c : p.checks)
    if (c.title.starts_with(title)) return &c;
  return nullptr;
}

TEST(RestorePreflightGlobals, LocalInfileAndPacketSize) {
  TAVIX_REQUIRE_SERVER("mysql", url);
  auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
  ASSERT_TRUE(parsed.ok());
  tavix_core::backup::types::Credentials admin{parsed->first, parsed->second};
  auto conn = tavix_core::block_on(db::connect(admin)).value().value();
  auto global = [&](const std::string& name) {
    auto row = tavix_core::block_on(db::one(conn, "SELECT @@GLOBAL." + name)).value();
    return row.ok() && !row->empty() && (*row)[0] ? *(*row)[0] : std::string();
  };
  // ASSERT leaves just the lambda, so the test goes on after a failed SET with the statement in
  // the message.
  auto set = [&](const std::string& sql) {
    ASSERT_TRUE(tavix_core::block_on(db::strings(conn, sql)).value().ok()) << sql;
  };
  // Both values are read before anything is changed and are written back at the end.
  const std::string infile = global("local_infile"), packet = global("max_allowed_packet");

  tavix_test::TempDir dir;
  dumpkit::write(dir.path() / "d", dumpkit::sample());
  const auto dump = tavix_core::backup::dump_info::inspect(dir.path() / "d").value();
  // Each call reads the server's variables anew, so a run after a SET shows its effect; the dump
  // stays the same.
  auto run = [&] { return tavix_core::block_on(preflight::restore(admin, dump, {}, false)).value(); };

  set("SET GLOBAL local_infile = OFF");
  auto p = run();
  const auto* off = find(p, "local_infile is OFF");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->level, 3);
  EXPECT_EQ(off->fix, preflight::CheckFix::EnableLocalInfile);
  // Applies the fix carried by the check itself. This must come before p is reassigned, because
  // off points into it.
  ASSERT_TRUE(tavix_core::block_on(preflight::apply_fix(admin, *off->fix)).value().ok());
  p = run();
  // The blocking check must give way to a level 0 one, not merely vanish.
  EXPECT_EQ(find(p, "local_infile is OFF"), nullptr);
  ASSERT_NE(find(p, "local_infile is ON"), nullptr);
  EXPECT_EQ(find(p, "local_infile is ON")->level, 0);

  set("SET GLOBAL max_allowed_packet = 16777215");
  // The global's granularity is 1 KiB: the server keeps 16,776,192.
  const std::string small = global("max_allowed_packet");
  // 16,777,215 is one byte below 16 MiB and is rounded down to 16,383 × 1024 = 16,776,192, which
  // is under the limit and warns.
  p = run();
  const auto* warn = find(p, "max_allowed_packet is ");
  ASSERT_NE(warn, nullptr) << small;
  EXPECT_EQ(warn->level, 2);
  set("SET GLOBAL max_allowed_packet = 16777216");
  // 16,777,216 is exactly 16 MiB and no longer warns, so the limit itself is accepted.
  p = run();
  EXPECT_EQ(find(p, "max_allowed_packet is "), nullptr);

  set("SET GLOBAL local_infile = " + std::string(infile == "1" ? "ON" : "OFF"));
  set("SET GLOBAL max_allowed_packet = " + packet);
}

}  // namespace
