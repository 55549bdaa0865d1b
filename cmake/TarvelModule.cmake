# tarvel_add_module(NAME DESTINATION_DIR [OPEN_EXPORTS] SOURCES...)
#
# This tree's own modules (Tarvel, the NetcodePlugin peer, the tests' probe modules): a plug-in
# module built by tarvel_add_plugin (TarvelPlugin.cmake, which says what a module needs), placed
# in DESTINATION_DIR, under this tree's warning policy. OPEN_EXPORTS as there.
include("${CMAKE_CURRENT_LIST_DIR}/TarvelPlugin.cmake")

function(tarvel_add_module name destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "OPEN_EXPORTS" "" "")
  set(open)
  if(arg_OPEN_EXPORTS)
    set(open OPEN_EXPORTS)
  endif()
  tarvel_add_plugin(${name} OUTPUT_DIRECTORY "${destination}" ${open}
                    SOURCES ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tarvel_warnings)
endfunction()

# Dear ImGui, where it is compiled here (cross builds) rather than taken as Debian's library, is
# linked into the modules that draw.
if(TARGET tarvel_imgui)
  tarvel_relative_paths(tarvel_imgui)
endif()
