# catalog: the schema records (catalog, columns, foreign keys, object lists)
# and table references by their parts.
tavix_core_module(catalog
  SOURCES
    ${TAVIX_MODULE_DIR}/catalog.cpp
    ${TAVIX_MODULE_DIR}/table_ref.cpp
  DEPS lib text sql)

tavix_core_test(catalog
  SOURCES
    ${TAVIX_CORE_TESTS}/catalog/catalog_test.cpp
    ${TAVIX_CORE_TESTS}/catalog/table_ref_test.cpp
  DEPS catalog)
