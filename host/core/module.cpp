#include "core/module.h"

#ifdef _WIN32
#include "core/windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace tarvel::host::module {

#ifdef _WIN32

namespace {
std::string lastErrorText() {
    DWORD code = GetLastError();
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}
}  // namespace

void* open(const std::filesystem::path& file, std::string* error) {
    if (std::optional<std::string> cut = cutShort(file)) {
        if (error)
            *error = *cut;
        return nullptr;
    }
    // The DLLs a module imports are looked for in the module's own folder first, then beside the
    // host and in the system folder, never in the current folder or along PATH. Those the host
    // has loaded already (pluginsdk.dll, the C++ runtime) are bound to the loaded copies,
    // wherever the module lies. The module's folder is searched only for a full path.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    // Wine would load a module whose imports do not resolve (binding the missing functions to
    // stubs), where Windows refuses it: it is refused here first, the same way on both.
    if (std::optional<std::string> why = unresolvedImports(ec ? file : full)) {
        if (error)
            *error = std::move(*why);
        return nullptr;
    }
    HMODULE handle =
        LoadLibraryExW((ec ? file : full).wstring().c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!handle && error)
        *error = lastErrorText();
    return reinterpret_cast<void*>(handle);
}

void* symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void* handle) {
    if (handle)
        FreeLibrary(static_cast<HMODULE>(handle));
}

std::filesystem::path programFile(const char* argv0) {
    wchar_t file[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, file, sizeof file / sizeof file[0]);
    if (n == 0 || n >= sizeof file / sizeof file[0]) {
        std::error_code ec;
        return std::filesystem::absolute(argv0, ec);
    }
    return std::filesystem::path(std::wstring(file, n));
}

#else

void* open(const std::filesystem::path& file, std::string* error) {
    if (std::optional<std::string> cut = cutShort(file)) {
        if (error)
            *error = *cut;
        return nullptr;
    }
    // RTLD_LOCAL: each module's symbols stay its own, as with DLLs; RTLD_NOW: a module with a
    // missing symbol is refused at load, not halfway through a game.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown loader error";
        // The loader's text starts with the file's name, which the caller's line names already.
        const std::string prefix = file.string() + ": ";
        if (error->starts_with(prefix))
            error->erase(0, prefix.size());
    }
    return handle;
}

void* symbol(void* handle, const char* name) {
    return dlsym(handle, name);
}

void close(void* handle) {
    if (handle)
        dlclose(handle);
}

std::filesystem::path programFile(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::absolute(argv0, ec) : self;
}

#endif

}  // namespace tarvel::host::module
