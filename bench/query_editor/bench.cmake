# query_editor: per keystroke on 1 MB and 2 MB scripts, the SQL editor's
# tree-sitter highlighting plus the statement box, beside QScintilla's own
# SQL lexer restyling the same edits; the text result mode scrolling a
# 1,000,000-row result; the completion provider per keystroke in a 1 MB
# script over a 1,000-table catalog.
tavix_bench(query_editor SOURCES ${BENCH_DIR}/query_editor_bench.cpp LIBS tavix_app_query Qt6::Widgets)
target_compile_definitions(bench_query_editor PRIVATE QT_NO_EMIT)
