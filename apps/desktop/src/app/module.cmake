# app: application-wide services: the process entry's decision and headless
# run, the UI thread's foreground and the way back to it from the runtime and
# the background pool, the desktop seam, build facts and the services the
# application's modules are handed.
execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE tavix_build_number OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT tavix_build_number)
  set(tavix_build_number "0")
endif()

tavix_app_module(app
  SOURCES
    ${TAVIX_MODULE_DIR}/services.cpp
    ${TAVIX_MODULE_DIR}/desktop.cpp
    ${TAVIX_MODULE_DIR}/entry.cpp
    ${TAVIX_MODULE_DIR}/build_info.cpp
    ${TAVIX_MODULE_DIR}/foreground.cpp
    ${TAVIX_MODULE_DIR}/qt_foreground.cpp
    ${TAVIX_MODULE_DIR}/first_input.cpp
  LIBS tavix_core_runtime tavix_core_config tavix_core_backup_scheduled)
target_link_libraries(tavix_app_app PRIVATE tavix_build_info)
target_compile_definitions(tavix_app_app PRIVATE TAVIX_BUILD_NUMBER="${tavix_build_number}")

tavix_app_test(app
  SOURCES
    ${TAVIX_APP_TESTS}/app/entry_test.cpp
    ${TAVIX_APP_TESTS}/app/spawn_test.cpp
    ${TAVIX_APP_TESTS}/app/qt_foreground_test.cpp
    ${TAVIX_APP_TESTS}/app/first_input_test.cpp
  DEPS app)
