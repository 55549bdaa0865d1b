#pragma once
// What every pane of the window shares: its Dear ImGui window's flags. The layout (layout.h)
// places and sizes the panes every frame; the user moves their borders, not the panes.
#include <imgui.h>

namespace tarvel::window {

inline constexpr ImGuiWindowFlags kPaneFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoFocusOnAppearing;

}  // namespace tarvel::window
