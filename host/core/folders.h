#pragma once
// The default folders of a program of this host. The build tree and the installed kit lay them
// out alike, around the program's bin/ folder:
//
//   bin/tarvel-host[.exe]   the program
//   host/                   the default host folder (its plugins/ holds the modules to load)
//   package/                the default package folder (what bpm_install copies from)
//
// so the defaults are found from the program's own file (module::programFile), never from the
// folder it was built in: no binary carries a build machine's folders, and an installed kit's
// --help shows its own.
#include <filesystem>
#include <string_view>

namespace tarvel::host {

// The default host folder and package folder of the running program.
std::filesystem::path defaultHostFolder();
std::filesystem::path defaultPackageFolder();

// The same as the text --help shows (UTF-8, the platform's separators), made once and kept for
// the program's life.
std::string_view defaultHostFolderText();
std::string_view defaultPackageFolderText();

}  // namespace tarvel::host
