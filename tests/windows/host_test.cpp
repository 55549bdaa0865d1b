// tarvel-host.exe as a Windows user runs it (under Wine in the cross build): started with a wide
// command line, as Windows starts every program, from folders whose names the ANSI code page
// cannot hold; the paths it prints; the DLLs a module brings along; what the build leaves out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/paths.h"
#include "ui/messages.h"

#include "core/windows_api.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using tarvel::host::pathFromText;
using tarvel::host::pathText;

// A path as UTF-8 text, its separators as they are (pathText would make them all '\\').
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Runs tarvel-host.exe with these arguments (Windows gets them as one wide command line, each
// quoted) and collects what it prints, standard error with standard output.
Ran RunHost(const std::vector<fs::path>& args) {
    tarvel::test::Command command{.program = pathFromText(TARVEL_HOST_EXE).make_preferred(),
                                  .mergeErrors = true};
    for (const fs::path& arg : args)
        command.arguments.push_back(Utf8(arg));
    return tarvel::test::run(std::move(command));
}

bool Contains(const std::string& output, const std::string& line) {
    return output.find(line + "\n") != std::string::npos;
}

class WindowsHost : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("tarvel-windows-" + std::to_string(GetCurrentProcessId()) + "-" + test->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A script file in FOLDER holding these lines.
    static fs::path Script(const fs::path& folder, const std::vector<std::string>& lines) {
        const fs::path file = folder / "script.tvs";
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\n";
        return file;
    }
    fs::path root_;
};

// Folders named in a script the ANSI code page cannot write, given with either separator: the
// module loads from there, the netcode client's install lands there, and every path the host
// prints is that folder in UTF-8 with one separator throughout.
TEST_F(WindowsHost, AnyFolderNameWorksAndPrintsWithOneSeparator) {
    struct Case {
        const char* folder;  // UTF-8
        bool slashes;        // given to the host with '/' rather than '\'
    };
    const Case cases[] = {
        {"日本", true}, {"日本", false}, {"plain", true}, {"Ünïcödé folder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.slashes ? " with /" : " with \\"));
        // A folder of its own for each case, named as the case says.
        const fs::path host = root_ / std::to_string(&c - cases) / pathFromText(c.folder) / "host";
        fs::create_directories(host / "plugins");
        fs::copy_file(pathFromText(TARVEL_MODULE_FILE), host / "plugins" / "Tarvel.dll");
        const fs::path script =
            Script(host.parent_path(), {"plugin load Tarvel", "sim wait 4", "plugin list"});
        const fs::path given = c.slashes ? fs::path(host.generic_wstring()) : host;
        const Ran run =
            RunHost({"--host-folder", given, "--package-folder",
                     pathFromText(TARVEL_PACKAGE_FOLDER), "--script", script, "--strict"});
        EXPECT_EQ(run.exit, exitCode(0)) << run.output;
        EXPECT_TRUE(
            Contains(run.output, "plugin: loaded Tarvel (Tarvel " TARVEL_EXPECTED_VERSION ")"))
            << run.output;
        const std::string installed = pathText(host / "plugins" / "NetcodePlugin.dll");
        EXPECT_EQ(installed.find('/'), std::string::npos) << installed;
        EXPECT_TRUE(Contains(run.output, "bpm_install: installed package 166 as " + installed))
            << run.output;
        EXPECT_TRUE(Contains(run.output, "plugin: loaded NetcodePlugin (NetcodePlugin 1.0.0)"))
            << run.output;
        EXPECT_TRUE(fs::is_regular_file(host / "plugins" / "NetcodePlugin.dll"));
    }
}

// The validator with every folder it hands its children (the temporary one, the package folder)
// named in what the ANSI code page cannot write: each child gets them whole, loads the module,
// installs NetcodePlugin from the package folder and passes.
TEST_F(WindowsHost, TheValidatorsChildrenTakeAnyFolderName) {
    const fs::path folder = root_ / pathFromText("日本");
    fs::create_directories(folder / "temp");
    fs::copy(pathFromText(TARVEL_PACKAGE_FOLDER), folder / "package", fs::copy_options::recursive);
    fs::copy_file(pathFromText(TARVEL_MODULE_FILE), folder / "Tarvel.dll");
    tarvel::test::Command command{
        .program = pathFromText(TARVEL_HOST_EXE).make_preferred(),
        .arguments = {"validate", Utf8(folder / "Tarvel.dll"), "--strictness", "1", "--seed", "1",
                      "--only", "record,messages", "--package-folder", Utf8(folder / "package"),
                      "--repro-dir", Utf8(folder / "repro")},
        .environment = {"TMP=" + Utf8(folder / "temp"), "TEMP=" + Utf8(folder / "temp")},
        .mergeErrors = true};
    const Ran run = tarvel::test::run(std::move(command));
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_NE(run.output.find("2 passed, 0 failed"), std::string::npos) << run.output;
}

// A module that imports a DLL of its own, beside it in the plugins folder: Windows finds it there
// (neither the host's folder nor the current one holds it), and the C++ runtime and pluginsdk.dll
// it imports too are the host's own, though the plugins folder holds no copy of them.
TEST_F(WindowsHost, AModuleFindsTheDllsBesideIt) {
    const fs::path plugins = root_ / "host" / "plugins";
    fs::create_directories(plugins);
    for (const char* file : {"DependentProbe.dll", "TarvelHelper.dll"})
        fs::copy_file(pathFromText(TARVEL_DEPENDENT_DIR) / file, plugins / file);
    const fs::path script = Script(root_, {"plugin load DependentProbe"});
    const Ran run = RunHost({"--host-folder", root_ / "host", "--script", script, "--strict"});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_TRUE(Contains(run.output, "DependentProbe: the helper answers 42")) << run.output;
    EXPECT_TRUE(Contains(run.output, "plugin: loaded DependentProbe (DependentProbe 1.0)"))
        << run.output;
}

// A module whose imports do not resolve against the DLLs it would load with is refused before
// the loader is given it (Wine would bind each missing function to a stub and load it), with
// one line naming what is missing; none of its code runs. The validator refuses it with the
// same line.
TEST_F(WindowsHost, AModuleWhoseImportsDoNotResolveIsRefusedBeforeItsCodeRuns) {
    struct Case {
        const char* plugin;
        std::vector<const char*> files;  // copied into plugins/
        const char* missing;
    };
    const Case cases[] = {
        {"MissingImportProbe",
         {"MissingImportProbe.dll"},
         "pluginsdk.dll has no ?IsNull@CVarWrapper@@QEBA_NXZ, tarvelNoSuchSdkFunction"},
        // Its own DLL left out of the plugins folder.
        {"DependentProbe", {"DependentProbe.dll"}, "TarvelHelper.dll is not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const fs::path host = root_ / c.plugin / "host";
        fs::create_directories(host / "plugins");
        for (const char* file : c.files)
            fs::copy_file(pathFromText(TARVEL_DEPENDENT_DIR) / file, host / "plugins" / file);
        const fs::path module = host / "plugins" / (std::string(c.plugin) + ".dll");
        const std::string line =
            "plugin load " + std::string(c.plugin) + ": cannot open " + pathText(module) +
            ": its imports do not resolve against the DLLs it would load with: " + c.missing;
        const fs::path script =
            Script(host.parent_path(), {"plugin load " + std::string(c.plugin)});
        const Ran run = RunHost({"--host-folder", host, "--script", script, "--strict"});
        EXPECT_EQ(run.exit, exitCode(1)) << run.output;
        EXPECT_TRUE(Contains(run.output, line)) << run.output;
        EXPECT_EQ(run.output.find("its code ran"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("plugin: loaded"), std::string::npos) << run.output;
    }

    const fs::path module =
        root_ / "MissingImportProbe" / "host" / "plugins" / "MissingImportProbe.dll";
    const Ran validation = RunHost({"validate", module, "--strictness", "1", "--seed", "1",
                                    "--only", "record", "--repro-dir", root_ / "repro"});
    EXPECT_EQ(validation.exit, exitCode(1)) << validation.output;
    EXPECT_NE(validation.output.find("FAILED record"), std::string::npos) << validation.output;
    EXPECT_NE(validation.output.find("its imports do not resolve against the DLLs it would load "
                                     "with: pluginsdk.dll has no ?IsNull@CVarWrapper@@QEBA_NXZ, "
                                     "tarvelNoSuchSdkFunction"),
              std::string::npos)
        << validation.output;
    EXPECT_EQ(validation.output.find("its code ran"), std::string::npos) << validation.output;
}

// This build has neither the OpenGL renderer nor the window. The screenshot says so, in the
// words the Linux build without the renderer uses; the plot, drawn on the CPU, is written all
// the same; and the usage offers no window.
TEST_F(WindowsHost, WhatTheBuildLeavesOutIsSaidOneWay) {
    const fs::path script = Script(root_, {});
    const Ran run = RunHost({"--script", script, "--screenshot", root_ / "settings.png", "--plot",
                             root_ / "speeds.png"});
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    const std::string why = tarvel::ui::text::kNoRenderer;
    EXPECT_TRUE(Contains(run.output, "tarvel-host: screenshot " + pathText(root_ / "settings.png") +
                                         " not written: " + why))
        << run.output;
    EXPECT_TRUE(
        Contains(run.output, "tarvel-host: plot written to " + pathText(root_ / "speeds.png")))
        << run.output;
    std::ifstream png(root_ / "speeds.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, sizeof signature), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(fs::exists(root_ / "settings.png"));

    const Ran help = RunHost({"--help"});
    EXPECT_EQ(help.exit, exitCode(0));
    EXPECT_NE(help.output.find("usage: tarvel-host "), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("--window"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("--script-pace"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace tarvel::test
