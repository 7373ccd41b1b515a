# erd/model: the model of erd (no widgets).
tavix_app_module(erd/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/card_geom.cpp
    ${TAVIX_MODULE_DIR}/canvas/routes.cpp
    ${TAVIX_MODULE_DIR}/canvas/paint.cpp
    ${TAVIX_MODULE_DIR}/canvas/cards.cpp
    ${TAVIX_MODULE_DIR}/canvas/overlays.cpp
    ${TAVIX_MODULE_DIR}/erd_tab.cpp
    ${TAVIX_MODULE_DIR}/designer/state.cpp
    ${TAVIX_MODULE_DIR}/designer/link.cpp
    ${TAVIX_MODULE_DIR}/designer/review.cpp
    ${TAVIX_MODULE_DIR}/designer/apply.cpp
    ${TAVIX_MODULE_DIR}/erd_render.cpp
    ${TAVIX_MODULE_DIR}/erd_viewport.cpp
    ${TAVIX_MODULE_DIR}/erd_pointer.cpp
    ${TAVIX_MODULE_DIR}/erd_focus.cpp
    ${TAVIX_MODULE_DIR}/erd_menu.cpp
    ${TAVIX_MODULE_DIR}/erd_inline.cpp
    ${TAVIX_MODULE_DIR}/saved_writer.cpp
    ${TAVIX_MODULE_DIR}/svg_export.cpp
    ${TAVIX_MODULE_DIR}/toolbar.cpp
    ${TAVIX_MODULE_DIR}/export_file.cpp
  DEPS app keys designer/model
  LIBS tavix_core_erd tavix_core_saved tavix_core_sql tavix_core_ddl_load tavix_core_complete tavix_core_export tavix_core_ddl_mysql tavix_core_ddl_mssql tavix_core_ddl_postgres tavix_core_session tavix_core_catalog_introspect tavix_core_ddl_common tavix_core_fmt fmt::fmt tavix_rsvg_headers)
