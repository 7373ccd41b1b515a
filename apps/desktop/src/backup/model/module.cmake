# backup/model: the model of backup (no widgets).
tavix_app_module(backup/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/prefs.cpp
    ${TAVIX_MODULE_DIR}/search.cpp
    ${TAVIX_MODULE_DIR}/backup_view.cpp
    ${TAVIX_MODULE_DIR}/restore_actions.cpp
    ${TAVIX_MODULE_DIR}/file_checks.cpp
    ${TAVIX_MODULE_DIR}/autopilot.cpp
    ${TAVIX_MODULE_DIR}/schedule_actions.cpp
    ${TAVIX_MODULE_DIR}/rows.cpp
    ${TAVIX_MODULE_DIR}/job_facts.cpp
    ${TAVIX_MODULE_DIR}/job_actions.cpp
    ${TAVIX_MODULE_DIR}/form_facts.cpp
    ${TAVIX_MODULE_DIR}/form_actions.cpp
  DEPS app schedules
  LIBS tavix_core_backup_schedule tavix_core_backup_os_timer tavix_core_backup_backup_run tavix_core_backup_restore_run tavix_core_backup_safety tavix_core_backup_preflight tavix_core_backup_db tavix_core_backup_shell tavix_core_process tavix_core_backup_history tavix_core_config_store tavix_core_session tavix_core_fmt fmt::fmt ICU::uc)
