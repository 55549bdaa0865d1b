# Dear ImGui 1.86, as imgui::imgui. On Linux it comes from Debian's libimgui-dev (a static
# library, linked into the host and, separately, into every module that draws: each module has
# its own copy of the library's globals and draws into the context the host hands over).
# Cross builds compile the same release from Debian's imgui source package (see cmake/windows/):
# TARVEL_IMGUI_SOURCE_DIR names the sources, and the library compiled from them is the kit's too
# (installed as TarvelSDK::imgui, cmake/TarvelKit.cmake).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/TarvelFindImGui.cmake")

if(TARGET imgui::imgui)
  return()
endif()
if(NOT TARVEL_IMGUI_SOURCE_DIR)
  tarvel_find_debian_imgui(imgui::imgui)
  set(TARVEL_IMGUI_BACKENDS_DIR "/usr/share/doc/libimgui-dev/examples/backends")
  return()
endif()
# The library's own sources; releases before 1.80 have no tables.
set(_tarvel_imgui_sources imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp)
if(NOT EXISTS "${TARVEL_IMGUI_SOURCE_DIR}/imgui_tables.cpp")
  list(REMOVE_ITEM _tarvel_imgui_sources imgui_tables.cpp)
endif()
list(TRANSFORM _tarvel_imgui_sources PREPEND "${TARVEL_IMGUI_SOURCE_DIR}/")
add_library(tarvel_imgui STATIC ${_tarvel_imgui_sources})
if(NOT MSVC)
  # Dear ImGui 1.86 mixes its public and private flag enums, which C++20 deprecates; it is
  # Debian's code, compiled as it is.
  target_compile_options(tarvel_imgui PRIVATE -Wno-deprecated-enum-enum-conversion)
endif()
target_include_directories(tarvel_imgui SYSTEM PUBLIC
  "$<BUILD_INTERFACE:${TARVEL_IMGUI_SOURCE_DIR}>" "$<INSTALL_INTERFACE:include/imgui>")
set_target_properties(tarvel_imgui PROPERTIES EXPORT_NAME imgui)
add_library(imgui::imgui ALIAS tarvel_imgui)
set(TARVEL_IMGUI_BACKENDS_DIR "${TARVEL_IMGUI_SOURCE_DIR}/backends")

# stb's PNG writer, which the host's image outputs use (tarvel_stb_image_write). On Linux it comes with Debian's libstb,
# which libimgui-dev needs anyway; a cross build compiles it for the target from the same
# package's header (libstb-dev), copied into the build tree so that the target's compiler sees
# that one folder and not the build machine's whole /usr/include.
find_file(TARVEL_STB_IMAGE_WRITE_HEADER stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH)
if(NOT TARVEL_STB_IMAGE_WRITE_HEADER)
  message(FATAL_ERROR "stb_image_write.h not found in /usr/include/stb: install Debian's libstb-dev")
endif()
set(_tarvel_stb_include "${CMAKE_BINARY_DIR}/stb-include")
configure_file("${TARVEL_STB_IMAGE_WRITE_HEADER}" "${_tarvel_stb_include}/stb/stb_image_write.h" COPYONLY)
add_library(tarvel_stb_image_write STATIC "${CMAKE_CURRENT_LIST_DIR}/stb_image_write.cpp")
target_include_directories(tarvel_stb_image_write SYSTEM PUBLIC "$<BUILD_INTERFACE:${_tarvel_stb_include}>")
