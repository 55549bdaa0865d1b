# The window at rest and playing: frames drawn and the share of a core tarvel-host --window
# takes, on the display there is (DISPLAY), else on a virtual X server of its own (Xvfb); with
# neither, the benchmarks say so and measure nothing.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_window
if(TARVEL_WITH_WINDOW)
  add_executable(bench_window window_idle.cpp "${PROJECT_SOURCE_DIR}/tests/window/xvfb_session.cpp")
  target_include_directories(bench_window PRIVATE "${PROJECT_SOURCE_DIR}/tests/window")
  target_link_libraries(bench_window PRIVATE tarvel_test_child_process benchmark::benchmark
                        tarvel_warnings)
  target_compile_definitions(bench_window PRIVATE
    TARVEL_HOST_EXE="$<TARGET_FILE:tarvel-host>"
    TARVEL_PLUGINS_DIR="${TARVEL_PLUGINS_DIR}"
    TARVEL_PACKAGE_DIR="${TARVEL_PACKAGE_DIR}")
  add_dependencies(bench_window tarvel-host Tarvel)
endif()
