# workspace: the main window's root view, its state and its chrome.

tavix_app_module(workspace
  SOURCES
    ${TAVIX_MODULE_DIR}/conn.cpp
    ${TAVIX_MODULE_DIR}/state.cpp
    ${TAVIX_MODULE_DIR}/dev_start.cpp
    ${TAVIX_MODULE_DIR}/chrome.hpp
    ${TAVIX_MODULE_DIR}/chrome_items.cpp
    ${TAVIX_MODULE_DIR}/chrome_style.cpp
    ${TAVIX_MODULE_DIR}/title_bar.cpp
    ${TAVIX_MODULE_DIR}/tab_strip.cpp
    ${TAVIX_MODULE_DIR}/workspace.cpp
    ${TAVIX_MODULE_DIR}/connect.cpp
    ${TAVIX_MODULE_DIR}/objects.cpp
    ${TAVIX_MODULE_DIR}/tabs.cpp
    ${TAVIX_MODULE_DIR}/seams.cpp
    ${TAVIX_MODULE_DIR}/restore.cpp
  DEPS widgets menus keys about query welcome saved schedules
  LIBS tavix_core_session tavix_core_catalog tavix_core_sql)
target_compile_definitions(tavix_app_workspace PRIVATE TAVIX_DEV_HOOKS=$<BOOL:${TAVIX_DEV_HOOKS}>)
