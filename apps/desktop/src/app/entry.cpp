#include "app/entry.hpp"

#include "tavix/backup/schedule/execute.hpp"

namespace tavix::app {

bool is_backup_run_due(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kBackupRunDue;
}

int run_backup_due() { return tavix_core::backup::schedule::run_due_cli(); }

}  // namespace tavix::app
