# The host's log: writing lines, reading the newest lines with linesSince next to the copy of every
# kept line that transcript() makes (and that the unbounded log of before made of all lines), and
# the resident memory after a million lines.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_log
add_executable(bench_log log.cpp)
target_link_libraries(bench_log PRIVATE tarvel_resident tarvel_host_core benchmark::benchmark tarvel_warnings)
