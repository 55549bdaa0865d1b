# One warning policy for every target of ours: warnings are errors. MSVC, which no machine of
# this project runs (plugin/ is written for it), gets its warnings shown but not made errors, so
# that a first build with it reports them all instead of stopping at the first.
add_library(tarvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarvel_warnings INTERFACE /W4)
else()
  target_compile_options(tarvel_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
# GCC 12 warns falsely of overlapping copies inside std::string when it inlines as deeply as -O3
# does (the bench build): a one-character literal assigned, or a literal + a string (GCC bugs
# 105329 and 105651). That one check is off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tarvel_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
