# Building plug-in modules for the host: tarvel_add_plugin() and tarvel_validate_plugin().
#
# This file is the one place that knows how a module is built. This tree's own modules use it
# (through tarvel_add_module, cmake/TarvelModule.cmake), the installed kit hands it to plug-in
# authors (find_package(TarvelSDK)), and plugin/ uses it when built on its own against an SDK
# given as a path. It needs two targets, which each of those defines:
#   TarvelSDK::pluginsdk  the SDK library and its headers (bakkesmod/...)
#   TarvelSDK::module     the BakkesModPlugin base's source, compiled into every module (an empty
#                         interface where the SDK brings the base itself)
#
# The options differ by compiler, and each is given only to the compilers and linkers that know
# it: GCC and Clang (on Linux, and MinGW-w64 for Windows) take the visibility, prefix-map and GNU
# ld options below; MSVC (and clang-cl) get a branch of their own.
include_guard(GLOBAL)

set(TARVEL_PLUGIN_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
# The dynamic symbols a module exports on ELF platforms (see the file).
set(TARVEL_MODULE_VERSION_SCRIPT "${TARVEL_PLUGIN_CMAKE_DIR}/TarvelModule.map")

# tarvel_relative_paths(TARGET)
#
# Keeps the building machine's folders out of TARGET's object files (debug information and
# __FILE__): files of the source tree are named relative to it, files of the build tree relative
# to the build tree. Each map ends in a separator, so that ".../build/windows/" never matches a
# sibling such as ".../build/windows-src". The compiler takes the last map that matches, so the
# build tree's comes after the source tree's (it wins where the build tree lies inside the source
# tree). The one map without a separator comes first, so that it is taken only where neither of
# the others matches: for the compilation folder (the build tree itself, which GCC records as it
# is) of a build tree outside the source tree, which it names "."; inside the source tree that
# folder is named relative to it ("build/windows"). MSVC has no such maps; its deterministic mode
# (/Brepro) is set in tarvel_add_plugin.
function(tarvel_relative_paths target)
  tarvel_relative_path_options(options)
  target_compile_options(${target} PRIVATE ${options})
endfunction()

# tarvel_relative_path_options(VAR): the same options as a list, for a whole build (the Windows
# build gives them to every target: cmake/windows/TarvelWindows.cmake). Empty for MSVC.
function(tarvel_relative_path_options var)
  set(options)
  if(NOT MSVC)
    set(options
      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=."
      "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
      "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
  endif()
  set(${var} "${options}" PARENT_SCOPE)
endfunction()

# tarvel_add_plugin(NAME SOURCES file... [VERSION A.B.C.D] [DESCRIPTION text]
#                   [OUTPUT_DIRECTORY dir] [OPEN_EXPORTS])
#
# A plug-in module as the host loads it: a loadable library named NAME.dll on every platform (on
# Linux a shared object under that name), with the BakkesModPlugin base compiled in, linked
# against the SDK library, written to OUTPUT_DIRECTORY (default: the current build folder).
#
#   Exports: the plug-in interface and nothing else. On Windows what the sources mark for export
#     (BAKKESMOD_PLUGIN_EXPORT); on ELF platforms the same set, fixed by the version script
#     TarvelModule.map, since the compiler alone would also export template instantiations and
#     the type information that default visibility drags along. OPEN_EXPORTS leaves the version
#     script out, for a test module that exports more on purpose. Static libraries linked in
#     (Dear ImGui) stay private to the module.
#   Unloading: with GCC on ELF, static locals of inline functions would become GNU unique
#     symbols, which keep a module mapped after its last dlclose, so that its static clean-up
#     never runs and a new load finds the old statics: -fno-gnu-unique. (Clang makes none.)
#   Reproducible output: the same sources build the same file in any folder (see
#     tarvel_relative_paths); no run path into the build tree (the module finds the SDK library
#     that the host has loaded, as under the real host); a PE file carries no link time stamp.
#   Version: VERSION (default: the project's version; one to four numbers) is the module's
#     version. The sources see it as TARVEL_PLUGIN_VERSION (a string literal, for the
#     registration record's version text); on Windows it is also the version resource's file and
#     product version, unless SOURCES bring a resource script (.rc) of their own. Resource
#     scripts among SOURCES are compiled on Windows only.
#   MSVC: C++20, the shared C runtime in every configuration (/MD, as the host: heap, exceptions
#     and standard-library objects cross the boundary), resource scripts compiled by rc,
#     deterministic output (/Brepro).
function(tarvel_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPEN_EXPORTS" "VERSION;DESCRIPTION;OUTPUT_DIRECTORY"
                        "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvel_add_plugin(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "tarvel_add_plugin(${name}): no SOURCES")
  endif()
  if(NOT arg_VERSION)
    set(arg_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT arg_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "tarvel_add_plugin(${name}): VERSION must be one to four numbers (A.B.C.D), not '${arg_VERSION}'")
  endif()
  if(NOT arg_DESCRIPTION)
    set(arg_DESCRIPTION "${name}, a BakkesMod plug-in")
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  set(sources)
  set(resources)
  foreach(source IN LISTS arg_SOURCES)
    if(source MATCHES "\\.rc$")
      if(WIN32)
        list(APPEND resources "${source}")
      endif()
    else()
      list(APPEND sources "${source}")
    endif()
  endforeach()

  add_library(${name} MODULE ${sources})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}"
    RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON)
  target_compile_features(${name} PRIVATE cxx_std_20)
  # TarvelSDK::module compiles the BakkesModPlugin base into the module and exports it there.
  target_link_libraries(${name} PRIVATE TarvelSDK::pluginsdk TarvelSDK::module)
  target_compile_definitions(${name} PRIVATE TARVEL_PLUGIN_VERSION="${arg_VERSION}")
  tarvel_relative_paths(${name})

  if(WIN32 AND NOT resources)
    string(REPLACE "." ";" numbers "${arg_VERSION}")
    list(LENGTH numbers count)
    while(count LESS 4)
      list(APPEND numbers 0)
      math(EXPR count "${count} + 1")
    endwhile()
    list(GET numbers 0 TARVEL_RC_MAJOR)
    list(GET numbers 1 TARVEL_RC_MINOR)
    list(GET numbers 2 TARVEL_RC_PATCH)
    list(GET numbers 3 TARVEL_RC_BUILD)
    set(TARVEL_RC_NAME "${name}")
    set(TARVEL_RC_VERSION "${arg_VERSION}")
    set(TARVEL_RC_DESCRIPTION "${arg_DESCRIPTION}")
    set(resource "${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc")
    configure_file("${TARVEL_PLUGIN_CMAKE_DIR}/TarvelPluginVersion.rc.in" "${resource}" @ONLY)
    list(APPEND resources "${resource}")
  endif()
  if(resources)
    # A resource needs none of the SDK's include folders, and must not get them: windres runs its
    # preprocessor through the shell with the folders quoted for none, so a kit installed where
    # the path holds a '$', a quote or a backquote would break the build. The resources are a
    # library of their own, linked in as objects.
    add_library(${name}_resources OBJECT ${resources})
    target_compile_definitions(${name}_resources PRIVATE TARVEL_PLUGIN_VERSION="${arg_VERSION}")
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_resources>)
  endif()

  if(MSVC)
    set_target_properties(${name} PROPERTIES MSVC_RUNTIME_LIBRARY "MultiThreadedDLL")
    target_compile_options(${name} PRIVATE /Brepro)
    target_link_options(${name} PRIVATE /Brepro)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  if(WIN32)
    # MinGW-w64's GNU ld (and LLVM's lld in its MinGW mode) take this.
    target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp)
  elseif(NOT APPLE)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    if(NOT arg_OPEN_EXPORTS)
      # The linker reads a copy in the build folder: a link option that names a file in the kit
      # would break on a kit installed where the path holds a '$' (CMake escapes it once too
      # often in a link option for Ninja, and the shell expands what is left), while the build
      # folder is one CMake builds in already.
      set(script "${CMAKE_CURRENT_BINARY_DIR}/TarvelModule.map")
      configure_file("${TARVEL_MODULE_VERSION_SCRIPT}" "${script}" COPYONLY)
      target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${script}")
    endif()
  endif()
endfunction()

# tarvel_validate_plugin(NAME [STRICTNESS n])
#
# A test, validate.NAME, that runs `tarvel-host validate` on the module of tarvel_add_plugin(NAME)
# at STRICTNESS (default 1), with a fixed seed so that every run sends the same events. It passes
# when no check FAILED or CRASHED; the report is written to NAME.validate.json in the current build
# folder (each check's status, and what was tried where one did not pass). Needs enable_testing()
# and the target TarvelSDK::tarvel-host (the kit's host emulator).
function(tarvel_validate_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STRICTNESS" "")
  if(NOT arg_STRICTNESS)
    set(arg_STRICTNESS 1)
  endif()
  if(NOT TARGET TarvelSDK::tarvel-host)
    message(FATAL_ERROR "tarvel_validate_plugin(${name}): no TarvelSDK::tarvel-host (find_package(TarvelSDK) defines it)")
  endif()
  set(report "${CMAKE_CURRENT_BINARY_DIR}/${name}.validate.json")
  add_test(NAME validate.${name}
    COMMAND TarvelSDK::tarvel-host validate $<TARGET_FILE:${name}> --strictness ${arg_STRICTNESS}
            --seed 1 --json "${report}" --repro-dir "${CMAKE_CURRENT_BINARY_DIR}/validate-repro")
endfunction()
