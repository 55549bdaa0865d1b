#include "ui/panel_host.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "core/crash.h"
#include "core/inspect.h"
#include "core/messages.h"
#include "ui/messages.h"

namespace tarvel::ui {
namespace {

// One plug-in's panel.
struct Panel {
    LoadedPlugin* plugin = nullptr;
    // Keeps the instance alive while it is listed; removed before the plug-in is unloaded.
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> instance;
    BakkesMod::Plugin::PluginSettingsWindow* window = nullptr;
    PanelInfo info;
    bool failed = false;
    bool warnedLeftOpen = false;
};

// The context each instance was last handed, for every panel host of the process: a module's
// copy of Dear ImGui has one current context, whichever panel host set it.
class Attachments {
public:
    ImGuiContext* of(const void* instance) {
        std::lock_guard lock(mutex_);
        auto it = to_.find(instance);
        return it == to_.end() ? nullptr : it->second;
    }
    void set(const void* instance, ImGuiContext* context) {
        std::lock_guard lock(mutex_);
        to_[instance] = context;
    }
    // The instance is going: a new one at the same address starts unattached.
    void forget(const void* instance) {
        std::lock_guard lock(mutex_);
        to_.erase(instance);
    }

private:
    std::mutex mutex_;
    std::unordered_map<const void*, ImGuiContext*> to_;
};

Attachments& attachments() {
    static Attachments all;
    return all;
}

// Dear ImGui's report of each scope it closes for a panel: noted, not printed.
void noteRecovery(void* leftOpen, const char* /*format*/, ...) {
    *static_cast<bool*>(leftOpen) = true;
}

// Between two frames of a context that panels draw in, its current window is a guard: memory
// whose use is a crash said as "Dear ImGui called outside the settings frame" (core/crash.h),
// instead of a plug-in's widget call from a hook or a timeout writing into the last window of
// the frame before, or into one another thread is drawing. Nearly every Dear ImGui call touches
// the current window first. Dear ImGui's own context hooks put the guard in place as a frame ends
// and take it away as the next one begins, so that the host's frames see what they always did.
class FrameGuards {
public:
    // Puts the guard in place at the end of each frame of `context` (from the end of this one).
    void guard(ImGuiContext* context) {
        if (!window_)
            return;
        std::lock_guard lock(mutex_);
        if (std::find(guarded_.begin(), guarded_.end(), context) != guarded_.end())
            return;
        guarded_.push_back(context);
        ImGuiContextHook hook;
        hook.UserData = this;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = [](ImGuiContext* c, ImGuiContextHook*) { c->CurrentWindow = nullptr; };
        ImGui::AddContextHook(context, &hook);
        hook.Type = ImGuiContextHookType_EndFramePost;
        hook.Callback = [](ImGuiContext* c, ImGuiContextHook* h) {
            c->CurrentWindow = static_cast<FrameGuards*>(h->UserData)->window_;
        };
        ImGui::AddContextHook(context, &hook);
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = [](ImGuiContext* c, ImGuiContextHook* h) {
            c->CurrentWindow = nullptr;
            static_cast<FrameGuards*>(h->UserData)->forget(c);
        };
        ImGui::AddContextHook(context, &hook);
    }

private:
    void forget(ImGuiContext* context) {
        std::lock_guard lock(mutex_);
        std::erase(guarded_, context);
    }

    ImGuiWindow* const window_ = static_cast<ImGuiWindow*>(
        host::crash::makeGuard(sizeof(ImGuiWindow), text::kCauseImGuiOutsideFrame));
    std::mutex mutex_;
    std::vector<ImGuiContext*> guarded_;
};

FrameGuards& frameGuards() {
    static FrameGuards guards;
    return guards;
}

}  // namespace

std::mutex& imguiTurn() {
    static std::mutex turn;
    return turn;
}

namespace {

// The threads waiting in waitForTurn(), and the turn passTurn() lends them.
struct TurnQueue {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    std::uint64_t taken = 0;  // turns taken through waitForTurn()
    bool owed = false;        // a passTurn() waits to have its turn back
    std::uint64_t owedSince = 0;
};

TurnQueue& turnQueue() {
    static TurnQueue queue;
    return queue;
}

}  // namespace

std::unique_lock<std::mutex> waitForTurn() {
    TurnQueue& q = turnQueue();
    {
        std::unique_lock lock(q.mutex);
        ++q.waiting;
        // A turn lent to this thread goes back to the lender before this thread has another.
        q.changed.wait(lock, [&] { return !q.owed || q.taken == q.owedSince; });
    }
    std::unique_lock turn(imguiTurn());
    {
        std::lock_guard lock(q.mutex);
        --q.waiting;
        ++q.taken;
    }
    q.changed.notify_all();
    return turn;
}

void passTurn(std::unique_lock<std::mutex>& turn) {
    TurnQueue& q = turnQueue();
    std::unique_lock lock(q.mutex);
    if (q.waiting == 0)
        return;
    q.owed = true;
    q.owedSince = q.taken;
    turn.unlock();
    // The waiter is woken by the unlock and takes the turn at once; the bound keeps a lender
    // from waiting on a waiter that another thread's lock came before.
    q.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return q.taken != q.owedSince; });
    lock.unlock();
    turn.lock();
    lock.lock();
    q.owed = false;
    lock.unlock();
    q.changed.notify_all();
}

struct PanelHost::Impl final : host::PluginListener {
    explicit Impl(host::Host& h) : host(h) {}

    void pluginLoaded(LoadedPlugin& plugin) override { addPanel(plugin); }
    void pluginUnloading(LoadedPlugin& plugin) override;
    void addPanel(LoadedPlugin& plugin);

    void drawPanel(Panel& panel, ImGuiContext* context, PanelObserver* observer, int flags);
    // False when the panel ended more windows than it began.
    bool closeWhatPanelLeftOpen(Panel& panel, int depth);
    void logAbout(const Panel& panel, const char* pattern) {
        host.log(host::fill(pattern, {{"title", panel.info.title}}));
    }
    // A rule of the panel's broken: logged, and told to whoever watches the host.
    void reportAbout(const Panel& panel, const char* pattern) {
        host::inspect::reportFault(host, *panel.plugin,
                                   host::fill(pattern, {{"title", panel.info.title}}));
    }

    host::Host& host;
    // A drawPanels holds the lock for its whole run, so that a panel removed by the game thread
    // is never in use by a draw and is not touched again.
    mutable std::mutex mutex;
    std::vector<Panel> panels;
    // Last, so that it goes first: no plug-in event reaches a half-destroyed Impl.
    host::ListenerRegistration listening;
};

void PanelHost::Impl::addPanel(LoadedPlugin& plugin) {
    auto* window = dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(plugin._plugin.get());
    if (window == nullptr)
        return;
    Panel panel;
    panel.plugin = &plugin;
    panel.instance = plugin._plugin;
    panel.window = window;
    if (!host.callPlugin(&plugin, "GetSettingsName",
                         [&] { panel.info.title = window->GetSettingsName(); })) {
        return;
    }
    panel.info.windowName = panel.info.title + "###" + plugin._typeid;
    std::lock_guard lock(mutex);
    panels.push_back(std::move(panel));
}

void PanelHost::Impl::pluginUnloading(LoadedPlugin& plugin) {
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> last;
    {
        // Waits for the draw in progress, if any: after this no draw touches the instance.
        std::lock_guard lock(mutex);
        auto it = std::find_if(panels.begin(), panels.end(),
                               [&](const Panel& p) { return p.plugin == &plugin; });
        if (it == panels.end())
            return;
        last = std::move(it->instance);
        attachments().forget(it->window);
        panels.erase(it);
    }
    // `last` goes here, outside the lock; the host still holds its own reference.
}

void PanelHost::Impl::drawPanel(Panel& panel, ImGuiContext* context, PanelObserver* observer,
                                int flags) {
    const bool open =
        ImGui::Begin(panel.info.windowName.c_str(), nullptr,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | flags);
    const int depth = GImGui->CurrentWindowStack.Size;
    if (open) {
        if (observer)
            observer->beforePanel(panel.info);
        bool ok = true;
        if (attachments().of(panel.window) != context) {
            const auto address = reinterpret_cast<std::uintptr_t>(context);
            ok = host.callPlugin(panel.plugin, "AttachImGuiContext",
                                 [&] { panel.window->AttachImGuiContext(address); });
            if (ok)
                attachments().set(panel.window, context);
        }
        if (ok) {
            ok = host.callPlugin(panel.plugin, "DrawSettings",
                                 [&] { panel.window->DrawSettings(); });
        }
        if (!closeWhatPanelLeftOpen(panel, depth)) {
            // It closed the panel's own window: nothing more of this frame is its.
            if (observer)
                observer->afterPanel(panel.info, false);
            panel.failed = true;
            reportAbout(panel, text::kPanelEndedWindow);
            return;
        }
        if (!ok) {
            panel.failed = true;
            logAbout(panel, text::kPanelThrew);
        }
        if (observer)
            observer->afterPanel(panel.info, true);
    }
    ImGui::End();
}

bool PanelHost::Impl::closeWhatPanelLeftOpen(Panel& panel, int depth) {
    // A panel that throws, or simply forgets an End or a Pop, must not take the host down with
    // a failed Dear ImGui check at the end of the frame: close what it left open, down to the
    // panel's own window, and say so once.
    ImGuiContext& g = *GImGui;
    if (g.CurrentWindowStack.Size < depth)
        return false;
    bool leftOpen = false;
    while (g.CurrentWindowStack.Size > depth) {
        leftOpen = true;
        if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow) {
            ImGui::EndChild();
        } else {
            ImGui::End();
        }
    }
    ImGui::ErrorCheckEndWindowRecover(&noteRecovery, &leftOpen);
    if (leftOpen && !panel.warnedLeftOpen) {
        panel.warnedLeftOpen = true;
        reportAbout(panel, text::kPanelLeftOpen);
    }
    return true;
}

PanelHost::PanelHost(host::Host& host) : impl_(std::make_unique<Impl>(host)) {
    for (const std::shared_ptr<LoadedPlugin>& plugin : host.loadedPlugins()) {
        if (plugin)
            impl_->addPanel(*plugin);
    }
    impl_->listening = host.addPluginListener(impl_.get());
}

PanelHost::~PanelHost() {
    // Its instances may go before any other panel host draws them again: forgotten, they are
    // attached afresh wherever they are drawn next.
    for (const Panel& panel : impl_->panels)
        attachments().forget(panel.window);
}

void PanelHost::drawPanels(ImGuiContext* context) {
    drawPanels(context, PanelLayout{}, nullptr);
}

void PanelHost::drawPanels(ImGuiContext* context, const PanelLayout& layout,
                           PanelObserver* observer) {
    if (context == nullptr || ImGui::GetCurrentContext() != context)
        return;
    frameGuards().guard(context);
    std::lock_guard lock(impl_->mutex);
    float y = layout.y;
    for (Panel& panel : impl_->panels) {
        if (panel.failed)
            continue;
        ImGui::SetNextWindowPos(ImVec2(layout.x, y), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(layout.width, layout.height), ImGuiCond_FirstUseEver);
        y += layout.height + layout.gap;
        if (observer)
            observer->placePanel(panel.info);
        impl_->drawPanel(panel, context, observer, layout.windowFlags);
    }
}

std::vector<PanelInfo> PanelHost::panels() const {
    std::vector<PanelInfo> out;
    std::lock_guard lock(impl_->mutex);
    for (const Panel& panel : impl_->panels) {
        if (!panel.failed)
            out.push_back(panel.info);
    }
    return out;
}

std::vector<std::string> PanelHost::panelTitles() const {
    std::vector<std::string> out;
    for (PanelInfo& panel : panels())
        out.push_back(std::move(panel.title));
    return out;
}

}  // namespace tarvel::ui
