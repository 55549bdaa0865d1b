#pragma once
// What every pane of the window shares: its Dear ImGui window's flags, and how `window show`
// names a colour drawn. The layout (layout.h)
// places and sizes the panes every frame; the user moves their borders, not the panes.
#include <imgui.h>

namespace tarvel::window {

inline constexpr ImGuiWindowFlags kPaneFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoFocusOnAppearing;

// A colour as drawn, 0xRRGGBB.
inline unsigned rgbOf(ImU32 colour) {
    return ((colour >> IM_COL32_R_SHIFT) & 0xFF) << 16 |
           ((colour >> IM_COL32_G_SHIFT) & 0xFF) << 8 | ((colour >> IM_COL32_B_SHIFT) & 0xFF);
}

}  // namespace tarvel::window
