# The Tarvel plug-in kit, as find_package(TarvelSDK) finds it:
#   TarvelSDK::pluginsdk    the SDK library and its headers (bakkesmod/...)
#   TarvelSDK::module       the BakkesModPlugin base, whose source every module compiles in
#   TarvelSDK::imgui        Dear ImGui of the host's release, for a settings panel
#   TarvelSDK::tarvel-host  the host emulator, which loads, runs and validates plug-ins
#   tarvel_add_plugin(NAME SOURCES ...)   a plug-in module (TarvelPlugin.cmake says what it sets)
#   tarvel_validate_plugin(NAME)          a test that validates it in tarvel-host
# The template in share/TarvelSDK/plugin-template/ of the kit uses all of them.
include("${CMAKE_CURRENT_LIST_DIR}/TarvelSDKTargets.cmake")
# A kit whose Dear ImGui was compiled from sources (the Windows kit) carries the library; the
# Linux kit uses Debian's libimgui-dev, as the host does.
if(NOT TARGET TarvelSDK::imgui)
  include("${CMAKE_CURRENT_LIST_DIR}/TarvelFindImGui.cmake")
  tarvel_find_debian_imgui(TarvelSDK::imgui)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/TarvelPlugin.cmake")
