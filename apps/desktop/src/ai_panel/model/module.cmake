# ai_panel/model: the assistant panel's state and request cycle, the reply's
# segments and the editor edits (no widgets).
tavix_app_module(ai_panel/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/reply.cpp
    ${TAVIX_MODULE_DIR}/edits.cpp
    ${TAVIX_MODULE_DIR}/panel.cpp
    ${TAVIX_MODULE_DIR}/settings_form.cpp
  LIBS tavix_core_ai_client tavix_core_ai_context tavix_core_ai_prompt tavix_core_ai_provider tavix_core_sql
       tavix_core_text tavix_core_fmt tavix_core_session)

tavix_app_test(ai_panel_core
  SOURCES
    ${TAVIX_APP_TESTS}/ai_panel/reply_test.cpp
    ${TAVIX_APP_TESTS}/ai_panel/edits_test.cpp
    ${TAVIX_APP_TESTS}/ai_panel/panel_test.cpp
    ${TAVIX_APP_TESTS}/ai_panel/settings_form_test.cpp
  DEPS ai_panel/model
  LIBS tavix_ai_server tavix_core_secret)
