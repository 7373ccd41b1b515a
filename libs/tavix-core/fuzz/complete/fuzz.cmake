# fuzz_complete: libFuzzer target of complete_impl (clang only, TAVIX_FUZZ).
# The completion, join and catalog modules are instrumented for coverage.
foreach(lib tavix_core_complete tavix_core_join tavix_core_catalog)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  # Whatever links the module (its tests too) takes the runtimes it calls.
  target_link_options(${lib} INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
endforeach()
add_executable(fuzz_complete ${CMAKE_CURRENT_LIST_DIR}/complete_fuzz.cpp)
target_link_libraries(fuzz_complete PRIVATE tavix_flags tavix_core_complete)
target_compile_options(fuzz_complete PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_complete PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_complete PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
