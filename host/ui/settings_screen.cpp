#include "ui/settings_screen.h"

namespace tarvel::ui {

struct SettingsScreen::Impl {
    explicit Impl(host::Host& h) : host(h) {}
    host::Host& host;
};

SettingsScreen::SettingsScreen(host::Host& host) : impl_(std::make_unique<Impl>(host)) {}

SettingsScreen::~SettingsScreen() = default;

bool SettingsScreen::writeScreenshot(const std::filesystem::path& file, std::string* error) {
    if (error)
        *error =
            "tarvel-host: --screenshot " + file.string() + ": the settings screen is not built yet";
    return false;
}

}  // namespace tarvel::ui
