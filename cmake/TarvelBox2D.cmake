# Box2D 2.4.1, as box2d::box2d, for the match's world (host/match). On Linux it comes from
# Debian's libbox2d-dev. Cross builds compile the same release from Debian's box2d source package
# (fetched by tools/windows-build --setup): TARVEL_BOX2D_SOURCE_DIR names the sources.
include_guard(GLOBAL)

if(TARGET box2d::box2d)
  return()
endif()
if(NOT TARVEL_BOX2D_SOURCE_DIR)
  find_package(box2d 2.4.1 CONFIG QUIET)
  if(NOT box2d_FOUND)
    message(FATAL_ERROR "Box2D 2.4.1 not found: install Debian's libbox2d-dev")
  endif()
  return()
endif()
file(GLOB_RECURSE _tarvel_box2d_sources "${TARVEL_BOX2D_SOURCE_DIR}/src/*.cpp")
add_library(tarvel_box2d STATIC ${_tarvel_box2d_sources})
target_include_directories(tarvel_box2d SYSTEM PUBLIC "${TARVEL_BOX2D_SOURCE_DIR}/include")
target_include_directories(tarvel_box2d PRIVATE "${TARVEL_BOX2D_SOURCE_DIR}/src")
target_compile_definitions(tarvel_box2d PUBLIC B2_STATIC)
add_library(box2d::box2d ALIAS tarvel_box2d)
