# tarvel_test_child_process: the one way a test or a benchmark runs another program
# (child_process.h). A library of its own, so that what runs only programs needs none of the host.
# tests/support and bench/ (which builds without the tests) both include this file.
if(NOT TARGET tarvel_test_child_process)
  find_package(Threads REQUIRED)
  add_library(tarvel_test_child_process STATIC "${CMAKE_CURRENT_LIST_DIR}/child_process.cpp")
  target_include_directories(tarvel_test_child_process PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
  # On Windows it builds the command line as the host does (core/windows_command_line.h).
  target_link_libraries(tarvel_test_child_process PRIVATE tarvel_host_core tarvel_warnings
                        Threads::Threads)
endif()
