// MySQL names in the backup engine's statements.
#include <gtest/gtest.h>

#include "tavix/backup/db.hpp"

// A backtick within a name is doubled. System schemas match as whole names in any case, so
// "mysql_app" isn't one.
TEST(BackupDb, IdentAndSystemSchemas) {
  namespace db = tavix_core::backup::db;
  EXPECT_EQ(db::ident("shop"), "`shop`");
  EXPECT_EQ(db::ident("a`b"), "`a``b`");
  EXPECT_TRUE(db::is_system_schema("MySQL"));
  EXPECT_TRUE(db::is_system_schema("performance_schema"));
  EXPECT_FALSE(db::is_system_schema("mysql_app"));
}
