# Cross-compiling for Windows x86-64 in MSVC's ABI with Debian's LLVM 14: clang-cl for C and
# C++ (x86_64-pc-windows-msvc), lld-link, llvm-rc for resource scripts, llvm-lib for static
# libraries, and Wine's UCRT and Windows headers (Debian's libwine-dev) in place of the Windows
# SDK's and MSVC's, which no Debian package carries. There is no C++ standard library for this
# ABI here: what builds with this toolchain is core C++ and C (tests/msvc/smoke).
#
# Wine's import libraries (ucrtbase, vcruntime140, kernel32, ...) are in TARVEL_WINE_LIB_DIR,
# under Wine's names (libucrtbase.a); a project gives the linker MSVC's names for them (see
# tests/msvc/smoke/CMakeLists.txt), and the static start-up code MSVC's msvcrt.lib would bring.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TARVEL_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET ${TARVEL_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${TARVEL_MSVC_TRIPLE})
set(CMAKE_LINKER lld-link-14 CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_AR llvm-lib-14 CACHE FILEPATH "")
set(CMAKE_MT llvm-mt-14 CACHE FILEPATH "")
set(CMAKE_DLLTOOL llvm-dlltool-14 CACHE FILEPATH "")

set(TARVEL_WINE_INCLUDE_DIR /usr/include/wine/wine)
set(TARVEL_WINE_LIB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
# The C runtime's headers and the Windows headers as system headers; no %INCLUDE% (/X). Wine's
# headers make WCHAR char16_t unless told that wchar_t is 16 bits wide, as it is in this ABI.
set(_tarvel_msvc_flags "/X -imsvc ${TARVEL_WINE_INCLUDE_DIR}/msvcrt -imsvc ${TARVEL_WINE_INCLUDE_DIR}/windows -DWINE_UNICODE_NATIVE")
set(CMAKE_C_FLAGS_INIT "${_tarvel_msvc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_tarvel_msvc_flags}")
set(CMAKE_RC_FLAGS_INIT "/I ${TARVEL_WINE_INCLUDE_DIR}/windows")
# No manifest (no mt.exe step), and no oldnames.lib (the POSIX names' aliases, which nothing
# here uses and Wine does not ship).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "/manifest:no /nodefaultlib:oldnames.lib")
endforeach()
# What the compiler asks for by name (/DEFAULTLIB), never CMake's list of Windows SDK libraries.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")

# CMake's checks of the compiler build static libraries: a program needs the start-up library,
# which the project builds.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${TARVEL_WINE_LIB_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
