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

UiHost::UiHost() : TestHost(uiOptions()) {
    addModule(UI_VAR_OWNER_FILE, "UiVarOwner");
    addModule(UI_WATCHER_FILE, "UiWatcher");
    addModule(UI_THROWER_FILE, "UiThrower");
    addModule(UI_SLOPPY_FILE, "UiSloppy");
}

std::vector<std::string> UiHost::show() {
    takeLines();
    run("ui show");
    return takeLines();
}

std::vector<std::string> UiHost::watched() const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
        if (line.rfind("watch: ", 0) == 0)
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> UiHost::watchedBy(std::string_view lines) {
    takeLines();
    runLines(lines);
    return watched();
}

Tarvel& UiHost::tarvel() {
    LoadedPlugin* plugin = host().findPlugin("Tarvel");
    return *static_cast<Tarvel*>(plugin->_plugin.get());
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

}  // namespace tarvel::test
