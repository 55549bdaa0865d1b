# tarvel_find_debian_imgui(TARGET): TARGET, an imported interface for Debian's libimgui-dev (its
# headers' folder TARVEL_IMGUI_INCLUDE_DIR and its library, which needs Debian's stb). This tree
# uses it on Linux (TarvelImGui.cmake), and so does the kit's package on a plug-in author's
# machine (TarvelSDKConfig.cmake).
include_guard(GLOBAL)

function(tarvel_find_debian_imgui target)
  find_path(TARVEL_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(TARVEL_IMGUI_LIBRARY NAMES imgui REQUIRED)
  find_library(TARVEL_STB_LIBRARY NAMES stb REQUIRED)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEL_IMGUI_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${TARVEL_IMGUI_LIBRARY};${TARVEL_STB_LIBRARY}")
endfunction()
