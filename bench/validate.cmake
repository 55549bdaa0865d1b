# A whole validation of Tarvel at strictness 1, 5 and 10, on two cores (bench_validate).
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_validate
add_executable(bench_validate validate.cpp)
target_link_libraries(bench_validate PRIVATE tarvel_test_child_process benchmark::benchmark
                      tarvel_warnings)
target_compile_definitions(bench_validate PRIVATE TARVEL_HOST_EXE="$<TARGET_FILE:tarvel-host>")
add_dependencies(bench_validate tarvel-host Tarvel ValidateReference)
