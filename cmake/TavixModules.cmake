# Core modules are static libraries tavix_core_<name>; each module's folder
# has a module.cmake that calls these functions.

set(TAVIX_CORE_INCLUDE ${CMAKE_SOURCE_DIR}/libs/tavix-core/include)
set_property(GLOBAL PROPERTY TAVIX_CORE_MODULES "")

# tavix_core_module(<name> SOURCES ... [DEPS core modules...] [HEADERS tavix/...]
#                   [PUBLIC libs...] [PRIVATE libs...])
# A module sees the headers of the modules it declares (and theirs) only.
# It owns the headers it names in HEADERS (paths under include/), and else
# those of the folder include/tavix/<name>/ or the file include/tavix/<name>.hpp
# that no other module names. Headers no module owns stay visible to all.
function(tavix_core_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "/" "_" id "${name}")
  add_library(tavix_core_${id} STATIC ${M_SOURCES})
  add_library(tavix::core_${id} ALIAS tavix_core_${id})
  target_link_libraries(tavix_core_${id} PRIVATE tavix_flags)
  set_property(GLOBAL APPEND PROPERTY TAVIX_CORE_MODULE_NAMES ${name})
  set_property(GLOBAL PROPERTY TAVIX_CORE_HEADERS_${id} "${M_HEADERS}")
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

# Gives each core module its include folder: a tree of links to the headers
# it owns, under the build folder. Called once every module is defined.
# A configure updates the tree in place: a link that is right stays, so a
# compiler or clang-tidy reading the tree meanwhile never misses a header.
function(tavix_core_include_folders)
  set(roots ${CMAKE_BINARY_DIR}/core-include)
  file(GLOB_RECURSE stale LIST_DIRECTORIES false ${roots}/*)
  get_property(names GLOBAL PROPERTY TAVIX_CORE_MODULE_NAMES)
  # Longest names first: driver/mysql before driver.
  set(by_length "")
  foreach(name IN LISTS names)
    string(LENGTH "${name}" n)
    math(EXPR key "1000 - ${n}")
    list(APPEND by_length "${key}|${name}")
  endforeach()
  list(SORT by_length)
  file(GLOB_RECURSE headers RELATIVE ${TAVIX_CORE_INCLUDE} CONFIGURE_DEPENDS ${TAVIX_CORE_INCLUDE}/*.hpp
       ${TAVIX_CORE_INCLUDE}/*.h)
  set(claimed "")
  foreach(name IN LISTS names)
    string(REPLACE "/" "_" id "${name}")
    get_property(own GLOBAL PROPERTY TAVIX_CORE_HEADERS_${id})
    foreach(h IN LISTS own)
      if(NOT EXISTS ${TAVIX_CORE_INCLUDE}/${h})
        message(FATAL_ERROR "core module ${name} names a header that does not exist: ${h}")
      endif()
      set(owner_${h} ${id})
      list(APPEND claimed ${h})
    endforeach()
  endforeach()
  foreach(h IN LISTS headers)
    if(NOT h IN_LIST claimed)
      set(owner_${h} loose)
      foreach(entry IN LISTS by_length)
        string(REGEX REPLACE "^[0-9]+\\|" "" name "${entry}")
        if(h MATCHES "^tavix/${name}/" OR h STREQUAL "tavix/${name}.hpp")
          string(REPLACE "/" "_" owner_${h} "${name}")
          break()
        endif()
      endforeach()
    endif()
    set(link ${roots}/${owner_${h}}/${h})
    list(REMOVE_ITEM stale ${link})
    set(target "")
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
    endif()
    if(NOT target STREQUAL "${TAVIX_CORE_INCLUDE}/${h}")
      get_filename_component(folder ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(REMOVE ${link})
      file(CREATE_LINK ${TAVIX_CORE_INCLUDE}/${h} ${link} SYMBOLIC)
    endif()
  endforeach()
  # Links to headers that moved to another module or no longer exist.
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(MAKE_DIRECTORY ${roots}/loose)
  add_library(tavix_core_loose_headers INTERFACE)
  target_include_directories(tavix_core_loose_headers INTERFACE ${roots}/loose)
  foreach(name IN LISTS names)
    string(REPLACE "/" "_" id "${name}")
    file(MAKE_DIRECTORY ${roots}/${id})
    target_include_directories(tavix_core_${id} PUBLIC ${roots}/${id})
    target_link_libraries(tavix_core_${id} PUBLIC tavix_core_loose_headers)
  endforeach()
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
