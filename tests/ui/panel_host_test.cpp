// The panel host on its own, as a window draws it: no settings screen, contexts of the caller's
// own, frames the caller builds.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <mutex>
#include <string>
#include <vector>

#include "ui/headless_context.h"
#include "ui/panel_host.h"
#include "ui_host.h"

namespace tarvel::test {
namespace {

using Lines = std::vector<std::string>;

// Collects what each panel drew, through Dear ImGui's text log.
class Collect final : public ui::PanelObserver {
public:
    void beforePanel(const ui::PanelInfo&) override { ImGui::LogToBuffer(); }
    void afterPanel(const ui::PanelInfo& panel, bool intact) override {
        if (!intact)
            return;
        drawn.push_back(panel.title + ": " + GImGui->LogBuffer.c_str());
        ImGui::LogFinish();
    }
    Lines drawn;
};

// One frame of `context` with the panels in it.
Lines frame(const ui::HeadlessContext& context, ui::PanelHost& panels) {
    std::lock_guard turn(ui::imguiTurn());
    ui::HeadlessContext::Current current(context);
    ImGui::NewFrame();
    Collect collect;
    panels.drawPanels(context.get(), ui::PanelLayout{}, &collect);
    ImGui::Render();
    return collect.drawn;
}

TEST(PanelHost, DrawsInAnyContextReattachingAPanelWhenTheContextChanges) {
    UiHost ui;
    ui.closeScreen();
    ASSERT_TRUE(ui.runLines("plugin load UiSloppy"));
    ui::PanelHost panels(ui.host());  // UiSloppy was there before, Tarvel comes after
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    EXPECT_EQ(panels.panelTitles(), (Lines{"UiSloppy", "Tarvel"}));

    ui::HeadlessContext a;
    ui::HeadlessContext b;
    // A panel left attached to the other context would draw there, outside any frame: each
    // context's frame shows the panel's own rows only when the panel was handed that context.
    for (const ui::HeadlessContext* context : {&a, &b, &a, &b, &b}) {
        const Lines drawn = frame(*context, panels);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].rfind("UiSloppy: sloppy", 0), 0u) << drawn[0];
        EXPECT_EQ(drawn[1].rfind("Tarvel: [ ] Enable Tarvel", 0), 0u) << drawn[1];
    }
    // What the sloppy panel left open is closed in every context, and said once.
    int said = 0;
    for (const std::string& line : ui.lines()) {
        said += line ==
                "ui: the settings panel \"UiSloppy\" left Dear ImGui scopes open; the "
                "screen closes them";
    }
    EXPECT_EQ(said, 1);

    ASSERT_TRUE(ui.runLines("plugin unload Tarvel"));
    EXPECT_EQ(panels.panelTitles(), Lines{"UiSloppy"});
    EXPECT_EQ(frame(a, panels).size(), 1u);
    EXPECT_EQ(ui.host().pluginExceptions(), 0);
}

}  // namespace
}  // namespace tarvel::test
