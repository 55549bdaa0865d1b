// The headless Dear ImGui context on its own: what it leaves current, a frame drawn at once, the
// shared font atlas, and two contexts on two threads. The test of the two threads also runs
// under ThreadSanitizer (`ctest --preset tsan`).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/cpu_raster.h"
#include "ui/headless_context.h"
#include "ui/panel_host.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned int kClear = IM_COL32(0, 0, 0, 255);

ImGuiContext* currentContext() {
    std::lock_guard turn(ui::imguiTurn());
    return ImGui::GetCurrentContext();
}

void makeCurrent(ImGuiContext* context) {
    std::lock_guard turn(ui::imguiTurn());
    ImGui::SetCurrentContext(context);
}

// One frame of `context` with a line of text in a window, rasterised with the context's atlas:
// how many pixels the frame drew.
int drawText(const ui::HeadlessContext& context) {
    std::lock_guard turn(ui::imguiTurn());
    ui::HeadlessContext::Current current(context);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 60));
    ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImGui::TextUnformatted("Enable Tarvel");
    ImGui::End();
    ImGui::Render();
    std::vector<unsigned char> rgba;
    ui::rasterise(*ImGui::GetDrawData(), context.fontTexture(), kClear, &rgba);
    int drawn = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        drawn += rgba[i] != 0;
    return drawn;
}

// Making a context, making it current for a scope and destroying it leave current what the
// caller had (nothing, or a context of its own): Dear ImGui's own CreateContext makes the new
// context current when none was.
TEST(HeadlessContext, LeavesCurrentWhatWasCurrentBefore) {
    ui::HeadlessContext other;
    for (ImGuiContext* before : {static_cast<ImGuiContext*>(nullptr), other.get()}) {
        SCOPED_TRACE(before ? "another context current" : "none current");
        makeCurrent(before);
        {
            ui::HeadlessContext context;
            EXPECT_EQ(currentContext(), before);
            std::lock_guard turn(ui::imguiTurn());
            {
                ui::HeadlessContext::Current current(context);
                EXPECT_EQ(ImGui::GetCurrentContext(), context.get());
            }
            EXPECT_EQ(ImGui::GetCurrentContext(), before);
        }
        EXPECT_EQ(currentContext(), before);
    }
    // The one destroyed while current leaves none current, not a context that is gone.
    {
        ui::HeadlessContext context;
        makeCurrent(context.get());
    }
    EXPECT_EQ(currentContext(), nullptr);
}

// A frame in a new context, its own atlas or a borrowed one, needs nothing from the caller (no
// fonts built, no display size), and no settings file appears where the process runs.
TEST(HeadlessContext, DrawsAFrameAtOnceAndWritesNoFile) {
    const fs::path folder = fs::temp_directory_path() / "tarvel-headless-context";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    {
        ui::HeadlessContext lender;
        ui::HeadlessContext borrower({.fontsOf = &lender});
        for (const ui::HeadlessContext* context : {&lender, &borrower}) {
            for (int frame = 0; frame < 3; ++frame)
                EXPECT_GT(drawText(*context), 0) << "frame " << frame;
        }
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

// Two contexts sharing an atlas, destroyed in either order: the one left draws its text with the
// atlas still whole.
TEST(HeadlessContext, TheSharedAtlasLastsAsLongAsAContextUsesIt) {
    for (const bool lenderFirst : {true, false}) {
        SCOPED_TRACE(lenderFirst ? "the lender goes first" : "the borrower goes first");
        std::optional<ui::HeadlessContext> lender(std::in_place);
        std::optional<ui::HeadlessContext> borrower(std::in_place,
                                                    ui::HeadlessSetup{.fontsOf = &*lender});
        ASSERT_EQ(borrower->fontTexture().rgba, lender->fontTexture().rgba);
        const int drawn = drawText(*lender);
        ASSERT_GT(drawn, 0);
        if (lenderFirst) {
            lender.reset();
            EXPECT_EQ(drawText(*borrower), drawn);
        } else {
            borrower.reset();
            EXPECT_EQ(drawText(*lender), drawn);
        }
    }
}

// Two threads, each making contexts and drawing frames in them while the other does the same.
// Building a font atlas goes through state of Dear ImGui's that is process-wide, and a context in
// the making is current for a while: each context sees its own windows and frames only.
TEST(HeadlessContext, TwoOnTwoThreadsKeepToThemselves) {
    auto drawer = [](const char* own, const char* other, int* wrong) {
        for (int round = 0; round < 20; ++round) {
            ui::HeadlessContext context;
            for (int frame = 1; frame <= 10; ++frame) {
                std::lock_guard turn(ui::imguiTurn());
                ui::HeadlessContext::Current current(context);
                ImGui::NewFrame();
                ImGui::Begin(own);
                ImGui::TextUnformatted(own);
                ImGui::End();
                *wrong += ImGui::FindWindowByName(other) != nullptr;
                *wrong += ImGui::GetFrameCount() != frame;
                ImGui::Render();
            }
        }
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a(drawer, "A", "B", &wrongA);
    std::thread b(drawer, "B", "A", &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

}  // namespace
}  // namespace tarvel::test
