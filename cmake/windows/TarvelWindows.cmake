# The Windows x86-64 build (MinGW-w64 under Wine), included right after project() by the
# top-level CMakeLists.txt. (The toolchain file describes the toolchain only, so that other
# projects can use it: plugin/ built on its own, the plug-in template.) It settles what a Windows
# build needs beyond the sources:
#
# C++ runtime. Every module and the host link the shared runtime DLLs (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll), so there is one heap, one exception runtime and one
# set of type_info objects in the process. Shared pointers, strings and exceptions cross the
# boundary between the host, the SDK DLL and the plug-ins; with a static runtime in each module
# a std::string freed by another module or an exception thrown through one would break.
# The DLLs are copied next to the programs (bin/) and nowhere else: a module's imports of them
# and of pluginsdk.dll are met by the copies the host has loaded already, whatever folder the
# module lies in (Windows binds an import to a loaded DLL of that name). The host loads a module
# so that DLLs in the module's own folder are found too (host/core/module.cpp), for a plug-in
# that brings one of its own.
#
# GoogleTest. Debian's googletest package carries the sources (/usr/src/googletest); they are
# compiled here with the cross compiler, and find_package(GTest) finds these targets.
#
# The SDK. The host's SDK DLL is pluginsdk.dll, so the library is named that, not libpluginsdk.
#
# Reproducible files. Every program and DLL of this build is the same whichever folder builds
# the commit (tools/check-reproducible holds them to it): no link time stamp in a PE header, and
# the build machine's folders kept out of the debug information and __FILE__ by the prefix maps
# the modules have (cmake/TarvelPlugin.cmake), here for every target.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../TarvelPlugin.cmake")
tarvel_relative_path_options(_tarvel_relative_paths)
add_compile_options(${_tarvel_relative_paths})
add_link_options(-Wl,--no-insert-timestamp)

set(TARVEL_WINDOWS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(TARVEL_WINDOWS_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

# --- Dear ImGui for the target: Debian's imgui sources, fetched by tools/windows-build --setup
if(NOT TARVEL_IMGUI_SOURCE_DIR)
  file(GLOB _tarvel_imgui_dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/build/windows-src/imgui-*")
  list(SORT _tarvel_imgui_dirs)
  list(POP_BACK _tarvel_imgui_dirs _tarvel_imgui_dir)
  if(NOT _tarvel_imgui_dir OR NOT EXISTS "${_tarvel_imgui_dir}/imgui.h")
    message(FATAL_ERROR "No Dear ImGui sources for the Windows build: run tools/windows-build --setup")
  endif()
  set(TARVEL_IMGUI_SOURCE_DIR "${_tarvel_imgui_dir}" CACHE PATH "Dear ImGui sources for the target")
endif()
file(STRINGS "${TARVEL_IMGUI_SOURCE_DIR}/imgui.h" _tarvel_imgui_version REGEX "^#define IMGUI_VERSION +\"")
if(NOT _tarvel_imgui_version MATCHES "\"1\\.86\"")
  message(FATAL_ERROR "Dear ImGui in ${TARVEL_IMGUI_SOURCE_DIR} is not release 1.86: ${_tarvel_imgui_version}")
endif()

# --- GoogleTest for the target
set(TARVEL_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(NOT EXISTS "${TARVEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${TARVEL_GOOGLETEST_SOURCE_DIR}: install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${TARVEL_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
set(GTest_DIR "${TARVEL_WINDOWS_DIR}/gtest" CACHE PATH "" FORCE)

# --- tests under Wine
# gtest_discover_tests lists a test program's cases when CTest starts rather than right after
# linking, so that the build itself never needs Wine (and parallel links do not wait for it).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# --- the C++ runtime DLLs
function(tarvel_windows_find_runtime)
  set(found)
  foreach(dll IN LISTS TARVEL_WINDOWS_RUNTIME_DLLS)
    execute_process(
      COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "The cross compiler knows no ${dll} (asked: ${CMAKE_CXX_COMPILER} -print-file-name=${dll})")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND found "${path}")
  endforeach()
  set(TARVEL_WINDOWS_RUNTIME_PATHS "${found}" PARENT_SCOPE)
endfunction()
tarvel_windows_find_runtime()

# Runs once the whole project is read: the targets exist and the folder variables are set.
function(tarvel_windows_finish)
  file(COPY ${TARVEL_WINDOWS_RUNTIME_PATHS} DESTINATION "${CMAKE_BINARY_DIR}/bin")
  # The module's version lives in plugin/shell/version.h (the record and the version resource
  # read it); the project's version must be the same.
  file(STRINGS "${CMAKE_SOURCE_DIR}/plugin/shell/version.h" text REGEX "^#define TARVEL_VERSION_TEXT ")
  if(NOT text MATCHES "\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "plugin/shell/version.h (${text}) does not carry the project's version ${PROJECT_VERSION}")
  endif()
  if(TARGET pluginsdk)
    set_target_properties(pluginsdk PROPERTIES PREFIX "" IMPORT_PREFIX "")
  endif()
  # The Wine prefix the tests run in, made once by the build (its first creation takes a few
  # seconds, longer than a test's listing may take).
  set(prefix "${TARVEL_WINE_PREFIX}")
  add_custom_command(OUTPUT "${prefix}/system.reg"
    COMMAND "${TARVEL_WINDOWS_DIR}/wine-run" --prefix "${prefix}" --init
    COMMENT "Creating the Wine prefix for the tests")
  add_custom_target(tarvel_wineprefix ALL DEPENDS "${prefix}/system.reg")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tarvel_windows_finish)
