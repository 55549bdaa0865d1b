#pragma once
// The host's settings screen: the Dear ImGui context the host owns, the render thread that draws
// every loaded plug-in's settings panel, and the screenshot renderer.
//
// Context. The screen creates one Dear ImGui context (1.86, the release every module links) with
// its fonts built, a fixed display size and a fixed time step per frame, and no settings file.
// Each module has its own copy of the library; before a panel's first DrawSettings the screen
// hands the module this context through AttachImGuiContext.
//
// Panels. A loaded plug-in has a panel when its instance is a PluginSettingsWindow (found by a
// run-time cast). Each frame the screen draws each panel once, inside a window of its own titled
// with the panel's GetSettingsName (asked once, when the plug-in loads). Every call into a
// plug-in goes through Host::callPlugin; a panel that throws is logged once and not drawn again,
// and whatever a panel leaves open (child windows, identifier scopes) is closed after it.
//
// Dear ImGui keeps its current context in a global of the host's copy of the library: one
// settings screen at a time per process.
//
// Threads. Frames are drawn on the screen's render thread, never on the game thread. The rule
// for change callbacks started from a panel: a panel's setValue (render thread) stores the value
// at once, so the panel's next frame reads it; the variable's change callbacks run later on the
// game thread, at its next step (the console runs posted work after every command), so plug-in
// game callbacks never run on two threads at once. A plug-in being unloaded is removed from the
// screen before its onUnload: the removal waits for a frame in progress to end, and no later
// frame touches the instance.
//
// Input. Only real Dear ImGui input drives the panels: mouse position and button, Ctrl, typed
// characters and Enter, set on ImGuiIO before each frame. The `ui` console commands (registered
// by the constructor) find items by label and operate them the way a user would:
//   ui frames N              draw N frames with the input as it stands
//   ui hover LABEL           move the mouse over the item and draw a frame
//   ui click LABEL           hover, press, release (one frame each)
//   ui press / ui release    press or release the left button where the mouse is (one frame)
//   ui drag LABEL TO [FROM]  press a slider at fraction FROM (default 0.5) of its travel (0 its
//                            low end, 1 its high end), move to TO (may lie outside 0..1) over a
//                            few frames, release
//   ui type LABEL TEXT       Ctrl+click the item, type TEXT, press Enter
//   ui show                  draw a frame and print what each panel drew, one line per row
// Finding an item moves the mouse over the panel's window, a frame per step, until Dear ImGui
// reports the item with that label hovered; an item is then operated at its left end (a click)
// or its middle (a hover). `ui show` reads Dear ImGui's own text log of the frame ("[x]" for a
// ticked checkbox, "{ 0.100 }" for a slider's value); a tooltip line is marked "tooltip: ".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"

namespace tarvel::ui {

// The fixed frame every frame is drawn with. A screenshot is as wide, and as high as the panels'
// windows reach.
inline constexpr float kDisplayWidth = 720.0f;
inline constexpr float kDisplayHeight = 600.0f;
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

class SettingsScreen {
public:
    // Registers the settings screen's console commands and listens for plug-ins coming and going.
    // Game thread. Starts the render thread.
    explicit SettingsScreen(host::Host& host);
    // Game thread. Stops the render thread and stops listening.
    ~SettingsScreen();
    SettingsScreen(const SettingsScreen&) = delete;
    SettingsScreen& operator=(const SettingsScreen&) = delete;

    // Renders the screen through OpenGL (EGL on Mesa, no display needed) and writes a PNG.
    // Returns false and sets *error to one line saying why when it cannot (also when the host
    // was built without the OpenGL renderer). Game thread.
    bool writeScreenshot(const std::filesystem::path& file, std::string* error);

    // Game thread: draws `count` frames on the render thread with the input as it stands, and
    // returns when they are drawn.
    void drawFrames(int count);
    // Game thread: the render thread draws frames back to back, concurrently with the game
    // thread, until stopDrawing() (which returns once the frame in progress has ended).
    void startDrawing();
    void stopDrawing();
    // Frames drawn so far. Any thread.
    std::uint64_t framesDrawn() const;
    // Game thread: draws one frame and returns what the panels drew, as `ui show` prints it.
    std::vector<std::string> show();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::ui
