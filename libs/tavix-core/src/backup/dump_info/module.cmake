# backup/dump_info: what a dump folder holds, from its metadata.
tavix_core_module(backup/dump_info
  SOURCES ${TAVIX_MODULE_DIR}/inspect.cpp
  DEPS lib json backup/verify)

tavix_core_test(backup/dump_info
  SOURCES ${TAVIX_CORE_TESTS}/backup/dump_info/inspect_test.cpp
  DEPS backup/dump_info
  LIBS tavix_dumpkit)
