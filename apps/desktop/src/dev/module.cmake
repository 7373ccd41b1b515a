# dev: the developer hooks of a developer build (TAVIX_DEV_HOOKS): the
# auto-connect, the hooks run after its first load, the table designer's.
# Other builds have no such module and their workspace no runner.
if(NOT TAVIX_DEV_HOOKS)
  return()
endif()

tavix_app_module(dev
  SOURCES
    ${TAVIX_MODULE_DIR}/vars.cpp
    ${TAVIX_MODULE_DIR}/parse.cpp
    ${TAVIX_MODULE_DIR}/start.cpp
    ${TAVIX_MODULE_DIR}/join.cpp
    ${TAVIX_MODULE_DIR}/table.cpp
    ${TAVIX_MODULE_DIR}/designer.cpp
    ${TAVIX_MODULE_DIR}/runner.cpp
  DEPS workspace designer/model
  LIBS tavix_core_config tavix_core_lib)

tavix_app_test(dev
  SOURCES
    ${TAVIX_APP_TESTS}/dev/vars_test.cpp
    ${TAVIX_APP_TESTS}/dev/parse_test.cpp
    ${TAVIX_APP_TESTS}/dev/start_test.cpp
    ${TAVIX_APP_TESTS}/dev/designer_test.cpp
    ${TAVIX_APP_TESTS}/dev/runner_test.cpp
  DEPS dev)
target_include_directories(tavix_app_dev_tests PRIVATE ${TAVIX_APP_TESTS}/designer ${TAVIX_APP_TESTS}/workspace
  ${TAVIX_APP_TESTS}/join_builder ${TAVIX_APP_TESTS}/grid ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)
