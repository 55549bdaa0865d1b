#pragma once
// The shared TestHost with the real Tarvel.dll (and the probe modules) in its plugins folder,
// the simulated game and the settings screen: console lines in, log lines out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boost/tarvel.h"
#include "core/host.h"
#include "host_fixture.h"
#include "sim/game.h"
#include "ui/settings_screen.h"

namespace tarvel::test {

class UiHost {
public:
    UiHost();
    ~UiHost();
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    // Runs console lines, one command line per text line; false if any of them failed.
    bool Run(std::string_view lines);
    void ClearTranscript();
    std::vector<std::string> Transcript() const;
    // What `ui show` prints now.
    std::vector<std::string> Show();
    // The UiWatcher lines ("watch: ...") logged since the transcript was last cleared.
    std::vector<std::string> Watched() const;
    // Runs lines and returns the watcher lines they caused.
    std::vector<std::string> WatchedBy(std::string_view lines);

    host::Host& Host() { return test_.host(); }
    sim::Game& Game() { return test_.game(); }
    ui::SettingsScreen& Screen() { return *test_.screen(); }
    // Destroys the settings screen ahead of the host.
    void DestroyScreen() { test_.closeScreen(); }
    // The host's instance of Tarvel; the test must have loaded it.
    Tarvel& Instance();

    std::string Folder() const { return test_.hostFolder().string(); }

private:
    TestHost test_;
};

// Waits (up to ten seconds) until the render thread, drawing back to back, has drawn `count`
// more frames.
void WaitForFrames(ui::SettingsScreen& screen, std::uint64_t count);

// A local game with players A, B and C (shortcuts 1, 2, 3: slots 0, 1, 2).
inline constexpr std::string_view kThreePlayers =
    "sim game local\nsim player A\nsim player B\nsim player C";

}  // namespace tarvel::test
