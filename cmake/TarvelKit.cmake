# The plug-in kit: what `cmake --install` lays out under its prefix, for authors who build their
# own plug-ins outside this tree and run them in tarvel-host.
#
#   bin/tarvel-host[.exe]             the host emulator (on Windows with pluginsdk.dll and the C++
#                                     runtime DLLs beside it)
#   lib/                              the SDK library (libpluginsdk.so; on Windows the import
#                                     library pluginsdk.dll.a, and Dear ImGui's libtarvel_imgui.a)
#   include/bakkesmod/                the SDK headers (include/imgui/ too where Dear ImGui is the kit's)
#   lib/cmake/TarvelSDK/              the CMake package: find_package(TarvelSDK)
#   share/TarvelSDK/module/           the BakkesModPlugin base's source, compiled into each module
#   share/TarvelSDK/plugin-template/  a small plug-in to start from (examples/plugin-template/)
#   host/plugins/                     the kit's host's default host folder, empty
#   package/NetcodePlugin.dll         its default package folder, with the peer bpm_install copies
#   lib/cmake/TarvelSDK/mingw-w64-x86_64.cmake, wine-run
#                                     (Windows) the toolchain a plug-in is built with, and the
#                                     runner its tests start the kit's tarvel-host.exe through
#
# The installed host finds the SDK library through its run path ($ORIGIN/../lib); a module finds
# the one the host has loaded. The host finds its default folders beside its own bin/ folder, as
# in the build tree (host/core/folders.h): the kit's are its own.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(TARVEL_KIT_PACKAGE_DIR "lib/cmake/TarvelSDK")

install(TARGETS pluginsdk pluginsdk_module EXPORT TarvelSDKTargets
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION lib
  ARCHIVE DESTINATION lib)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/sdk/include/" DESTINATION include)
install(FILES "${PROJECT_SOURCE_DIR}/sdk/module/bakkesmodplugin.cpp"
  DESTINATION share/TarvelSDK/module)

set_target_properties(tarvel-host PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS tarvel-host EXPORT TarvelSDKTargets RUNTIME DESTINATION bin)
# The desktop window, where the build has it as a program of its own.
if(TARGET tarvel-host-window)
  set_target_properties(tarvel-host-window PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS tarvel-host-window RUNTIME DESTINATION bin)
endif()
# The plug-in the validator times every check against, where the host looks for it: beside the
# program, in ../lib/tarvel-host.
if(TARGET ValidateReference)
  install(TARGETS ValidateReference LIBRARY DESTINATION lib/tarvel-host
          RUNTIME DESTINATION lib/tarvel-host)
endif()
# What `validate --memcheck` suppresses of the host's own libraries, beside it (Linux only).
if(NOT WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/host/validate/parent/memcheck.supp"
          DESTINATION lib/tarvel-host)
endif()

if(TARGET tarvel_imgui)
  install(TARGETS tarvel_imgui EXPORT TarvelSDKTargets ARCHIVE DESTINATION lib)
  foreach(header IN ITEMS imgui.h imconfig.h imgui_internal.h imstb_rectpack.h imstb_textedit.h
                          imstb_truetype.h)
    install(FILES "${TARVEL_IMGUI_SOURCE_DIR}/${header}" DESTINATION include/imgui)
  endforeach()
endif()
if(TARVEL_WINDOWS_RUNTIME_PATHS)
  install(FILES ${TARVEL_WINDOWS_RUNTIME_PATHS} DESTINATION bin)
endif()
# A plug-in for Windows is built and tested with the kit alone: the toolchain file, and the Wine
# runner that the toolchain names beside itself as the emulator of the tests.
if(TARVEL_WINDOWS_DIR)
  install(FILES "${TARVEL_WINDOWS_DIR}/mingw-w64-x86_64.cmake" DESTINATION "${TARVEL_KIT_PACKAGE_DIR}")
  install(PROGRAMS "${TARVEL_WINDOWS_DIR}/wine-run" DESTINATION "${TARVEL_KIT_PACKAGE_DIR}")
endif()

# The host's default folders, laid out beside bin/ as in the build tree: an empty host folder,
# and the package folder with the peer plug-in.
install(TARGETS NetcodePlugin LIBRARY DESTINATION package RUNTIME DESTINATION package)
install(DIRECTORY DESTINATION host/plugins)

install(EXPORT TarvelSDKTargets NAMESPACE TarvelSDK:: DESTINATION "${TARVEL_KIT_PACKAGE_DIR}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/TarvelSDKConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_LIST_DIR}/TarvelSDKConfig.cmake"
  "${CMAKE_BINARY_DIR}/TarvelSDKConfigVersion.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/TarvelPlugin.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/TarvelModule.map"
  "${CMAKE_CURRENT_LIST_DIR}/TarvelPluginVersion.rc.in"
  "${CMAKE_CURRENT_LIST_DIR}/TarvelFindImGui.cmake"
  DESTINATION "${TARVEL_KIT_PACKAGE_DIR}")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/plugin-template/"
  DESTINATION share/TarvelSDK/plugin-template
  PATTERN build EXCLUDE)
