# Start-up: tarvel-host playing a one-line script, a whole process each time, next to the window
# build of the same front end (tarvel-host-window, which loads SDL2) where the window is built.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_startup
add_executable(bench_startup startup.cpp)
target_link_libraries(bench_startup PRIVATE tarvel_test_child_process benchmark::benchmark
                      tarvel_warnings)
target_compile_definitions(bench_startup PRIVATE TARVEL_HOST_EXE="$<TARGET_FILE:tarvel-host>")
add_dependencies(bench_startup tarvel-host)
if(TARGET tarvel-host-window)
  target_compile_definitions(bench_startup PRIVATE
    TARVEL_HOST_WINDOW_EXE="$<TARGET_FILE:tarvel-host-window>")
endif()
