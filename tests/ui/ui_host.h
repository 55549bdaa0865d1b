#pragma once
// The ui tests' host: the shared TestHost with the simulated game and the settings screen, the
// real Tarvel.dll and the probe modules in its plugins folder, and what only these tests need:
// what `ui show` prints, the UiWatcher's lines and Tarvel's instance.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boost/tarvel.h"
#include "host_fixture.h"
#include "ui/settings_screen.h"

namespace tarvel::test {

class UiHost : public TestHost {
public:
    UiHost();

    // What `ui show` prints now; the transcript is cleared before and after.
    std::vector<std::string> show();
    // The UiWatcher lines ("watch: ...") logged since the transcript was last cleared.
    std::vector<std::string> watched() const;
    // Runs lines and returns the watcher lines they caused.
    std::vector<std::string> watchedBy(std::string_view lines);
    // The host's instance of Tarvel; the test must have loaded it.
    Tarvel& tarvel();
};

// Waits (up to ten seconds) until the render thread, drawing back to back, has drawn `count`
// more frames.
void WaitForFrames(ui::SettingsScreen& screen, std::uint64_t count);

// A local game with players A, B and C (shortcuts 1, 2, 3: slots 0, 1, 2).
inline constexpr std::string_view kThreePlayers =
    "sim game local\nsim player A\nsim player B\nsim player C";

}  // namespace tarvel::test
