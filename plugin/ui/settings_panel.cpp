// The settings panel, drawn on the host's render thread.
#include <imgui.h>

#include "boost/tarvel.h"

void Tarvel::DrawSettings() {}

std::string Tarvel::GetSettingsName() {
    return "Tarvel";
}

void Tarvel::AttachImGuiContext(std::uintptr_t ctx) {
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
}
