// The loader of the MSVC-ABI smoke module, itself an MSVC-ABI program: it loads the module as
// the host does (LoadLibraryExW with the host's search flags), reads the registration record by
// its bytes, calls the entries and the instance's virtual operations, reaches the settings
// interface by a run-time cast, has the module draw its panel into a Dear ImGui context of the
// loader's own, reads the version resource as Windows does and unloads the module.
//
//   smoke_loader MODULE.dll SOURCE_PATH VERSION
//
// SOURCE_PATH is the record's expected source path, VERSION the expected version (A.B.C.D).
// Prints one line per check, PASSED or FAILED with what was found, and a last line
// "N passed, N failed"; the exit status is 0 only when every check passed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "imgui.h"
#include "smoke_instance.h"

// The few Windows functions the loader calls, declared as the Windows SDK declares them (Wine's
// windows.h defines an intrinsic that clang-cl 14 has built in, and does not compile with it).
extern "C" {
using HMODULE = void*;
__declspec(dllimport) HMODULE
    __stdcall LoadLibraryExW(const wchar_t* name, void* file, unsigned long flags);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HMODULE module);
__declspec(dllimport) HMODULE __stdcall GetModuleHandleW(const wchar_t* name);
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) unsigned long __stdcall GetFullPathNameW(const wchar_t* name,
                                                               unsigned long size, wchar_t* buffer,
                                                               wchar_t** file);
__declspec(dllimport) int __stdcall MultiByteToWideChar(unsigned codePage, unsigned long flags,
                                                        const char* text, int length, wchar_t* wide,
                                                        int wideLength);
__declspec(dllimport) unsigned long __stdcall GetFileVersionInfoSizeW(const wchar_t* file,
                                                                      unsigned long* ignored);
__declspec(dllimport) int __stdcall GetFileVersionInfoW(const wchar_t* file, unsigned long ignored,
                                                        unsigned long size, void* data);
__declspec(dllimport) int __stdcall VerQueryValueW(const void* block, const wchar_t* key,
                                                   void** value, unsigned* length);
}
#pragma comment(lib, "kernel32.lib")
#pragma comment(lib, "version.lib")

namespace {

constexpr unsigned long kLoadLibrarySearchDllLoadDir = 0x00000100;
constexpr unsigned long kLoadLibrarySearchDefaultDirs = 0x00001000;
constexpr unsigned kUtf8 = 65001;

struct FixedFileInfo {  // VS_FIXEDFILEINFO
    unsigned long signature, structVersion, fileVersionMS, fileVersionLS, productVersionMS,
        productVersionLS, fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype, fileDateMS,
        fileDateLS;
};

using CreateEntry = void* (*)();
using ReleaseEntry = void (*)();

int passed = 0;
int failed = 0;

void Report(bool ok, const char* check, const char* found) {
    if (ok) {
        ++passed;
        printf("PASSED %s\n", check);
    } else {
        ++failed;
        printf("FAILED %s: %s\n", check, found);
    }
}

// A field of the record at its offset, read by its bytes: the layout itself is what is checked.
template <typename T>
T At(const void* record, size_t offset) {
    T value;
    memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

bool SameText(const char* text, const char* expected) {
    return text != nullptr && strcmp(text, expected) == 0;
}

// A resource string (UTF-16) against an ASCII text.
bool SameWide(const wchar_t* text, const char* expected) {
    if (text == nullptr) {
        return false;
    }
    for (; *expected != '\0'; ++text, ++expected) {
        if (*text != static_cast<wchar_t>(*expected)) {
            return false;
        }
    }
    return *text == L'\0';
}

// The instance in the slot getPlugin returns: its element pointer comes first.
smoke::PluginBase* InstanceIn(void* slot) {
    return slot == nullptr ? nullptr : *static_cast<smoke::PluginBase**>(slot);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: smoke_loader MODULE.dll SOURCE_PATH VERSION\n");
        return 2;
    }
    const char* expectedSource = argv[2];
    const char* expectedVersion = argv[3];
    char found[512];

    wchar_t given[1024];
    wchar_t path[1024];
    if (MultiByteToWideChar(kUtf8, 0, argv[1], -1, given, 1024) == 0 ||
        GetFullPathNameW(given, 1024, path, nullptr) == 0) {
        fprintf(stderr, "smoke_loader: %s: not a path\n", argv[1]);
        return 2;
    }

    // --- load, as the host loads a plug-in
    HMODULE module =
        LoadLibraryExW(path, nullptr, kLoadLibrarySearchDllLoadDir | kLoadLibrarySearchDefaultDirs);
    snprintf(found, sizeof found, "LoadLibraryExW failed, error %lu", GetLastError());
    Report(module != nullptr, "load", found);
    if (module == nullptr) {
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }
    const void* record = GetProcAddress(module, "exports");
    auto create = reinterpret_cast<CreateEntry>(GetProcAddress(module, "getPlugin"));
    auto release = reinterpret_cast<ReleaseEntry>(GetProcAddress(module, "deleteMe"));
    Report(record != nullptr && create != nullptr && release != nullptr, "exports",
           "exports, getPlugin or deleteMe is not exported under its plain name");
    if (record == nullptr || create == nullptr || release == nullptr) {
        FreeLibrary(module);
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }

    // --- the record: 32-bit integers at 0 and 40, 8-byte pointers, little-endian
    {
        const auto* bytes = static_cast<const unsigned char*>(record);
        const bool version95 = bytes[0] == 95 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
        snprintf(found, sizeof found, "SDK version bytes %u %u %u %u", bytes[0], bytes[1], bytes[2],
                 bytes[3]);
        Report(version95, "record.version", found);
        const bool type1 = bytes[40] == 1 && bytes[41] == 0 && bytes[42] == 0 && bytes[43] == 0;
        snprintf(found, sizeof found, "plug-in type bytes %u %u %u %u", bytes[40], bytes[41],
                 bytes[42], bytes[43]);
        Report(type1, "record.type", found);
        const char* texts[4] = {At<const char*>(record, 8), At<const char*>(record, 16),
                                At<const char*>(record, 24), At<const char*>(record, 32)};
        const bool textsRight = SameText(texts[0], expectedSource) &&
                                SameText(texts[1], "Tarvel") && SameText(texts[2], "Tarvel") &&
                                SameText(texts[3], expectedVersion);
        snprintf(found, sizeof found, "source \"%s\", class \"%s\", name \"%s\", version \"%s\"",
                 texts[0] ? texts[0] : "(null)", texts[1] ? texts[1] : "(null)",
                 texts[2] ? texts[2] : "(null)", texts[3] ? texts[3] : "(null)");
        Report(textsRight, "record.texts", found);
        const bool entries = At<void*>(record, 48) == reinterpret_cast<void*>(create) &&
                             At<void*>(record, 56) == reinterpret_cast<void*>(release);
        Report(entries, "record.entries",
               "the record's entries at 48 and 56 are not the exported getPlugin and deleteMe");
    }

    // --- the entries and the instance's lifetime
    int destroyed = 0;
    release();  // before any getPlugin: nothing to release
    void* slot = create();
    smoke::PluginBase* instance = InstanceIn(slot);
    const bool once = instance != nullptr && create() == slot && InstanceIn(slot) == instance;
    Report(once, "create", "getPlugin gave no instance, or another slot or instance the 2nd time");
    if (instance == nullptr) {
        FreeLibrary(module);
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }

    // --- virtual calls through the first base, a run-time cast to the second
    instance->onLoad();
    instance->onUnload();
    snprintf(found, sizeof found, "%d onLoad and %d onUnload counted", instance->loads,
             instance->unloads);
    Report(instance->loads == 1 && instance->unloads == 0, "virtual-calls", found);
    auto* settings = dynamic_cast<smoke::SettingsWindow*>(instance);
    auto* complete = dynamic_cast<smoke::Instance*>(instance);
    const bool cast = settings != nullptr && complete != nullptr &&
                      static_cast<smoke::SettingsWindow*>(complete) == settings &&
                      static_cast<void*>(settings) != static_cast<void*>(instance) &&
                      SameText(settings->GetSettingsName(), "Tarvel");
    Report(cast, "run-time-cast",
           "the settings interface was not reached from the first base, or names no \"Tarvel\"");
    if (complete == nullptr || settings == nullptr) {
        FreeLibrary(module);
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }
    smoke::InstanceState& state = complete->state;
    state.destroyed = &destroyed;

    // --- the panel, drawn by the module's Dear ImGui into the loader's context
    {
        ImGuiContext* context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        settings->AttachImGuiContext(reinterpret_cast<uintptr_t>(context));
        int vertices = 0;
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            ImGui::Begin("Tarvel");
            settings->DrawSettings();
            ImGui::End();
            ImGui::Render();
            vertices = ImGui::GetDrawData()->TotalVtxCount;
        }
        const uintptr_t expected = reinterpret_cast<uintptr_t>(context);
        const bool drawn = state.attachedContext == expected && state.drawnInContext == expected &&
                           state.framesDrawn == 2 && vertices > 0;
        snprintf(found, sizeof found, "attached %s, drawn in %s, %d frames, %d vertices",
                 state.attachedContext == expected ? "the context" : "another",
                 state.drawnInContext == expected ? "the context" : "another", state.framesDrawn,
                 vertices);
        Report(drawn, "settings-panel", found);
        Report(state.imguiLayoutMatches, "imgui-layout",
               "the module's Dear ImGui is of another release or data layout than the loader's");
        ImGui::DestroyContext(context);
    }

    // --- release, twice; a new instance after it
    release();
    snprintf(found, sizeof found, "slot %s, %d destroyed", InstanceIn(slot) ? "full" : "empty",
             destroyed);
    const bool released = InstanceIn(slot) == nullptr && destroyed == 1;
    release();
    Report(released && destroyed == 1, "release", found);
    void* again = create();
    smoke::PluginBase* fresh = InstanceIn(again);
    auto* freshComplete = fresh ? dynamic_cast<smoke::Instance*>(fresh) : nullptr;
    const bool recreated = again == slot && freshComplete != nullptr &&
                           freshComplete->state.serial == 2 && fresh->loads == 0;
    Report(recreated, "create-after-release",
           "getPlugin after deleteMe did not make a new instance with fresh values");
    if (freshComplete != nullptr) {
        freshComplete->state.destroyed = &destroyed;
    }

    // --- the version resource, as Windows reads it
    {
        unsigned long ignored = 0;
        const unsigned long size = GetFileVersionInfoSizeW(path, &ignored);
        void* info = size > 0 ? malloc(size) : nullptr;
        bool numbers = false;
        bool strings = info != nullptr && GetFileVersionInfoW(path, 0, size, info) != 0;
        FixedFileInfo* fixed = nullptr;
        unsigned length = 0;
        char text[64] = "(none)";
        if (strings && VerQueryValueW(info, L"\\", reinterpret_cast<void**>(&fixed), &length) &&
            length == sizeof(FixedFileInfo) && fixed->signature == 0xFEEF04BDu) {
            snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->fileVersionMS >> 16,
                     fixed->fileVersionMS & 0xFFFF, fixed->fileVersionLS >> 16,
                     fixed->fileVersionLS & 0xFFFF);
            numbers = strcmp(text, expectedVersion) == 0 &&
                      fixed->productVersionMS == fixed->fileVersionMS &&
                      fixed->productVersionLS == fixed->fileVersionLS && fixed->fileType == 2;
        }
        snprintf(found, sizeof found, "file version %s", text);
        Report(numbers, "version-resource.numbers", found);
        const wchar_t* keys[3] = {L"\\StringFileInfo\\040904b0\\FileVersion",
                                  L"\\StringFileInfo\\040904b0\\ProductVersion",
                                  L"\\StringFileInfo\\040904b0\\OriginalFilename"};
        for (int i = 0; i < 3 && strings; ++i) {
            wchar_t* value = nullptr;
            strings = VerQueryValueW(info, keys[i], reinterpret_cast<void**>(&value), &length) &&
                      SameWide(value, i < 2 ? expectedVersion : "Tarvel.dll");
        }
        Report(strings, "version-resource.strings",
               "FileVersion, ProductVersion or OriginalFilename is not the expected text");
        free(info);
    }

    // --- unload without deleteMe: the module's static clean-up destroys the instance
    const int before = destroyed;
    FreeLibrary(module);
    const bool gone = GetModuleHandleW(path) == nullptr;
    snprintf(found, sizeof found, "%s, %d instance(s) destroyed at FreeLibrary",
             gone ? "module unloaded" : "module still loaded", destroyed - before);
    Report(gone && destroyed - before == 1, "unload", found);

    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
