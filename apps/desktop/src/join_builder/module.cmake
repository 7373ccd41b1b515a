# join_builder: the join builder's model, its catalog load and region
# counts, the Venn diagrams and the table picker.
tavix_app_module(join_builder
  SOURCES
    ${TAVIX_MODULE_DIR}/venn.cpp
    ${TAVIX_MODULE_DIR}/picker.cpp
    ${TAVIX_MODULE_DIR}/view.cpp
    ${TAVIX_MODULE_DIR}/open.cpp
  DEPS join_builder/model app keys widgets query
  LIBS tavix_core_join tavix_core_complete tavix_core_sql tavix_core_text tavix_core_catalog_introspect tavix_core_session tavix_core_ddl_common tavix_core_fmt)

tavix_app_test(join_builder
  SOURCES
    ${TAVIX_APP_TESTS}/join_builder/model_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/count_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/venn_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/picker_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/insert_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/step_edits_test.cpp
    ${TAVIX_APP_TESTS}/join_builder/view_test.cpp
  DEPS join_builder)
target_include_directories(tavix_app_join_builder_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# The load and the counts against the test servers.
tavix_app_test(join_builder/server
  SOURCES
    ${TAVIX_APP_TESTS}/join_builder/server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS join_builder
  LOCK server_processes)
target_include_directories(tavix_app_join_builder_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# A window with every Venn picture and an open picker, for screenshots.
add_executable(tavix_join_builder_gallery ${TAVIX_APP_TESTS}/join_builder/gallery_main.cpp)
target_link_libraries(tavix_join_builder_gallery PRIVATE tavix_flags tavix_app_join_builder)
target_include_directories(tavix_join_builder_gallery PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)
set_target_properties(tavix_join_builder_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
