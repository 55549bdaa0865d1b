# tarvel_add_module(NAME DESTINATION_DIR [OPEN_EXPORTS] SOURCES...)
#
# A plug-in module as the host loads it: a loadable library named <NAME>.dll on every platform
# (on Linux a shared object under that name), linked against the SDK library, placed in
# DESTINATION_DIR. Static locals of inline functions must not become GNU unique symbols, or the
# module could never be unloaded and its static clean-up would never run.
#
# Exports. A module exports the plug-in interface and nothing else, on every platform: on
# Windows what its sources mark for export, on ELF platforms the same set, fixed by the version
# script TarvelModule.map (the compiler alone would also export template instantiations and type
# information that default visibility drags along). OPEN_EXPORTS leaves out the version script,
# for a test module that exports more on purpose.
#
# Reproducible output. The same commit builds the same module file in any folder: paths in the
# debug information and in __FILE__ are relative to the source tree (and the build tree's own to
# itself), the module carries no run path into the build tree (it finds the SDK library the host
# has loaded, as under the real host), and a PE file carries no link time stamp. A debugger
# finds the sources when started in the source tree (or told `directory <source tree>`).
set(TARVEL_MODULE_VERSION_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TarvelModule.map")

# Compiler options that keep the building machine's folders out of an object file. The build
# tree's mapping comes second, so that it wins where the build tree lies inside the source tree.
function(tarvel_relative_paths target)
  target_compile_options(${target} PRIVATE
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endfunction()

function(tarvel_add_module name destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "OPEN_EXPORTS" "" "")
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "${destination}"
    RUNTIME_OUTPUT_DIRECTORY "${destination}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON)
  # pluginsdk_module compiles the BakkesModPlugin base into the module and exports it there.
  target_link_libraries(${name} PRIVATE pluginsdk pluginsdk_module tarvel_warnings)
  tarvel_relative_paths(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  if(WIN32)
    target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp)
  else()
    # Keep the module's own copies of static libraries (Dear ImGui) private to it.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    if(NOT arg_OPEN_EXPORTS)
      target_link_options(${name} PRIVATE "-Wl,--version-script=${TARVEL_MODULE_VERSION_SCRIPT}")
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${TARVEL_MODULE_VERSION_SCRIPT}")
    endif()
  endif()
endfunction()

# Dear ImGui, where it is compiled here (cross builds) rather than taken as Debian's library, is
# linked into the modules that draw.
if(TARGET tarvel_imgui)
  tarvel_relative_paths(tarvel_imgui)
endif()
