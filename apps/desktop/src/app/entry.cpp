#include "app/entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tavix/config/data_dir.hpp"

namespace tavix::app {

bool is_backup_run_due(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kBackupRunDue;
}

int run_backup_due() {
  // The scheduled-backup runner is not part of this build yet: say so, and
  // succeed only when no schedules file exists, i.e. nothing can be due.
  std::filesystem::path file;
  if (const char* env = std::getenv("TAVIX_SCHEDULES"); env && *env)
    file = env;
  else
    file = tavix_core::config::data_dir() / "schedules.json";
  std::printf("Scheduled backups are not available in this build; no schedules were read.\n");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    std::printf("No scheduled backups are due.\n");
    return 0;
  }
  std::printf("%s was not read: its schedules were not run.\n", file.string().c_str());
  return 1;
}

}  // namespace tavix::app
