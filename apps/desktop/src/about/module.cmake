# about: the About window.
tavix_app_module(about
  SOURCES
    ${TAVIX_MODULE_DIR}/about.cpp
  DEPS about/model app keys
  LIBS tavix_core_backup_shell tavix_core_text)

tavix_app_test(about
  SOURCES
    ${TAVIX_APP_TESTS}/about/about_test.cpp
  DEPS about)
