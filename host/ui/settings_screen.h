#pragma once
// The headless settings screen: the Dear ImGui context the host owns, the render thread that
// draws every loaded plug-in's settings panel (through a PanelHost, ui/panel_host.h) on a fixed
// display, synthetic input, the `ui` commands and the screenshot renderer.
//
// Context. The screen creates one Dear ImGui context (1.86, the release every module links) with
// its fonts built, a fixed display size and a fixed time step per frame, and no settings file.
// The panel host attaches each panel to it before the panel draws in it.
//
// Frames are drawn on the screen's own render thread, never on the game thread; each job and each
// frame there is one imguiTurn(). For the values a panel sets, see CVarWrapper::setValue
// (sdk/include/bakkesmod/wrappers/cvarwrapper.h).
//
// Input. Only real Dear ImGui input drives the panels: mouse position and button, Ctrl, typed
// characters and Enter, set on ImGuiIO before each frame. The `ui` console commands (registered
// by the constructor; texts in ui/messages.h) find items by label and operate them the way a
// user would:
//   ui frames N              draw N frames with the input as it stands
//   ui hover LABEL           move the mouse over the item and draw a frame
//   ui click LABEL           hover, press, release (one frame each)
//   ui press / ui release    press or release the left button where the mouse is (one frame)
//   ui drag LABEL TO [FROM]  press a slider at fraction FROM (default 0.5) of its travel (0 its
//                            low end, 1 its high end), move to TO over a few frames, release;
//                            the mouse stays on the display, so a fraction far outside 0..1
//                            reaches that end of the slider
//   ui type LABEL TEXT       Ctrl+click the item, type TEXT, press Enter
//   ui show                  draw a frame and print what each panel drew, one line per row
// An item is found before any input moves: in a second context of the screen's (sharing its
// fonts), with copies of the panels' windows where they are on the screen, a mouse of its own
// walks over each window until Dear ImGui reports the item with that label hovered. Only then
// does the screen's input move (a button still held is released first), so a label that is on
// no panel changes nothing. An item is operated at its left end (a click) or its middle (a
// hover). `ui show` reads Dear ImGui's own text log of the frame ("[x]" for a ticked checkbox,
// "{ 0.100 }" for a slider's value); a tooltip line is marked "tooltip: ".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "ui/panel_host.h"

namespace tarvel::ui {

// The fixed frame every frame is drawn with. A screenshot is as wide, and as high as the panels'
// windows reach.
inline constexpr float kDisplayWidth = 720.0f;
inline constexpr float kDisplayHeight = 600.0f;
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

// Driven from the game thread; it draws on a render thread of its own.
// [game thread]
class SettingsScreen {
public:
    // Registers the settings screen's console commands and starts the render thread. The first
    // draws a panel host of its own; the second draws `panels`, which must outlive the screen.
    explicit SettingsScreen(host::Host& host);
    SettingsScreen(host::Host& host, PanelHost& panels);
    // Stops the render thread.
    ~SettingsScreen();
    SettingsScreen(const SettingsScreen&) = delete;
    SettingsScreen& operator=(const SettingsScreen&) = delete;

    // The panels it draws.
    PanelHost& panels();

    // Renders the screen through OpenGL (EGL on Mesa, no display needed) and writes a PNG.
    // Returns false and sets *error to one line saying why when it cannot (also when the host
    // was built without the OpenGL renderer).
    bool writeScreenshot(const std::filesystem::path& file, std::string* error);

    // Draws `count` frames on the render thread with the input as it stands, and returns when
    // they are drawn.
    void drawFrames(int count);
    // The render thread draws frames back to back, concurrently with the game thread, until
    // stopDrawing() (which returns once the frame in progress has ended).
    void startDrawing();
    void stopDrawing();
    // Frames drawn so far.
    // [any thread]
    std::uint64_t framesDrawn() const;
    // Draws one frame and returns what the panels drew, as `ui show` prints it.
    std::vector<std::string> show();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::ui
