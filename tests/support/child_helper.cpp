// The program child_process_test.cpp runs: each first argument one thing a child does, so that
// the runner's cases are the same on every platform.
//
//   args A B ...    prints each argument as "[A]" on a line of its own
//   exit N          exits with N
//   echo            copies standard input to standard output
//   env NAME        prints NAME's value, or "(unset)"
//   read FILE       prints what FILE (a name in the working folder) holds
//   interleave      "out 1", "err 1", "out 2", "err 2", each flushed, to alternate streams
//   ready           prints "ready", then sleeps for a minute
//   crash           dies of SIGSEGV (POSIX)
//   orphan          starts `ready` holding its standard output, and exits 0 (POSIX)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <vector>

#if defined(_WIN32)
// After every other header.
#include "core/windows_api.h"
// After windows.h.
#include <shellapi.h>
#else
#include <signal.h>
#include <spawn.h>

extern char** environ;
#endif

namespace {

// The arguments as UTF-8. Windows' narrow argv is in the ANSI code page, which holds no "日本":
// there the wide command line is split again, as every program there splits it.
std::vector<std::string> arguments(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; i < n; ++i) {
        const std::u8string text = std::filesystem::path(wide[i]).u8string();
        out.emplace_back(text.begin(), text.end());
    }
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = arguments(argc, argv);
    const std::string what = args.size() > 1 ? args[1] : "";
    if (what == "args") {
        for (std::size_t i = 2; i < args.size(); ++i)
            std::cout << "[" << args[i] << "]\n";
    } else if (what == "exit" && args.size() > 2) {
        return std::atoi(args[2].c_str());
    } else if (what == "echo") {
        std::cout << std::cin.rdbuf();
    } else if (what == "env" && args.size() > 2) {
        const char* value = std::getenv(args[2].c_str());
        std::cout << (value ? value : "(unset)") << "\n";
    } else if (what == "read" && args.size() > 2) {
        std::ifstream in(args[2], std::ios::binary);
        if (!in)
            return 1;
        std::cout << in.rdbuf();
    } else if (what == "interleave") {
        for (int i = 1; i <= 2; ++i) {
            std::cout << "out " << i << "\n" << std::flush;
            std::cerr << "err " << i << "\n" << std::flush;
        }
    } else if (what == "ready") {
        std::cout << "ready\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::minutes(1));
#if !defined(_WIN32)
    } else if (what == "crash") {
        // The signal's own end, not the sanitizers' handler for it (which reports and aborts).
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    } else if (what == "orphan") {
        char ready[] = "ready";
        char* args[] = {argv[0], ready, nullptr};
        pid_t pid = 0;
        return posix_spawn(&pid, argv[0], nullptr, nullptr, args, environ) == 0 ? 0 : 1;
#endif
    } else {
        std::cerr << "child_helper: unknown: " << what << "\n";
        return 2;
    }
    return 0;
}
