# Box2D 2.4.1, as box2d::box2d, for the match's world (host/match). On Linux it comes from
# Debian's libbox2d-dev (a shared library). Cross builds compile the same release from Debian's
# box2d source package, fetched by tools/windows-build --setup into build/windows-src/ (or named
# by TARVEL_BOX2D_SOURCE_DIR), as a static library of the host's.
include_guard(GLOBAL)

if(TARGET box2d::box2d)
  return()
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND NOT TARVEL_BOX2D_SOURCE_DIR)
  file(GLOB _tarvel_box2d_dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/build/windows-src/box2d-*")
  list(SORT _tarvel_box2d_dirs)
  list(POP_BACK _tarvel_box2d_dirs _tarvel_box2d_dir)
  if(NOT _tarvel_box2d_dir OR NOT EXISTS "${_tarvel_box2d_dir}/include/box2d/box2d.h")
    message(FATAL_ERROR "No Box2D sources for the Windows build: run tools/windows-build --setup")
  endif()
  set(TARVEL_BOX2D_SOURCE_DIR "${_tarvel_box2d_dir}" CACHE PATH "Box2D sources for the target")
endif()
if(NOT TARVEL_BOX2D_SOURCE_DIR)
  find_package(box2d 2.4.1 CONFIG QUIET)
  if(NOT box2d_FOUND)
    message(FATAL_ERROR "Box2D 2.4.1 not found: install Debian's libbox2d-dev")
  endif()
  return()
endif()
if(NOT EXISTS "${TARVEL_BOX2D_SOURCE_DIR}/include/box2d/box2d.h")
  message(FATAL_ERROR "No Box2D sources in ${TARVEL_BOX2D_SOURCE_DIR}")
endif()
# Debian's source list as its own CMakeLists.txt builds it: every source under src/.
file(GLOB_RECURSE _tarvel_box2d_sources "${TARVEL_BOX2D_SOURCE_DIR}/src/*.cpp")
add_library(tarvel_box2d STATIC ${_tarvel_box2d_sources})
target_include_directories(tarvel_box2d SYSTEM PUBLIC "${TARVEL_BOX2D_SOURCE_DIR}/include")
target_include_directories(tarvel_box2d PRIVATE "${TARVEL_BOX2D_SOURCE_DIR}/src")
add_library(box2d::box2d ALIAS tarvel_box2d)
