#pragma once
// The composition root of the emulated host: one place that puts the parts together, used by
// tarvel-host, the test fixtures and every other front end, so they all drive the same host.
//
// A Session holds, in this order: the host (host/core), the simulated game (host/sim) and its
// match (host/match), the
// settings screen's headless driver (host/ui, when asked for) and the netcode peer's commands
// (host/netcode). Its destructor unloads every plug-in first, while the game, the screen and the
// commands still exist (as when the real host shuts down), then takes the parts down in reverse.
#include <memory>

#include "core/host.h"

namespace tarvel::sim {
class Game;
}
namespace tarvel::match {
class Match;
}
namespace tarvel::ui {
class PanelHost;
class SettingsScreen;
}  // namespace tarvel::ui
namespace tarvel::netcode_host {
class NetcodeCommands;
}

namespace tarvel::app {

struct SessionOptions {
    host::Options host;
    // The settings screen's headless driver (render thread, `ui` commands, screenshots). One per
    // process at a time: it owns the host's Dear ImGui context.
    bool headlessScreen = true;
    // Log lines go to standard output as they are written; false: to the transcript only.
    bool echo = true;
    // The simulated game and the netcode commands. Only host/core's own tests go without: they
    // look at the bare host.
    bool game = true;
};

// Construct, use and destroy a Session on the thread that is to be the host's game thread.
// [game thread]
class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    host::Host& host() { return *host_; }
    // The simulated game; a session made with SessionOptions::game false has none.
    sim::Game& game() { return *game_; }
    // The game's match (`sim match`); there with the game.
    match::Match& match() { return *match_; }
    // nullptr without SessionOptions::headlessScreen (or after closeScreen()).
    ui::SettingsScreen* screen() { return screen_.get(); }
    // Takes the settings screen down ahead of the rest (its `ui` commands go with it).
    void closeScreen();
    // Every loaded plug-in's settings panel, for any front end to draw in its own Dear ImGui
    // frame (the settings screen draws these too).
    ui::PanelHost& panels() { return *panels_; }

private:
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<sim::Game> game_;
    std::unique_ptr<match::Match> match_;
    std::unique_ptr<ui::PanelHost> panels_;
    std::unique_ptr<ui::SettingsScreen> screen_;
    std::unique_ptr<netcode_host::NetcodeCommands> netcode_;
};

}  // namespace tarvel::app
