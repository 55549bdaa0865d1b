// The headless settings screen: its context, its render thread, frames and the screenshot. The
// `ui` commands and the input they give are in ui_commands.cpp; what both share, in
// screen_impl.h.
//
// Index of this file:
// [SECTION] Reading what a panel drew
// [SECTION] The context and the render thread
// [SECTION] Frames: drawing one, `ui show`'s text, the screenshot's height
// [SECTION] SettingsScreen's own members
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "ui/messages.h"
#include "ui/png_file.h"
#include "ui/screen_impl.h"

namespace tarvel::ui {

//-----------------------------------------------------------------------------
// [SECTION] Reading what a panel drew
//-----------------------------------------------------------------------------

namespace {

// Splits a log text into its non-empty lines, without trailing blanks.
void appendLines(std::string_view text, std::vector<std::string>* out) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Trailing blanks go, and the '\r' of the "\r\n" that Dear ImGui's log ends lines with
        // on Windows.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.empty())
            out->emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Reads each panel's text into a FrameText through Dear ImGui's log.
class TextCapture final : public PanelObserver {
public:
    TextCapture(SettingsScreen::Impl& screen, FrameText& out) : screen_(screen), out_(out) {}
    void beforePanel(const PanelInfo&) override {
        // Every text, checkbox state ("[x]"), slider value ("{ 0.100 }") and separator the
        // panel renders. The log ends by handing its text to the clipboard function.
        screen_.captured.clear();
        screen_.capturing = true;
        ImGui::LogToClipboard();
    }
    void afterPanel(const PanelInfo& panel, bool intact) override {
        if (!intact) {
            screen_.capturing = false;
            return;
        }
        PanelText text;
        text.panel = panel;
        text.cutByTooltip = !GImGui->LogEnabled;
        ImGui::LogFinish();
        screen_.capturing = false;
        appendLines(screen_.captured, &text.lines);
        out_.push_back(std::move(text));
    }

private:
    SettingsScreen::Impl& screen_;
    FrameText& out_;
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The context and the render thread
//-----------------------------------------------------------------------------

SettingsScreen::Impl::Impl(host::Host& h, PanelHost* shared)
    : host(h),
      ownPanels(shared ? nullptr : std::make_unique<PanelHost>(h)),
      panels(shared ? *shared : *ownPanels),
      // The contexts belong to the render thread from here on; made here so that they exist
      // (fonts built) before any plug-in is attached to them.
      context(HeadlessSetup{.displaySize = ImVec2(kDisplayWidth, kDisplayHeight),
                            .deltaTime = kFrameSeconds}),
      probe(HeadlessSetup{.displaySize = ImVec2(kDisplayWidth, kDisplayHeight),
                          .deltaTime = kFrameSeconds,
                          .fontsOf = &context}) {
    {
        std::lock_guard turn(imguiTurn());
        HeadlessContext::Current current(context);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.KeyMap[ImGuiKey_KeyPadEnter] = kEnterKey;
        io.KeyMap[ImGuiKey_Escape] = kEscapeKey;
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* user, const char* text) {
            auto* self = static_cast<Impl*>(user);
            if (self->capturing) {
                self->captured += text;
            } else {
                self->clipboard = text;
            }
        };
        io.GetClipboardTextFn = [](void* user) -> const char* {
            return static_cast<Impl*>(user)->clipboard.c_str();
        };
    }
    thread = std::thread([this] { renderLoop(); });
    commands = std::make_unique<UiCommands>(*this);
}

SettingsScreen::Impl::~Impl() {
    commands.reset();
    {
        std::lock_guard lock(jobsMutex);
        stopping = true;
    }
    jobsChanged.notify_all();
    thread.join();
    // The panel host goes (if it is the screen's own) before the contexts, after no module can
    // draw into them any more; the contexts go with the members.
    ownPanels.reset();
}

void SettingsScreen::Impl::renderLoop() {
    const host::HostThread mine;
    std::unique_lock lock(jobsMutex);
    for (;;) {
        jobsChanged.wait(lock, [&] { return stopping || continuous || !jobs.empty(); });
        if (stopping)
            break;
        busy = true;
        std::function<void()> job;
        if (!jobs.empty()) {
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        lock.unlock();
        {
            // A whole job, or a whole frame, is one turn with the host's Dear ImGui (a job of many
            // frames passes it on between them: SettingsScreen::drawFrames).
            std::unique_lock held(imguiTurn());
            turn = &held;
            ImGui::SetCurrentContext(context.get());
            if (job) {
                job();
            } else {
                drawFrame(nullptr);
            }
            ImGui::SetCurrentContext(nullptr);
            turn = nullptr;
        }
        lock.lock();
        busy = false;
        idle.notify_all();
    }
    lock.unlock();
#if TARVEL_WITH_GL
    std::lock_guard turn(imguiTurn());
    HeadlessContext::Current current(context);
    gl.reset();
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Frames: drawing one, `ui show`'s text, the screenshot's height
//-----------------------------------------------------------------------------

void SettingsScreen::Impl::drawFrame(FrameText* shown, float seconds) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
    io.DeltaTime = seconds;
    io.MousePos = mouse;
    io.MouseDown[0] = mouseDown;
    io.KeyCtrl = ctrl;
    io.KeysDown[kEnterKey] = enter;
    for (char c : typed)
        io.AddInputCharacter(static_cast<unsigned char>(c));
    typed.clear();

#if TARVEL_WITH_GL
    if (gl)
        gl->newFrame();
#endif
    ImGui::NewFrame();
    if (shown) {
        TextCapture capture(*this, *shown);
        panels.drawPanels(context.get(), kLayout, &capture);
    } else {
        panels.drawPanels(context.get(), kLayout, nullptr);
    }
    ImGui::Render();
    frames.fetch_add(1, std::memory_order_relaxed);
}

void SettingsScreen::Impl::drawFrames(int count) {
    for (int i = 0; i < count; ++i) {
        drawFrame(nullptr);
        // Another drawer (the window) waiting for the turn draws between these frames.
        passTurn(*turn);
        ImGui::SetCurrentContext(context.get());
    }
}

int SettingsScreen::Impl::screenHeight() {
    float bottom = 0;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->WasActive && !(window->Flags & ImGuiWindowFlags_Tooltip)) {
            bottom = std::max(bottom, window->Pos.y + window->Size.y);
        }
    }
    const float height = std::clamp(std::ceil(bottom + kMargin), 1.0f, kDisplayHeight);
    return static_cast<int>(height);
}

std::vector<std::string> SettingsScreen::Impl::showFrame() {
    FrameText first;
    drawFrame(&first);
    const bool cut =
        std::any_of(first.begin(), first.end(), [](const PanelText& p) { return p.cutByTooltip; });
    FrameText rest;
    if (cut) {
        // The rows after a tooltip come from a frame with the mouse away from every window
        // (which shows no tooltip); then the mouse goes back and the tooltip with it.
        const ImVec2 saved = mouse;
        mouse = ImVec2(-FLT_MAX, -FLT_MAX);
        drawFrame(&rest);
        mouse = saved;
        drawFrame(nullptr);
    }
    std::vector<std::string> out;
    for (const PanelText& panel : first) {
        out.push_back(host::fill(text::kShowHeader, {{"title", panel.panel.title}}));
        const auto later = std::find_if(rest.begin(), rest.end(), [&](const PanelText& p) {
            return p.panel.windowName == panel.panel.windowName;
        });
        // The rows both frames share come first; what the first frame drew after them is the
        // tooltip; the second frame gives the rows after it.
        std::size_t same = panel.lines.size();
        if (panel.cutByTooltip && later != rest.end()) {
            same = 0;
            while (same < panel.lines.size() && same < later->lines.size() &&
                   panel.lines[same] == later->lines[same]) {
                ++same;
            }
        }
        for (std::size_t i = 0; i < panel.lines.size(); ++i) {
            out.push_back(host::fill(i < same ? text::kShowRow : text::kShowTooltipRow,
                                     {{"row", panel.lines[i]}}));
        }
        if (panel.cutByTooltip && later != rest.end()) {
            for (std::size_t i = same; i < later->lines.size(); ++i)
                out.push_back(host::fill(text::kShowRow, {{"row", later->lines[i]}}));
        }
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] SettingsScreen's own members
//-----------------------------------------------------------------------------

SettingsScreen::SettingsScreen(host::Host& host) : impl_(std::make_unique<Impl>(host, nullptr)) {}

SettingsScreen::SettingsScreen(host::Host& host, PanelHost& panels)
    : impl_(std::make_unique<Impl>(host, &panels)) {}

SettingsScreen::~SettingsScreen() = default;

PanelHost& SettingsScreen::panels() {
    return impl_->panels;
}

void SettingsScreen::drawFrames(int count) {
    impl_->onRenderThread([&] { impl_->drawFrames(count); });
}

void SettingsScreen::startDrawing() {
    {
        std::lock_guard lock(impl_->jobsMutex);
        impl_->continuous = true;
    }
    impl_->jobsChanged.notify_all();
}

void SettingsScreen::stopDrawing() {
    std::unique_lock lock(impl_->jobsMutex);
    impl_->continuous = false;
    impl_->idle.wait(lock, [&] { return !impl_->busy; });
}

std::uint64_t SettingsScreen::framesDrawn() const {
    return impl_->frames.load(std::memory_order_relaxed);
}

std::vector<std::string> SettingsScreen::show() {
    return impl_->onRenderThread([&] { return impl_->showFrame(); });
}

bool SettingsScreen::writeScreenshot(const std::filesystem::path& file, std::string* error) {
    std::string why;
#if TARVEL_WITH_GL
    const bool ok = impl_->onRenderThread([&] {
        if (!impl_->gl) {
            impl_->gl = GlRenderer::create(&why);
            if (!impl_->gl)
                return false;
        }
        // Two frames: the first one builds the renderer's font texture.
        impl_->drawFrame(nullptr);
        impl_->drawFrame(nullptr);
        std::vector<unsigned char> rgba;
        const int width = static_cast<int>(kDisplayWidth);
        const int height = impl_->screenHeight();
        if (!impl_->gl->render(ImGui::GetDrawData(), height, &rgba, &why))
            return false;
        return writePng(file, width, height, rgba, &why);
    });
    if (ok)
        return true;
#else
    (void)file;
    why = text::kNoRenderer;
#endif
    if (error)
        *error = why;
    return false;
}

}  // namespace tarvel::ui
