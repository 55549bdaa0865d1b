# The load/unload soak: RSS growth over 10,000 cycles of Tarvel's whole life in the host, alone
# and with NetcodePlugin churning too; and over cycles of a plug-in (BenchChurn) whose variables
# change their attributes at every load.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_soak_load_unload
tarvel_add_module(BenchChurn "${CMAKE_CURRENT_BINARY_DIR}/modules" churn_module.cpp)
target_include_directories(BenchChurn PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")

add_executable(bench_soak_load_unload soak_load_unload.cpp)
target_link_libraries(bench_soak_load_unload PRIVATE tarvel_resident tarvel_host_core tarvel_host_sim
                      benchmark::benchmark tarvel_warnings)
target_compile_definitions(bench_soak_load_unload PRIVATE
  TARVEL_MODULE_FILE="$<TARGET_FILE:Tarvel>"
  NETCODE_MODULE_FILE="$<TARGET_FILE:NetcodePlugin>"
  CHURN_MODULE_FILE="$<TARGET_FILE:BenchChurn>")
add_dependencies(bench_soak_load_unload Tarvel NetcodePlugin BenchChurn)
