# widgets: the shared small widgets (buttons, key caps, badges, segments,
# headings, separators, dots, engine icons) and the icon set.
tavix_app_module(widgets
  SOURCES
    ${TAVIX_MODULE_DIR}/look.cpp
    ${TAVIX_MODULE_DIR}/palette_now.cpp
    ${TAVIX_MODULE_DIR}/icons.cpp
    ${TAVIX_MODULE_DIR}/elements.cpp
    ${TAVIX_MODULE_DIR}/widgets.cpp
    ${TAVIX_MODULE_DIR}/spinner.cpp
    ${TAVIX_MODULE_DIR}/toast.cpp
    ${TAVIX_MODULE_DIR}/code_editor.cpp
    ${TAVIX_MODULE_DIR}/popup_list.cpp
    ${TAVIX_MODULE_DIR}/checkbox.cpp
    ${TAVIX_MODULE_DIR}/switch.cpp
    ${TAVIX_MODULE_DIR}/choose_folder.cpp
    ${TAVIX_MODULE_DIR}/save_file.cpp
    ${TAVIX_MODULE_DIR}/ticks.cpp
    ${TAVIX_MODULE_DIR}/flow_layout.cpp
    ${TAVIX_MODULE_DIR}/overflow_row.cpp
    ${TAVIX_MODULE_DIR}/progress_track.cpp
    ${CMAKE_SOURCE_DIR}/apps/desktop/resources/icons/icons.qrc
  DEPS app theme highlight
  LIBS Qt6::Svg)

tavix_app_test(widgets
  SOURCES
    ${TAVIX_APP_TESTS}/widgets/widgets_test.cpp
    ${TAVIX_APP_TESTS}/widgets/feedback_test.cpp
    ${TAVIX_APP_TESTS}/widgets/popup_list_test.cpp
    ${TAVIX_APP_TESTS}/widgets/flow_layout_test.cpp
    ${TAVIX_APP_TESTS}/widgets/code_editor_test.cpp
    ${TAVIX_APP_TESTS}/widgets/layout_test.cpp
    ${TAVIX_APP_TESTS}/widgets/gallery.cpp
  DEPS widgets)

# The gallery of every widget as PNG files (scripts/screenshots).
add_executable(tavix_widget_gallery
  ${TAVIX_APP_TESTS}/widgets/gallery_main.cpp
  ${TAVIX_APP_TESTS}/widgets/gallery.cpp)
target_link_libraries(tavix_widget_gallery PRIVATE tavix_flags tavix_app_widgets)
set_target_properties(tavix_widget_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
