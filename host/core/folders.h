#pragma once
// Where a program of this host finds its own files. The build tree and the installed kit lay
// them out alike, around the program's bin/ folder:
//
//   bin/tarvel-host[.exe]   the program
//   host/                   the default host folder (its plugins/ holds the modules to load)
//   package/                the default package folder (what bpm_install copies from)
//
// so the defaults are found from the program's own file, never from the folder it was built in:
// no binary carries a build machine's folders, and an installed kit's --help shows its own.
#include <filesystem>

namespace tarvel::host {

// The running program's own file (/proc/self/exe, GetModuleFileNameW); where the system cannot
// say, argv0 made absolute (empty when there is none).
std::filesystem::path executableFile(const char* argv0 = nullptr);

// The default host folder and package folder of the running program.
std::filesystem::path defaultHostFolder();
std::filesystem::path defaultPackageFolder();

}  // namespace tarvel::host
