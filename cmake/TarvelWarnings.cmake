# One warning policy for every target of ours: warnings are errors.
add_library(tarvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarvel_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(tarvel_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
