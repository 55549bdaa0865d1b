#pragma once
// Declaration-only stand-ins for the parts of the C++ standard library that the SDK headers
// name (std::string, std::shared_ptr, std::function, std::vector, std::filesystem::path,
// std::move, the integer types). They exist so that clang can parse the SDK headers and
// decorate the names of the SDK's functions for a standard library that is not on this machine
// (MSVC's), and so that code of the plug-in that needs no standard library compiles against the
// real SDK headers with clang-cl. Nothing here has a body: code that used one of these classes
// would not link.
//
// A name's decoration depends on the library's namespaces and class keys, which these follow:
//   MSVC's STL (_MSC_VER): everything directly in std; char_traits is a struct, the rest classes.
//   GCC's libstdc++ (otherwise): basic_string and filesystem::path in the inline namespace
//     __cxx11, which carries the ABI tag "cxx11" (a function returning either gets it too).
#if defined(_MSC_VER)
#define TARVEL_STANDIN_CXX11_BEGIN
#define TARVEL_STANDIN_CXX11_END
#else
#define TARVEL_STANDIN_CXX11_BEGIN inline namespace __cxx11 __attribute__((__abi_tag__("cxx11"))) {
#define TARVEL_STANDIN_CXX11_END }
#endif
