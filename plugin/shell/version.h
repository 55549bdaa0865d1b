#pragma once
// The module's version, kept in one place: the registration record's version text (shell.cpp),
// the Windows version resource (Tarvel.rc) and CMake's project version (CMakeLists.txt and
// plugin/CMakeLists.txt read TARVEL_VERSION_TEXT) all come from here. Only #defines, so that
// resource compilers (windres, rc.exe) can include it too.
#define TARVEL_VERSION_MAJOR 1
#define TARVEL_VERSION_MINOR 0
#define TARVEL_VERSION_PATCH 0
#define TARVEL_VERSION_BUILD 43
// The same four numbers as text.
#define TARVEL_VERSION_TEXT "1.0.0.43"
