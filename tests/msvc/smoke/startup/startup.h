#pragma once
// What the start-up code of an MSVC-ABI image needs from the Universal C Runtime (ucrtbase.dll,
// through Wine's import library), declared here rather than through the CRT's internal headers.
#include <stddef.h>
#include <stdint.h>

extern "C" {

using tarvel_pvfv = void(__cdecl*)();
using tarvel_pifv = int(__cdecl*)();

// The UCRT's table of functions to run at exit, one per image (corecrt_startup.h's
// _onexit_table_t).
struct tarvel_onexit_table {
    tarvel_pvfv* first;
    tarvel_pvfv* last;
    tarvel_pvfv* end;
};

__declspec(dllimport) void __cdecl _initterm(tarvel_pvfv* first, tarvel_pvfv* last);
__declspec(dllimport) int __cdecl _initterm_e(tarvel_pifv* first, tarvel_pifv* last);
__declspec(dllimport) int __cdecl _initialize_onexit_table(tarvel_onexit_table* table);
__declspec(dllimport) int __cdecl _register_onexit_function(tarvel_onexit_table* table,
                                                            int(__cdecl* function)());
__declspec(dllimport) int __cdecl _execute_onexit_table(tarvel_onexit_table* table);

// Defined by crt_support.cpp: the image's own exit table and the stack-cookie set-up.
extern tarvel_onexit_table tarvel_image_onexit_table;
void __cdecl __security_init_cookie();
// Runs the image's C and C++ initializers (the .CRT$XI and .CRT$XC sections); false when a C
// initializer failed.
bool tarvel_run_initializers();
}
