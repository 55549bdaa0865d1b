# The settings-panel frame benchmark: one frame of Tarvel's DrawSettings in a headless Dear ImGui
# context, next to the same widgets drawn from plain local values in the same run.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_ui_frame
#
# The binary replaces the global operator new to count heap allocations per frame, and exports it
# (ENABLE_EXPORTS) so that the module binds to it too. Dear ImGui allocates through malloc, not
# operator new, so its own allocations are not among those counted.
# The run-time cast to the settings window needs the plug-in base's type information, which lives
# with the base's first virtual function.
add_executable(bench_ui_frame ui_frame.cpp "${PROJECT_SOURCE_DIR}/sdk/module/bakkesmodplugin.cpp")
target_link_libraries(bench_ui_frame PRIVATE tarvel_alloc_counter tarvel_host_ui imgui::imgui benchmark::benchmark
                      tarvel_warnings)
target_include_directories(bench_ui_frame PRIVATE "${PROJECT_SOURCE_DIR}/plugin")
set_target_properties(bench_ui_frame PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(bench_ui_frame PRIVATE TARVEL_MODULE_FILE="$<TARGET_FILE:Tarvel>")
add_dependencies(bench_ui_frame Tarvel)
