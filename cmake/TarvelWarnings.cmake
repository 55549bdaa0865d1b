# One warning policy for every target of ours: warnings are errors. MSVC, which no machine of
# this project runs (plugin/ is written for it), gets its warnings shown but not made errors, so
# that a first build with it reports them all instead of stopping at the first.
add_library(tarvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarvel_warnings INTERFACE /W4)
else()
  target_compile_options(tarvel_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
