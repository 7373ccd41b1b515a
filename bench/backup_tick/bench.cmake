# backup_tick: one 150 ms tick of the backup tab's job view (snapshot, sync,
# offscreen paint) for a running backup with its log open and a finished
# restore with its verification table open; against the 16 ms frame and a
# rebuild of the same card from scratch.
tavix_bench(backup_tick SOURCES ${BENCH_DIR}/backup_tick_bench.cpp LIBS tavix_app_backup fmt::fmt Qt6::Widgets)
