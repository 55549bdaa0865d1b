// Reading process-wide state on Windows (process_state.h). What Windows has of it: the working
// folder, the C runtime's umask and its handlers for the C signals, the standard handles, the
// process's priority class and affinity; and, for what an unload leaves behind, the handles the
// process runs and its modules.
//
// Index of this file:
// [SECTION] Platform: the pieces of the quick reading that are the platform's
// [SECTION] The full reading
// [SECTION] Held
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <locale>
#include <set>
#include <vector>

#include "validate/platform/process_state.h"
#include "validate/platform/process_state_platform.h"
// Last: none of its macros renames what the headers above declare.
#include "core/windows_api.h"
// These need windows.h before them.
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace tarvel::validate::state {

namespace {

std::string narrow(const wchar_t* text) {
    return std::filesystem::path(text).string();
}

std::string moduleName(HMODULE module) {
    wchar_t file[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, file, MAX_PATH);
    return n ? std::filesystem::path(std::wstring(file, n)).filename().string() : "?";
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Platform: the pieces of the quick reading that are the platform's
//-----------------------------------------------------------------------------

namespace platform {

int stdioMode(FILE*) {
    return 0;  // the C runtime does not say
}

const void* threadLocale() {
    // 0 asks without changing it.
    return _configthreadlocale(0) == _ENABLE_PER_THREAD_LOCALE ? reinterpret_cast<const void*>(1)
                                                               : nullptr;
}

std::uint64_t environmentDigest() {
    std::uint64_t h = 1469598103934665603ull ^ reinterpret_cast<std::uintptr_t>(_environ);
    for (char** e = _environ; e && *e; ++e)
        h = (h ^ reinterpret_cast<std::uintptr_t>(*e)) * 1099511628211ull;
    return h;
}

std::vector<std::pair<std::string, std::string>> environment() {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** e = _environ; e && *e; ++e) {
        const char* eq = std::strchr(*e + 1, '=');
        out.emplace_back(eq ? std::string(*e, static_cast<std::size_t>(eq - *e)) : std::string(*e),
                         eq ? std::string(eq + 1) : std::string());
    }
    return out;
}

std::string codeName(const void* address) {
    if (!address)
        return "none";
    HMODULE module = nullptr;
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return "code in " + moduleName(module);
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

}  // namespace platform

//-----------------------------------------------------------------------------
// [SECTION] The full reading
//-----------------------------------------------------------------------------

Items readFull() {
    Items out;
    wchar_t folder[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, folder);
    out.push_back({"the working folder", n ? narrow(folder) : "?"});
    const int mask = _umask(0);
    _umask(mask);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    out.push_back({"umask", octal});
    static const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
        {SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}, {SIGABRT, "SIGABRT"}};
    for (const auto& [s, name] : signals) {
        // The C runtime says a handler only by setting one: the old one is put back at once.
        auto previous = std::signal(s, SIG_DFL);
        std::signal(s, previous);
        const std::string value =
            previous == SIG_DFL ? "SIG_DFL"
            : previous == SIG_IGN
                ? "SIG_IGN"
                : "handled by " + platform::codeName(reinterpret_cast<const void*>(previous));
        out.push_back({std::string("signal ") + name, value});
    }
    static const std::pair<DWORD, const char*> handles[] = {{STD_INPUT_HANDLE, "standard input"},
                                                            {STD_OUTPUT_HANDLE, "standard output"},
                                                            {STD_ERROR_HANDLE, "standard error"}};
    for (const auto& [which, name] : handles) {
        HANDLE h = GetStdHandle(which);
        const DWORD type = h && h != INVALID_HANDLE_VALUE ? GetFileType(h) : FILE_TYPE_UNKNOWN;
        char text[64];
        std::snprintf(text, sizeof text, "handle 0x%llx, type %lu",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)),
                      static_cast<unsigned long>(type));
        out.push_back({name, text});
    }
    out.push_back({"priority class", std::to_string(GetPriorityClass(GetCurrentProcess()))});
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        out.push_back({"CPU affinity", std::to_string(static_cast<unsigned long long>(process))});
    out.push_back({"error mode", std::to_string(GetErrorMode())});
    out.push_back({"C++ streams in sync with stdio (std::ios::sync_with_stdio)",
                   std::ios::sync_with_stdio(true) ? "on" : "off"});
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Held
//-----------------------------------------------------------------------------

std::string fullFingerprint() {
    // The reading itself is few calls here: its text is its fingerprint.
    std::string out;
    for (const Item& item : readFull()) {
        out += item.name;
        out += '\0';
        out += item.value;
        out += '\0';
    }
    return out;
}

std::map<std::uint64_t, ThreadTime> threadTimes() {
    return {};
}

std::uint64_t threadId() {
    return GetCurrentThreadId();
}

ThreadClock threadClock() {
    return {};
}

// Children are not read on Windows (the job object ends them with the child).
bool readsChildProcesses() {
    return false;
}

void endChildProcess(const std::string&) {}

namespace {

// The ids of this process's threads, from one system call (the system's list of processes and
// their threads). A tool-help snapshot says the same, but Wine maps and unmaps its view for every
// entry read, threads of other processes included: a few hundred calls to its server a reading.
using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
constexpr int kSystemProcessInformation = 5;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// False when the system would not say (nothing is added then).
bool ownThreadsQuickly(std::set<std::string>& out) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return false;
    // Kept between readings: it grows to the system's list once.
    static std::vector<unsigned char> buffer(std::size_t{256} << 10);
    LONG status = kInfoLengthMismatch;
    for (int attempt = 0; attempt < 8 && status == kInfoLengthMismatch; ++attempt) {
        ULONG needed = 0;
        status = query(kSystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                       &needed);
        if (status == kInfoLengthMismatch)
            buffer.resize(
                std::max<std::size_t>(buffer.size() * 2, needed + (std::size_t{64} << 10)));
    }
    if (status < 0)
        return false;
    const auto self = static_cast<std::uintptr_t>(GetCurrentProcessId());
    for (std::size_t at = 0; at + sizeof(SYSTEM_PROCESS_INFORMATION) <= buffer.size();) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(&buffer[at]);
        if (reinterpret_cast<std::uintptr_t>(process->UniqueProcessId) == self) {
            // The process's threads follow its entry.
            const auto* threads = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(process + 1);
            const std::size_t room =
                (buffer.size() - at - sizeof *process) / sizeof(SYSTEM_THREAD_INFORMATION);
            for (ULONG i = 0; i < process->NumberOfThreads && i < room; ++i)
                out.insert(std::to_string(
                    reinterpret_cast<std::uintptr_t>(threads[i].ClientId.UniqueThread)));
            return true;
        }
        if (process->NextEntryOffset == 0)
            return false;
        at += process->NextEntryOffset;
    }
    return false;
}

// The threads of this process: from the one call where the system says, else from a tool-help
// snapshot, so that a thread left behind is never missed for want of the quick way.
void ownThreads(std::set<std::string>& out) {
    if (ownThreadsQuickly(out))
        return;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            out.insert(std::to_string(entry.th32ThreadID));
    }
    CloseHandle(snapshot);
}

}  // namespace

Held readHeld() {
    // Handles come and go with the host's own work (a count says nothing of whose): threads and
    // modules only.
    Held held;
    ownThreads(held.threads);
    HMODULE modules[1024];
    DWORD needed = 0;
    if (EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) {
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
            wchar_t file[MAX_PATH];
            if (const DWORD n = GetModuleFileNameW(modules[i], file, MAX_PATH))
                held.libraries.insert(std::filesystem::path(std::wstring(file, n)).string());
        }
    }
    return held;
}

std::size_t openDescriptors() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

std::size_t descriptorLimit() {
    return 0;  // no such limit here
}

}  // namespace tarvel::validate::state
