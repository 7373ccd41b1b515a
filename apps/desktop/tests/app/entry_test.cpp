// The entry's argument check and the headless run without due schedules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "test_support.hpp"

namespace app = tavix::app;

TEST(Entry, OnlyTheExactFirstArgumentIsHeadless) {
  struct Case {
    std::vector<const char*> argv;
    bool headless;
  };
  const Case cases[] = {
      {{"tavix"}, false},
      {{"tavix", "--backup-run-due"}, true},
      {{"tavix", "--backup-run-due", "extra", "--more"}, true},
      {{"tavix", "other", "--backup-run-due"}, false},
      {{"tavix", "--BACKUP-RUN-DUE"}, false},
      {{"tavix", " --backup-run-due"}, false},
      {{"tavix", "--backup-run-due "}, false},
      {{"tavix", "--backup-run-due=1"}, false},
      {{"tavix", "--backup-run-du"}, false},
      {{"tavix", ""}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    EXPECT_EQ(app::is_backup_run_due(static_cast<int>(c.argv.size()), argv.data()), c.headless)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
}

TEST(Entry, HeadlessRunWithNothingDueSucceedsAndAnUnreadableFileFails) {
  tavix_test::TempHome home;
  tavix_test::ScopedEnv schedules("TAVIX_SCHEDULES", std::nullopt);
  EXPECT_EQ(app::run_backup_due(), 0) << "no schedules file";

  // A file that does not parse may hide schedules that are due: it fails.
  std::filesystem::path elsewhere = home.path() / "my-schedules.json";
  std::ofstream(elsewhere) << "{\"schedules\": 1}";
  tavix_test::ScopedEnv mine("TAVIX_SCHEDULES", elsewhere.string());
  EXPECT_EQ(app::run_backup_due(), 1);
}
