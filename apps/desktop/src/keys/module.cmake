# keys: the action set, key bindings, key labels and the keymap event filter.
tavix_app_module(keys
  SOURCES
    ${TAVIX_MODULE_DIR}/action.cpp
    ${TAVIX_MODULE_DIR}/keystroke.cpp
    ${TAVIX_MODULE_DIR}/keymap.cpp
    ${TAVIX_MODULE_DIR}/defaults.cpp
    ${TAVIX_MODULE_DIR}/label.cpp
    ${TAVIX_MODULE_DIR}/hints.cpp
    ${TAVIX_MODULE_DIR}/dispatch.cpp
    ${TAVIX_MODULE_DIR}/qt_keys.cpp
    ${TAVIX_MODULE_DIR}/keymap_filter.cpp)

tavix_app_test(keys
  SOURCES
    ${TAVIX_APP_TESTS}/keys/action_test.cpp
    ${TAVIX_APP_TESTS}/keys/keystroke_test.cpp
    ${TAVIX_APP_TESTS}/keys/keymap_test.cpp
    ${TAVIX_APP_TESTS}/keys/label_test.cpp
    ${TAVIX_APP_TESTS}/keys/filter_test.cpp
  DEPS keys
  LIBS tavix_qscintilla)
