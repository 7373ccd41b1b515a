# backup/backup_run: the backup run from the request to the sealed folder.
tavix_core_module(backup/backup_run
  SOURCES
    ${TAVIX_MODULE_DIR}/backup_run.cpp
    ${TAVIX_MODULE_DIR}/watcher.cpp
  DEPS lib fmt text runtime timefmt backup/types backup/job backup/shell backup/system backup/verify
       backup/dump_info backup/runs backup/history)
