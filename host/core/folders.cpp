#include "core/folders.h"

#include <string>

#include "core/module.h"
#include "core/paths.h"

#if !defined(TARVEL_HOST_FOLDER_FROM_BIN) || !defined(TARVEL_PACKAGE_FOLDER_FROM_BIN)
#error "TARVEL_HOST_FOLDER_FROM_BIN and TARVEL_PACKAGE_FOLDER_FROM_BIN must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace tarvel::host {

namespace {

// A folder named relative to the program's own folder ("../host"). Where the program's file
// cannot be known, the name relative to the current folder.
fs::path besideProgram(const char* fromBin) {
    const fs::path relative = fs::path(fromBin).make_preferred();
    const fs::path program = module::programFile("");
    if (program.empty() || !program.has_parent_path())
        return relative;
    return (program.parent_path() / relative).lexically_normal();
}

}  // namespace

fs::path defaultHostFolder() {
    return besideProgram(TARVEL_HOST_FOLDER_FROM_BIN);
}

fs::path defaultPackageFolder() {
    return besideProgram(TARVEL_PACKAGE_FOLDER_FROM_BIN);
}

std::string_view defaultHostFolderText() {
    static const std::string text = pathText(defaultHostFolder());
    return text;
}

std::string_view defaultPackageFolderText() {
    static const std::string text = pathText(defaultPackageFolder());
    return text;
}

}  // namespace tarvel::host
