# Core modules are static libraries tavix_core_<name>; each module's folder
# has a module.cmake that calls these functions.

set(TAVIX_CORE_INCLUDE ${CMAKE_SOURCE_DIR}/libs/tavix-core/include)
set_property(GLOBAL PROPERTY TAVIX_CORE_MODULES "")

# tavix_core_module(<name> SOURCES ... [DEPS core modules...] [PUBLIC libs...] [PRIVATE libs...])
function(tavix_core_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "/" "_" id "${name}")
  add_library(tavix_core_${id} STATIC ${M_SOURCES})
  add_library(tavix::core_${id} ALIAS tavix_core_${id})
  target_include_directories(tavix_core_${id} PUBLIC ${TAVIX_CORE_INCLUDE})
  target_link_libraries(tavix_core_${id} PRIVATE tavix_flags)
  foreach(dep IN LISTS M_DEPS)
    string(REPLACE "/" "_" dep_id "${dep}")
    target_link_libraries(tavix_core_${id} PUBLIC tavix_core_${dep_id})
  endforeach()
  if(M_PUBLIC)
    target_link_libraries(tavix_core_${id} PUBLIC ${M_PUBLIC})
  endif()
  if(M_PRIVATE)
    target_link_libraries(tavix_core_${id} PRIVATE ${M_PRIVATE})
  endif()
  set_property(TARGET tavix_core_${id} PROPERTY POSITION_INDEPENDENT_CODE ON)
  set_property(GLOBAL APPEND PROPERTY TAVIX_CORE_MODULES tavix_core_${id})
endfunction()

# tavix_core_test(<name> SOURCES ... [DEPS core modules...] [LIBS libs...] [SERVER]
#                  [LAUNCHER command...] [RESOURCE_LOCK name])
# Builds tavix_core_<name>_tests; SERVER marks tests that need the test servers;
# LAUNCHER runs the tests (and their listing) through a command; RESOURCE_LOCK
# keeps the tests from running alongside others holding the same lock (tests
# that change a server's globals).
function(tavix_core_test name)
  cmake_parse_arguments(T "SERVER" "RESOURCE_LOCK" "SOURCES;DEPS;LIBS;LAUNCHER" ${ARGN})
  string(REPLACE "/" "_" id "${name}")
  set(target tavix_core_${id}_tests)
  add_executable(${target} ${T_SOURCES})
  if(T_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${T_LAUNCHER})
  endif()
  target_link_libraries(${target} PRIVATE tavix_flags tavix_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  foreach(dep IN LISTS T_DEPS)
    string(REPLACE "/" "_" dep_id "${dep}")
    target_link_libraries(${target} PRIVATE tavix_core_${dep_id})
  endforeach()
  if(T_LIBS)
    target_link_libraries(${target} PRIVATE ${T_LIBS})
  endif()
  # One label per test (discovery cannot carry a list): core, or server for
  # core tests that need the test servers.
  set(labels core)
  if(T_SERVER)
    set(labels server)
  endif()
  set(props LABELS "${labels}")
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
