# tarvel_add_module(NAME DESTINATION_DIR SOURCES...)
#
# A plug-in module as the host loads it: a loadable library named <NAME>.dll on every platform
# (on Linux a shared object under that name), linked against the SDK library, placed in
# DESTINATION_DIR. Static locals of inline functions must not become GNU unique symbols, or the
# module could never be unloaded and its static clean-up would never run.
function(tarvel_add_module name destination)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "${destination}"
    RUNTIME_OUTPUT_DIRECTORY "${destination}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # pluginsdk_module compiles the BakkesModPlugin base into the module and exports it there.
  target_link_libraries(${name} PRIVATE pluginsdk pluginsdk_module tarvel_warnings)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  if(NOT WIN32)
    # Keep the module's own copies of static libraries (Dear ImGui) private to it.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
endfunction()
