# table: pieces shared by the views that show a table's rows.
tavix_app_module(table
  SOURCES
    ${TAVIX_MODULE_DIR}/edit_bar.cpp
  DEPS widgets)
