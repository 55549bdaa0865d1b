#include "core/folders.h"

#include <string>
#include <system_error>

#if defined(_WIN32)
#include "core/windows_api.h"
#endif

#if !defined(TARVEL_HOST_FOLDER_FROM_BIN) || !defined(TARVEL_PACKAGE_FOLDER_FROM_BIN)
#error "TARVEL_HOST_FOLDER_FROM_BIN and TARVEL_PACKAGE_FOLDER_FROM_BIN must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace tarvel::host {

namespace {

// A folder named relative to the program's own folder, as plain names joined with '/'.
fs::path besideProgram(const char* fromBin) {
    const fs::path program = executableFile();
    const fs::path relative = fs::path(fromBin).make_preferred();
    if (program.empty())
        return relative;
    return (program.parent_path() / relative).lexically_normal();
}

}  // namespace

fs::path executableFile(const char* argv0) {
    std::error_code ec;
#if defined(_WIN32)
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0)
            break;
        if (n < file.size()) {
            file.resize(n);
            return fs::path(file);
        }
        file.resize(file.size() * 2);
    }
#else
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self;
#endif
    if (argv0 == nullptr || *argv0 == '\0')
        return {};
    return fs::absolute(argv0, ec);
}

fs::path defaultHostFolder() {
    return besideProgram(TARVEL_HOST_FOLDER_FROM_BIN);
}

fs::path defaultPackageFolder() {
    return besideProgram(TARVEL_PACKAGE_FOLDER_FROM_BIN);
}

}  // namespace tarvel::host
