# The speed history behind --plot and the window: SpeedHistory::add per snapshot at 8 and 512
# players, with its memory after a long run.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_speed_history
add_executable(bench_speed_history speed_history.cpp)
target_link_libraries(bench_speed_history PRIVATE tarvel_host_plot benchmark::benchmark
                      tarvel_warnings)
