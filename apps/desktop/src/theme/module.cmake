# theme: built-in themes, appearance state, the Qt theme layer.
tavix_app_module(theme
  SOURCES
    ${TAVIX_MODULE_DIR}/color.cpp
    ${TAVIX_MODULE_DIR}/themes.cpp
    ${TAVIX_MODULE_DIR}/ui.cpp
    ${TAVIX_MODULE_DIR}/theme_json.cpp
    ${TAVIX_MODULE_DIR}/registry.cpp
    ${TAVIX_MODULE_DIR}/style_sheet.cpp
    ${TAVIX_MODULE_DIR}/editor_style.cpp
    ${TAVIX_MODULE_DIR}/refresh.cpp
    ${TAVIX_MODULE_DIR}/restyle.cpp
    ${TAVIX_MODULE_DIR}/font_px.cpp
    ${TAVIX_MODULE_DIR}/system_appearance.cpp
    ${TAVIX_MODULE_DIR}/appearance.cpp
    ${TAVIX_MODULE_DIR}/app_services.cpp
    ${TAVIX_MODULE_DIR}/install.cpp
    ${TAVIX_MODULE_DIR}/check_style.cpp
  DEPS app
  LIBS tavix_core_json tavix_core_saved tavix_core_config tavix_core_text tavix_qscintilla Qt6::DBus)

tavix_app_test(theme
  SOURCES
    ${TAVIX_APP_TESTS}/theme/palette_test.cpp
    ${TAVIX_APP_TESTS}/theme/ui_test.cpp
    ${TAVIX_APP_TESTS}/theme/theme_json_test.cpp
    ${TAVIX_APP_TESTS}/theme/registry_test.cpp
    ${TAVIX_APP_TESTS}/theme/appearance_test.cpp
    ${TAVIX_APP_TESTS}/theme/check_style_test.cpp
  DEPS theme)

# The portal reader against its stand-in, on a session bus of its own.
tavix_app_test(theme_portal
  SOURCES ${TAVIX_APP_TESTS}/theme/portal_test.cpp
  DEPS theme
  LAUNCHER dbus-run-session --)
