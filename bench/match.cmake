# A whole 8-car, 5-minute match, headless (bench_match).
add_executable(bench_match match.cpp)
target_link_libraries(bench_match PRIVATE tarvel_host_match tarvel_host_core benchmark::benchmark
                      tarvel_warnings)
target_compile_definitions(bench_match PRIVATE TARVEL_MODULE_FILE="$<TARGET_FILE:Tarvel>")
add_dependencies(bench_match Tarvel)
