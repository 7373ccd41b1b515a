# The library panel's hot paths, each beside its limit or floor: an idle
# autosave tick over 50 large tabs, a tick with one tab changed beside the
# changed tab quoted as JSON and write_atomic of the same bytes under the
# file's lock (and the bare write_atomic for context), one resize step of the
# preferences beside a 120 Hz frame, and the History rows of a full history
# beside 4 ms.
tavix_bench(library
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_app_saved)
