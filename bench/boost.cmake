# The hit-path benchmark: one bumper hit through Tarvel's whole path, next to the host's own cost
# for the same dispatch and timeout with an empty handler (the BoostBaseline module).
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_boost_hit
#
# The binary replaces the global operator new to count heap allocations per hit. It exports its
# symbols (ENABLE_EXPORTS) so that the modules it loads bind to that operator new too.
set(TARVEL_BENCH_PLUGINS_DIR "${CMAKE_BINARY_DIR}/bench/plugins")
tarvel_add_module(BoostBaseline "${TARVEL_BENCH_PLUGINS_DIR}" boost_baseline.cpp)
target_include_directories(BoostBaseline PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")

add_executable(bench_boost_hit boost_hit.cpp)
target_link_libraries(bench_boost_hit PRIVATE tarvel_alloc_counter tarvel_host_core tarvel_host_sim benchmark::benchmark
                      tarvel_warnings)
target_include_directories(bench_boost_hit PRIVATE "${PROJECT_SOURCE_DIR}/plugin")
set_target_properties(bench_boost_hit PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(bench_boost_hit PRIVATE
  TARVEL_MODULE_FILE="$<TARGET_FILE:Tarvel>"
  BOOST_BASELINE_MODULE_FILE="$<TARGET_FILE:BoostBaseline>")
add_dependencies(bench_boost_hit Tarvel BoostBaseline)
