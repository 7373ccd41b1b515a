# ai_context: the assistant's schema text for a 5,000-table × 30-column
# catalog with a 200-word focus, beside the 16 ms frame.
tavix_bench(ai_context SOURCES ${BENCH_DIR}/ai_context_bench.cpp LIBS tavix_core_ai_prompt tavix_core_catalog)
