# server: the server tab (processes grid, status dashboard, kills) and its model.
tavix_app_module(server
  SOURCES
    ${TAVIX_MODULE_DIR}/server_tab.cpp
  DEPS server/model app widgets grid grid/model theme
  LIBS tavix_core_session tavix_core_fmt)

tavix_app_test(server
  SOURCES
    ${TAVIX_APP_TESTS}/server/model_test.cpp
    ${TAVIX_APP_TESTS}/server/tab_test.cpp
  DEPS server)

# The queries, the dashboard and kills against the test servers.
tavix_app_test(server/live
  SOURCES
    ${TAVIX_APP_TESTS}/server/live_test.cpp
  DEPS server
  LIBS tavix_tds_responder
  LOCK server_processes)

# The tab on a live server, for screenshots.
add_executable(tavix_server_gallery ${TAVIX_APP_TESTS}/server/gallery_main.cpp)
target_link_libraries(tavix_server_gallery PRIVATE tavix_flags tavix_app_server)
target_compile_definitions(tavix_server_gallery PRIVATE QT_NO_EMIT)
set_target_properties(tavix_server_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
