// The entry point of an MSVC-ABI DLL (the linker's default for /DLL): it sets the image's stack
// cookie and exit table up and runs its initializers before DllMain sees DLL_PROCESS_ATTACH,
// and runs the exit table (static destructors, atexit) after DllMain saw DLL_PROCESS_DETACH.
#include "startup.h"

extern "C" {

int __stdcall DllMain(void* instance, unsigned long reason, void* reserved);

// A DLL without a DllMain of its own gets this one, as with MSVC's libraries.
int __stdcall tarvel_default_dll_main(void*, unsigned long, void*) {
    return 1;
}
#pragma comment(linker, "/alternatename:DllMain=tarvel_default_dll_main")

int __stdcall _DllMainCRTStartup(void* instance, unsigned long reason, void* reserved) {
    constexpr unsigned long kProcessDetach = 0;
    constexpr unsigned long kProcessAttach = 1;
    if (reason == kProcessAttach) {
        __security_init_cookie();
        if (_initialize_onexit_table(&tarvel_image_onexit_table) != 0 ||
            !tarvel_run_initializers()) {
            return 0;
        }
        if (!DllMain(instance, reason, reserved)) {
            _execute_onexit_table(&tarvel_image_onexit_table);
            return 0;
        }
        return 1;
    }
    int result = DllMain(instance, reason, reserved);
    if (reason == kProcessDetach) {
        _execute_onexit_table(&tarvel_image_onexit_table);
    }
    return result;
}
}
