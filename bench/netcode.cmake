# The message parse: NetcodeManager::ParseMessage next to the step-by-step reference that reads
# the sender with a std::istringstream, on a short and a 1 KiB message, in the same run.
#
#   cmake --preset bench && cmake --build --preset bench && build/bench/bin/bench_netcode_parse
add_executable(bench_netcode_parse netcode_parse.cpp "${PROJECT_SOURCE_DIR}/plugin/netcode/netcode_manager.cpp")
target_include_directories(bench_netcode_parse PRIVATE "${PROJECT_SOURCE_DIR}/plugin" "${PROJECT_SOURCE_DIR}/tests/netcode")
target_link_libraries(bench_netcode_parse PRIVATE pluginsdk benchmark::benchmark tarvel_warnings)
