/*
 * Feeds console lines to one TestHost and reads the outcome back from its transcript. Show and
 * WatchedBy both clear that transcript before they run anything, so lines a test still needs must
 * be read first. Show clears it again afterwards, while WatchedBy leaves its lines in place.
 */
#include "ui_host.h"

#include <chrono>
#include <thread>

#include "bakkesmod/wrappers/PluginManagerWrapper.h"

namespace tarvel::test {

namespace {
TestHostOptions uiOptions() {
    TestHostOptions options;
    options.modules = {"Tarvel"};
    options.game = true;
    options.screen = true;
    options.ownPackageFolder = true;
    return options;
}
}  // namespace

UiHost::UiHost() : test_(uiOptions()) {
    test_.addModule(UI_VAR_OWNER_FILE, "UiVarOwner");
    test_.addModule(UI_WATCHER_FILE, "UiWatcher");
    test_.addModule(UI_THROWER_FILE, "UiThrower");
    test_.addModule(UI_SLOPPY_FILE, "UiSloppy");
}

UiHost::~UiHost() = default;

bool UiHost::Run(std::string_view lines) {
    return test_.runLines(lines);
}

void UiHost::ClearTranscript() {
    Host().clearTranscript();
}

std::vector<std::string> UiHost::Transcript() const {
    return test_.lines();
}

std::vector<std::string> UiHost::Show() {
    ClearTranscript();
    Host().execute("ui show");
    // Transcript returns by value, so these lines survive the clearing below.
    std::vector<std::string> lines = Transcript();
    ClearTranscript();
    return lines;
}

std::vector<std::string> UiHost::Watched() const {
    std::vector<std::string> out;
    for (const std::string& line : test_.lines()) {
        // A match at position 0 means the prefix starts the line; "x watch: y" is skipped.
        if (line.rfind("watch: ", 0) == 0)
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> UiHost::WatchedBy(std::string_view lines) {
    ClearTranscript();
    // Run's result is dropped, so a failing command still yields whatever watcher lines were
    // logged.
    Run(lines);
    return Watched();
}

void WaitForFrames(ui::SettingsScreen& screen, std::uint64_t count) {
    // With 40 frames already drawn and a count of 1, the wait ends at 41.
    const std::uint64_t target = screen.framesDrawn() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Running out of time returns just as success does; callers that care must compare framesDrawn
    // themselves.
    while (screen.framesDrawn() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

Tarvel& UiHost::Instance() {
    LoadedPlugin* plugin = Host().findPlugin("Tarvel");
    return *static_cast<Tarvel*>(plugin->_plugin.get());
}

}  // namespace tarvel::test
