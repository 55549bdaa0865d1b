#pragma once
// The panel host: every loaded plug-in's settings panel, drawn inside whatever Dear ImGui frame
// the caller is building (the headless settings screen's, the desktop window's).
//
// Panels. A loaded plug-in has a panel when its instance is a PluginSettingsWindow (found by a
// run-time cast). The panel host listens for plug-ins coming and going; it asks a panel's
// GetSettingsName once, when its plug-in loads, and keeps the instance alive while it is listed.
// Every call into a plug-in goes through Host::callPlugin.
//
// Drawing. drawPanels() runs inside a frame (between NewFrame and Render) with the caller's
// context current, on the caller's render thread. Each panel is drawn once, inside a window of
// its own titled with its settings name. Before a panel's first DrawSettings, and again whenever
// the context differs from the one it was last handed (by any panel host of the process: the
// module's copy of Dear ImGui has one current context), the panel host hands it the context
// through AttachImGuiContext. A panel that throws is logged once and not drawn
// again; whatever a panel leaves open (child windows, identifier scopes) is closed after it and
// logged once; a panel that ends the window it is drawn in is not drawn again.
//
// Dear ImGui keeps its current context in one global of the host's copy of the library: only
// one thread at a time may use it, whichever context it works on. Whoever draws (the headless
// screen, a window) holds imguiTurn() for a whole frame and makes its own context current in it.
//
// Unloading. A plug-in being unloaded is removed before its onUnload: the removal waits for a
// drawPanels in progress to end, and no later one touches the instance. The rule for the values a
// panel sets is stated once, at CVarWrapper::setValue (sdk/include/bakkesmod/wrappers/
// cvarwrapper.h).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host.h"

struct ImGuiContext;

namespace tarvel::ui {

// The one turn at the host's Dear ImGui (see above).
// [any thread]
std::mutex& imguiTurn();
// Taking turns fairly. A drawer that draws many frames in one go (`ui frames N`) gives the turn
// up between its frames to a drawer waiting for it (the window's render thread), which takes it
// through waitForTurn(): the window keeps drawing while a long line runs.
// [any thread]
std::unique_lock<std::mutex> waitForTurn();
// Holding the turn: when another thread waits for it in waitForTurn(), lends it the turn for
// one go and takes it back before that thread has another. The current context is the
// caller's to set again.
// [any thread] holding the turn
void passTurn(std::unique_lock<std::mutex>& turn);

// Where the panels' windows go on first use: one below the other, from `x`, `y` down, each
// `width` by `height` with `gap` between them. After that the user may move and size them.
struct PanelLayout {
    float x = 16.0f;
    float y = 16.0f;
    float width = 688.0f;
    float height = 280.0f;
    float gap = 16.0f;
    // Dear ImGui window flags added to each panel's own (the window's scroll sideways).
    int windowFlags = 0;
};

// A panel as a caller sees it.
struct PanelInfo {
    std::string title;  // its GetSettingsName
    // The name of its Dear ImGui window: shown as the title, identified by the plug-in's type,
    // so that two panels of the same title stay two windows.
    std::string windowName;
};

// Told about each panel as it is drawn, inside drawPanels.
// [render thread]
class PanelObserver {
public:
    virtual ~PanelObserver() = default;
    // Before the panel's window begins, after the layout's placement: a SetNextWindow* call
    // here overrides it.
    virtual void placePanel(const PanelInfo& /*panel*/) {}
    // Inside the panel's window, before the panel draws. Not called when the window is
    // collapsed or clipped away (Begin returned false).
    virtual void beforePanel(const PanelInfo& panel) = 0;
    // After it drew and what it left open was closed, still inside its window. `intact` is
    // false when the panel ended its own window: the frame's current window is no longer its.
    virtual void afterPanel(const PanelInfo& panel, bool intact) = 0;
};

class PanelHost {
public:
    // Lists the plug-ins already loaded and listens for plug-ins coming and going.
    // [game thread]
    explicit PanelHost(host::Host& host);
    // Stops listening and releases the instances. No drawPanels may be in progress.
    // [game thread]
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // Inside a Dear ImGui frame with `context` current: draws every panel in a window of its own
    // (attaching `context` first where a panel was attached to another or none), closes what a
    // panel left open. Unloading waits for a draw in progress.
    // [render thread] holding imguiTurn()
    void drawPanels(ImGuiContext* context);
    // [render thread] holding imguiTurn()
    void drawPanels(ImGuiContext* context, const PanelLayout& layout,
                    PanelObserver* observer = nullptr);

    // The panels still drawn (those that threw or ended their window are not), in load order.
    // [any thread] waits for a draw in progress
    std::vector<PanelInfo> panels() const;
    // Their titles.
    // [any thread] waits for a draw in progress
    std::vector<std::string> panelTitles() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::ui
