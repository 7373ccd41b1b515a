# highlight: tree-sitter syntax highlighting of the code editors. The SQL and
# JSON grammars are sources that scripts/deps fetches into build/grammars.
set(TAVIX_GRAMMARS ${CMAKE_SOURCE_DIR}/build/grammars)
foreach(grammar sql json)
  if(NOT EXISTS ${TAVIX_GRAMMARS}/${grammar}/src/parser.c)
    message(FATAL_ERROR "The ${grammar} grammar is missing from ${TAVIX_GRAMMARS}: run scripts/deps")
  endif()
endforeach()

# The grammars' own C sources, built without the tree's warnings.
add_library(tavix_grammar_sql STATIC ${TAVIX_GRAMMARS}/sql/src/parser.c ${TAVIX_GRAMMARS}/sql/src/scanner.c)
add_library(tavix_grammar_json STATIC ${TAVIX_GRAMMARS}/json/src/parser.c)
foreach(grammar sql json)
  target_include_directories(tavix_grammar_${grammar} PRIVATE ${TAVIX_GRAMMARS}/${grammar}/src)
  target_compile_options(tavix_grammar_${grammar} PRIVATE -w -g0)
  set_property(TARGET tavix_grammar_${grammar} PROPERTY POSITION_INDEPENDENT_CODE ON)
  # The grammar's highlight query, compiled in as a string.
  set(TAVIX_QUERY_FILE ${TAVIX_GRAMMARS}/${grammar}/queries/highlights.scm)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVIX_QUERY_FILE})
  file(READ ${TAVIX_QUERY_FILE} TAVIX_QUERY_TEXT)
  string(SUBSTRING ${grammar} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${grammar} 1 -1 rest)
  set(TAVIX_QUERY_SYMBOL k${first}${rest}Highlights)
  configure_file(${TAVIX_MODULE_DIR}/query_text.cpp.in ${CMAKE_BINARY_DIR}/highlight/${grammar}_query.cpp @ONLY)
endforeach()

find_library(TREE_SITTER_LIBRARY NAMES tree-sitter REQUIRED)

tavix_app_module(highlight NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/grammar.cpp
    ${TAVIX_MODULE_DIR}/pattern.cpp
    ${TAVIX_MODULE_DIR}/highlighter.cpp
    ${CMAKE_BINARY_DIR}/highlight/sql_query.cpp
    ${CMAKE_BINARY_DIR}/highlight/json_query.cpp
  LIBS ${TREE_SITTER_LIBRARY} tavix_grammar_sql tavix_grammar_json tavix_core_sql)

tavix_app_test(highlight
  SOURCES
    ${TAVIX_APP_TESTS}/highlight/pattern_test.cpp
    ${TAVIX_APP_TESTS}/highlight/highlighter_test.cpp
  DEPS highlight theme)
