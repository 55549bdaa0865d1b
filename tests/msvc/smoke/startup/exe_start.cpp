// The entry point of an MSVC-ABI console program (the linker's default for a program with
// main): the C runtime's arguments and environment, the stack cookie, the initializers, main,
// the program's exit table, then exit with main's status.
#include "startup.h"

extern "C" {

int main(int argc, char** argv);

__declspec(dllimport) void __cdecl _set_app_type(int type);
__declspec(dllimport) int __cdecl _configure_narrow_argv(int mode);
__declspec(dllimport) int __cdecl _initialize_narrow_environment();
__declspec(dllimport) int* __cdecl __p___argc();
__declspec(dllimport) char*** __cdecl __p___argv();
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

void __cdecl mainCRTStartup() {
    constexpr int kConsoleApp = 1;      // _crt_console_app
    constexpr int kUnexpandedArgv = 1;  // _crt_argv_unexpanded_arguments
    __security_init_cookie();
    _set_app_type(kConsoleApp);
    if (_configure_narrow_argv(kUnexpandedArgv) != 0 || _initialize_narrow_environment() != 0 ||
        _initialize_onexit_table(&tarvel_image_onexit_table) != 0 || !tarvel_run_initializers()) {
        exit(255);
    }
    int status = main(*__p___argc(), *__p___argv());
    _execute_onexit_table(&tarvel_image_onexit_table);
    exit(status);
}
}
