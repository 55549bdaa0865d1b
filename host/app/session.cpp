#include "app/session.h"

#include "core/log.h"
#include "match/match.h"
#include "netcode/netcode_commands.h"
#include "sim/game.h"
#include "ui/panel_host.h"
#include "ui/settings_screen.h"

namespace tarvel::app {

Session::Session(SessionOptions options)
    : host_(std::make_unique<host::Host>(std::move(options.host))) {
    host_->setLogSink(options.echo ? &host::Log::writeToStdout : nullptr);
    if (options.game) {
        game_ = std::make_unique<sim::Game>(*host_);
        match_ = std::make_unique<match::Match>(*host_, *game_);
    }
    panels_ = std::make_unique<ui::PanelHost>(*host_);
    if (options.headlessScreen)
        screen_ = std::make_unique<ui::SettingsScreen>(*host_, *panels_);
    if (game_)
        netcode_ = std::make_unique<netcode_host::NetcodeCommands>(*host_, *game_);
}

Session::~Session() {
    // Plug-ins go while the game, the screen and the netcode commands still exist, as they
    // would when the real host shuts down.
    host_->unloadAllPlugins();
    netcode_.reset();
    screen_.reset();
    panels_.reset();
    match_.reset();
    game_.reset();
    host_.reset();
}

void Session::closeScreen() {
    screen_.reset();
}

}  // namespace tarvel::app
