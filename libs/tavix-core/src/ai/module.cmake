# ai: the assistant's provider client.
# provider: providers, ai.json, effective configurations, keys in the keychain.
tavix_core_module(ai/provider
  SOURCES ${TAVIX_MODULE_DIR}/provider.cpp
  DEPS lib json text config saved secret)

# sse: chat requests, the streamed reply parser, model lists.
tavix_core_module(ai/sse
  SOURCES ${TAVIX_MODULE_DIR}/sse.cpp
  DEPS ai/provider json text)

# prompt: task messages, system prompt, schema text, privacy line, SQL of a reply.
tavix_core_module(ai/prompt
  SOURCES
    ${TAVIX_MODULE_DIR}/prompt.cpp
    ${TAVIX_MODULE_DIR}/words.cpp
  DEPS lib text text/unicode sql catalog)

# context: schema with row estimates, EXPLAIN plans in the plan-check run mode, mentioned tables.
tavix_core_module(ai/context
  SOURCES
    ${TAVIX_MODULE_DIR}/context.cpp
    ${TAVIX_MODULE_DIR}/prepare.cpp
  DEPS ai/prompt session catalog catalog/introspect sql runtime browse result)

tavix_core_test(ai
  SOURCES
    ${TAVIX_CORE_TESTS}/ai/provider_test.cpp
    ${TAVIX_CORE_TESTS}/ai/build_test.cpp
    ${TAVIX_CORE_TESTS}/ai/stream_parser_test.cpp
    ${TAVIX_CORE_TESTS}/ai/models_test.cpp
    ${TAVIX_CORE_TESTS}/ai/prompt_test.cpp
    ${TAVIX_CORE_TESTS}/ai/mentioned_test.cpp
  DEPS ai/provider ai/sse ai/prompt ai/context)

# libcurl loads on the first request (http.cpp): its headers only, no link.
add_library(tavix_curl_headers INTERFACE)
target_include_directories(tavix_curl_headers SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(tavix_curl_headers INTERFACE ${CMAKE_DL_LIBS})

# client: streamed replies into shared runs, model lists, failure sentences (libcurl).
tavix_core_module(ai/client
  SOURCES
    ${TAVIX_MODULE_DIR}/http.cpp
    ${TAVIX_MODULE_DIR}/client.cpp
  DEPS ai/provider ai/sse runtime json text
  PRIVATE tavix_curl_headers)

# Streaming and model lists against the scripted provider stand-in.
tavix_core_test(ai_client
  SOURCES
    ${TAVIX_CORE_TESTS}/ai/client_test.cpp
    ${TAVIX_CORE_TESTS}/ai/http_test.cpp
  DEPS ai/client secret
  LIBS tavix_ai_server)
# The step driver's private header.
target_include_directories(tavix_core_ai_client_tests PRIVATE ${TAVIX_MODULE_DIR})

# Schema and plan checks against the test servers and the TDS responder.
tavix_core_test(ai_context
  SOURCES
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
    ${TAVIX_CORE_TESTS}/ai/context_server_test.cpp
    ${TAVIX_CORE_TESTS}/ai/prepare_server_test.cpp
  DEPS ai/context
  SERVER)

# Hostile texts through every guarded run path against the test servers.
tavix_core_test(guarded_runs
  SOURCES
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
    ${TAVIX_CORE_TESTS}/ai/guarded_runs_server_test.cpp
    ${TAVIX_CORE_TESTS}/ai/read_only_texts_server_test.cpp
  DEPS ai/context
  SERVER)

tavix_core_test(ai_explain_mssql
  SOURCES ${TAVIX_CORE_TESTS}/ai/explain_mssql_test.cpp
  DEPS ai/context
  LIBS tavix_tds_responder)
