#include "ui_host.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bakkesmod/wrappers/PluginManagerWrapper.h"

namespace fs = std::filesystem;

namespace tarvel::test {

namespace {
std::atomic<int> hostsMade{0};
}

UiHost::UiHost() {
    folder_ = (fs::temp_directory_path() /
               ("tarvel-ui-" + std::to_string(::getpid()) + "-" + std::to_string(hostsMade++)))
                  .string();
    fs::remove_all(folder_);
    fs::create_directories(fs::path(folder_) / "plugins");
    fs::create_directories(fs::path(folder_) / "package");
    const fs::path plugins = fs::path(folder_) / "plugins";
    fs::copy_file(TARVEL_MODULE_FILE, plugins / "Tarvel.dll");
    fs::copy_file(UI_VAR_OWNER_FILE, plugins / "UiVarOwner.dll");
    fs::copy_file(UI_WATCHER_FILE, plugins / "UiWatcher.dll");
    fs::copy_file(UI_THROWER_FILE, plugins / "UiThrower.dll");
    fs::copy_file(UI_SLOPPY_FILE, plugins / "UiSloppy.dll");

    host::Options options;
    options.hostFolder = folder_;
    options.packageFolder = fs::path(folder_) / "package";
    host_ = std::make_unique<host::Host>(options);
    host_->setLogSink(nullptr);
    game_ = std::make_unique<sim::Game>(*host_);
    screen_ = std::make_unique<ui::SettingsScreen>(*host_);
}

UiHost::~UiHost() {
    screen_.reset();
    game_.reset();
    host_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool UiHost::Run(std::string_view lines) {
    bool ok = true;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (!line.empty())
            ok = host_->execute(line) && ok;
        if (end == std::string_view::npos)
            break;
        lines.remove_prefix(end + 1);
    }
    return ok;
}

void UiHost::ClearTranscript() {
    host_->clearTranscript();
}

std::vector<std::string> UiHost::Transcript() const {
    return host_->transcript();
}

std::vector<std::string> UiHost::Show() {
    ClearTranscript();
    host_->execute("ui show");
    std::vector<std::string> lines = Transcript();
    ClearTranscript();
    return lines;
}

std::vector<std::string> UiHost::Watched() const {
    std::vector<std::string> out;
    for (const std::string& line : host_->transcript()) {
        if (line.rfind("watch: ", 0) == 0)
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> UiHost::WatchedBy(std::string_view lines) {
    ClearTranscript();
    Run(lines);
    return Watched();
}

void WaitForFrames(ui::SettingsScreen& screen, std::uint64_t count) {
    const std::uint64_t target = screen.framesDrawn() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen.framesDrawn() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

Tarvel& UiHost::Instance() {
    LoadedPlugin* plugin = host_->findPlugin("Tarvel");
    return *static_cast<Tarvel*>(plugin->_plugin.get());
}

}  // namespace tarvel::test
