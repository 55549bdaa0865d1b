# Dear ImGui 1.86. On Linux it comes from Debian's libimgui-dev (a static library, linked into
# the host and, separately, into every module that draws: each module has its own copy of the
# library's globals and draws into the context the host hands over).
# Cross builds compile the same release from Debian's imgui source package (see cmake/windows/).
if(TARGET imgui::imgui)
  return()
endif()
if(NOT TARVEL_IMGUI_SOURCE_DIR)
  find_path(TARVEL_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(TARVEL_IMGUI_LIBRARY NAMES imgui REQUIRED)
  find_library(TARVEL_STB_LIBRARY NAMES stb REQUIRED)
  add_library(imgui::imgui INTERFACE IMPORTED)
  set_target_properties(imgui::imgui PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEL_IMGUI_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${TARVEL_IMGUI_LIBRARY};${TARVEL_STB_LIBRARY}")
  set(TARVEL_IMGUI_BACKENDS_DIR "/usr/share/doc/libimgui-dev/examples/backends")
else()
  add_library(tarvel_imgui STATIC
    "${TARVEL_IMGUI_SOURCE_DIR}/imgui.cpp"
    "${TARVEL_IMGUI_SOURCE_DIR}/imgui_draw.cpp"
    "${TARVEL_IMGUI_SOURCE_DIR}/imgui_tables.cpp"
    "${TARVEL_IMGUI_SOURCE_DIR}/imgui_widgets.cpp"
    "${TARVEL_IMGUI_SOURCE_DIR}/imgui_demo.cpp")
  target_include_directories(tarvel_imgui SYSTEM PUBLIC "${TARVEL_IMGUI_SOURCE_DIR}")
  add_library(imgui::imgui ALIAS tarvel_imgui)
  set(TARVEL_IMGUI_BACKENDS_DIR "${TARVEL_IMGUI_SOURCE_DIR}/backends")
endif()
