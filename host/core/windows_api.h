#pragma once
// <windows.h> as this tree includes it: without the min and max macros and the rarely used
// parts. Include it after every other header, so that none of its function-name macros renames
// what those declare. Windows only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
