# Whole tarvel-host runs of a script of hits, with and without --plot, at 8, 64 and 512 players.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_script
add_executable(bench_script script_hits.cpp)
target_link_libraries(bench_script PRIVATE tarvel_test_child_process benchmark::benchmark
                      tarvel_warnings)
target_include_directories(bench_script PRIVATE "${PROJECT_SOURCE_DIR}/plugin")
target_compile_definitions(bench_script PRIVATE
  TARVEL_HOST_EXE="$<TARGET_FILE:tarvel-host>"
  TARVEL_MODULE_FILE="$<TARGET_FILE:Tarvel>")
add_dependencies(bench_script tarvel-host Tarvel)
