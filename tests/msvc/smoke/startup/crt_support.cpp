// The parts of MSVC's static run-time libraries (msvcrt.lib, vcruntime.lib) that every image
// built with /MD links in, and that no DLL exports: the initializer sections, the image's exit
// table behind atexit, the stack cookie of /GS, operator new and delete, the type_info vftable
// and _fltused. Written for this build; the Windows SDK and MSVC's libraries are not at hand.
//
// Index of this file:
// [SECTION] Initializer sections
// [SECTION] The image's exit table
// [SECTION] The stack cookie
// [SECTION] Floating point in use
// [SECTION] The type_info vftable
// [SECTION] Operator new and delete
#include "startup.h"

// vcruntime140.dll before the UCRT, which exports some of the same functions in Wine
#pragma comment(lib, "vcruntime.lib")
#pragma comment(lib, "ucrt.lib")
#pragma comment(lib, "kernel32.lib")

extern "C" {

// Declared here, not through stdlib.h, which declares atexit as the DLL's (it is the image's).
__declspec(dllimport) void* __cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void* memory);
__declspec(dllimport) __declspec(noreturn) void __cdecl abort();

//-----------------------------------------------------------------------------
// [SECTION] Initializer sections
//-----------------------------------------------------------------------------
// The compiler puts a pointer to each dynamic initializer into .CRT$XCU (C++) or .CRT$XIU (C);
// the linker sorts the .CRT$X* sections by name, so these bracket them.
#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
__declspec(allocate(".CRT$XIA")) tarvel_pifv __xi_a[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) tarvel_pifv __xi_z[] = {nullptr};
__declspec(allocate(".CRT$XCA")) tarvel_pvfv __xc_a[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) tarvel_pvfv __xc_z[] = {nullptr};

bool tarvel_run_initializers() {
    if (_initterm_e(__xi_a, __xi_z) != 0) {
        return false;
    }
    _initterm(__xc_a, __xc_z);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] The image's exit table
//-----------------------------------------------------------------------------
// atexit registers into a table of the image's own, run when the image ends (a DLL's at its
// unload).
tarvel_onexit_table tarvel_image_onexit_table;

int __cdecl atexit(void(__cdecl* function)()) {
    return _register_onexit_function(&tarvel_image_onexit_table,
                                     reinterpret_cast<int(__cdecl*)()>(function));
}

//-----------------------------------------------------------------------------
// [SECTION] The stack cookie
//-----------------------------------------------------------------------------
// What /GS checks on return from a function with a buffer on its stack.
uintptr_t __security_cookie = 0x00002B992DDFA232ull;
uintptr_t __security_cookie_complement = ~0x00002B992DDFA232ull;

__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
__declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();
__declspec(dllimport) unsigned long long __stdcall GetTickCount64();
__declspec(dllimport) int __stdcall QueryPerformanceCounter(long long* count);

void __cdecl __security_init_cookie() {
    long long counter = 0;
    QueryPerformanceCounter(&counter);
    uintptr_t cookie = static_cast<uintptr_t>(counter) ^ GetTickCount64() ^
                       (static_cast<uintptr_t>(GetCurrentProcessId()) << 32) ^
                       GetCurrentThreadId() ^ reinterpret_cast<uintptr_t>(&counter);
    // The upper 16 bits stay clear, as the CRT's do, so that a cookie never equals an address.
    cookie &= 0x0000FFFFFFFFFFFFull;
    if (cookie == 0x00002B992DDFA232ull || cookie == 0) {
        cookie = 0x00002B992DDFA233ull;
    }
    __security_cookie = cookie;
    __security_cookie_complement = ~cookie;
}

void __cdecl __security_check_cookie(uintptr_t cookie) {
    if (cookie != __security_cookie) {
        // A smashed stack: end the process at once, as the CRT does
        // (FAST_FAIL_STACK_COOKIE_CHECK_FAILURE).
        __fastfail(2);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Floating point in use
//-----------------------------------------------------------------------------
// The compiler references it from every object that uses floating point.
int _fltused = 0x9875;

//-----------------------------------------------------------------------------
// [SECTION] The type_info vftable
//-----------------------------------------------------------------------------
// RTTI's type descriptors point at it; nothing calls through it.
static void* __cdecl tarvel_type_info_scalar_deleting_destructor(void* self, unsigned) {
    return self;
}
extern void*(__cdecl* const tarvel_type_info_vftable[1])(void*, unsigned) = {
    &tarvel_type_info_scalar_deleting_destructor};
}  // extern "C"
#pragma comment(linker, "/alternatename:??_7type_info@@6B@=tarvel_type_info_vftable")

//-----------------------------------------------------------------------------
// [SECTION] Operator new and delete
//-----------------------------------------------------------------------------
// On the UCRT's heap, which is the host's too (/MD).
void* __cdecl operator new(size_t size) {
    for (;;) {
        if (void* memory = malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        // No exceptions here (bad_alloc lives in MSVC's own library): out of memory ends the
        // process, which is what an image of this build may do.
        abort();
    }
}
void* __cdecl operator new[](size_t size) {
    return operator new(size);
}
void __cdecl operator delete(void* memory) noexcept {
    free(memory);
}
void __cdecl operator delete[](void* memory) noexcept {
    free(memory);
}
void __cdecl operator delete(void* memory, size_t) noexcept {
    free(memory);
}
void __cdecl operator delete[](void* memory, size_t) noexcept {
    free(memory);
}
