#pragma once
// The host's settings screen: the Dear ImGui context the host owns, the render thread that draws
// every loaded plug-in's settings panel, and the screenshot renderer.
#include <filesystem>
#include <memory>
#include <string>

#include "core/host.h"

namespace tarvel::ui {

class SettingsScreen {
public:
    // Registers the settings screen's console commands and listens for plug-ins coming and going.
    explicit SettingsScreen(host::Host& host);
    ~SettingsScreen();

    // Renders the screen through OpenGL (EGL on Mesa, no display needed) and writes a PNG.
    // Returns false and sets *error to one line when it cannot.
    bool writeScreenshot(const std::filesystem::path& file, std::string* error);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::ui
