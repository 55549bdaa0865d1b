#include "ui/settings_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "core/numbers.h"

#if TARVEL_WITH_GL
#include "ui/gl_renderer.h"
#endif

namespace tarvel::ui {
namespace {

// Where the panels' windows go on first use: one below the other, at the left.
constexpr float kMargin = 16.0f;
constexpr float kPanelWidth = kDisplayWidth - 2 * kMargin;
constexpr float kPanelHeight = 280.0f;

// Dear ImGui 1.86 reads keys through io.KeyMap: our own key numbers for the keys we press.
constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;

// Frames between two clicks, so that two clicks in a row never make a double click
// (io.MouseDoubleClickTime is 0.30 s).
constexpr int kClickGapFrames = 24;
// Steps of the search that moves the mouse over a window to find an item.
constexpr float kProbeStep = 3.0f;
// Frames a drag takes from its press to its release.
constexpr int kDragSteps = 4;
// Enough to run a window's first frames.
constexpr int kSettleFrames = 2;
constexpr int kMaxFrames = 100000;

// Texts of the `ui` commands.
constexpr const char* kFramesUsage = "ui frames N";
constexpr const char* kHoverUsage = "ui hover LABEL";
constexpr const char* kClickUsage = "ui click LABEL";
constexpr const char* kPressUsage = "ui press";
constexpr const char* kReleaseUsage = "ui release";
constexpr const char* kDragUsage = "ui drag LABEL TO [FROM]";
constexpr const char* kTypeUsage = "ui type LABEL TEXT";
constexpr const char* kShowUsage = "ui show";
constexpr const char* kShowHeader = "ui show: panel ";
constexpr const char* kShowIndent = "  ";
constexpr const char* kTooltipPrefix = "tooltip: ";

std::string quoteText(const std::string& text) {
    return "\"" + text + "\"";
}

std::string joinWords(std::span<const std::string> words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

// One plug-in's panel on the screen.
struct Panel {
    LoadedPlugin* plugin = nullptr;
    // Keeps the instance alive while it is listed; removed before the plug-in is unloaded.
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> instance;
    BakkesMod::Plugin::PluginSettingsWindow* window = nullptr;
    std::string settingsName;
    // The window's name: shown as settingsName, identified by the plug-in's name so that two
    // panels of the same title stay two windows.
    std::string windowName;
    bool attached = false;
    bool failed = false;
    bool warnedLeftOpen = false;
};

// What one panel drew in one frame, as Dear ImGui's text log gave it.
struct PanelText {
    std::string settingsName;
    std::string windowName;
    std::vector<std::string> lines;
    // Dear ImGui ends its log at the end of any top-level window, and a tooltip is one: the
    // panel's rows after its tooltip are missing from `lines`.
    bool cutByTooltip = false;
};
using FrameText = std::vector<PanelText>;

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

// Dear ImGui's report of each scope it closes for a panel: noted, not printed.
void noteRecovery(void* leftOpen, const char* /*format*/, ...) {
    *static_cast<bool*>(leftOpen) = true;
}

// Where an item sits: a point inside it and its rectangle, in screen pixels.
struct ItemSpot {
    ImVec2 point;
    ImRect rect;
};

}  // namespace

struct SettingsScreen::Impl : host::PluginListener {
    explicit Impl(host::Host& h);
    ~Impl() override;

    // --- plug-ins coming and going (game thread)
    void pluginLoaded(LoadedPlugin& plugin) override;
    void pluginUnloading(LoadedPlugin& plugin) override;
    void addPanel(LoadedPlugin& plugin);

    // --- render thread
    void renderLoop();
    void drawFrame(FrameText* shown);
    void drawPanel(Panel& panel, FrameText* shown);
    // False when the panel ended more windows than it began.
    bool closeWhatPanelLeftOpen(Panel& panel, int depth);
    std::vector<std::string> showFrame();
    int screenHeight();
    std::optional<ItemSpot> findItem(const std::string& label, std::string* error);
    bool hovers(ImGuiID id, ImVec2 point);
    void frameAt(ImVec2 point, bool down);
    void clickGap();

    // Game thread: runs `job` on the render thread and waits for it.
    template <typename F>
    auto onRenderThread(F job) -> decltype(job());

    void registerCommands();
    host::CommandResult withItem(const std::string& command, const std::string& label,
                                 const std::function<void(const ItemSpot&)>& action);

    host::Host& host;
    // The `ui` commands; they go first when the screen goes.
    std::vector<host::CommandHandle> commands;

    // Panels: the render thread holds the lock for each whole frame, so that a panel removed by
    // the game thread is never in use by a frame and is not touched again.
    std::mutex panelsMutex;
    std::vector<Panel> panels;

    // Work for the render thread.
    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool continuous = false;
    bool busy = false;
    std::condition_variable idle;

    std::atomic<std::uint64_t> frames{0};

    // Render thread only.
    ImGuiContext* context = nullptr;
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool mouseDown = false;
    bool ctrl = false;
    bool enter = false;
    std::string typed;
    std::uint64_t lastReleaseFrame = 0;
    // Dear ImGui's log hands its text over through the clipboard function.
    bool capturing = false;
    std::string captured;
    std::string clipboard;
#if TARVEL_WITH_GL
    std::unique_ptr<GlRenderer> gl;
#endif

    std::thread thread;
};

SettingsScreen::Impl::Impl(host::Host& h) : host(h) {
    // The context belongs to the render thread from here on; created here so that it exists
    // (fonts built) before any plug-in is attached to it.
    IMGUI_CHECKVERSION();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
    io.DeltaTime = kFrameSeconds;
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
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::StyleColorsDark();
    ImGui::SetCurrentContext(nullptr);

    for (const std::shared_ptr<LoadedPlugin>& plugin : host.loadedPlugins()) {
        if (plugin)
            addPanel(*plugin);
    }
    host.addPluginListener(this);
    thread = std::thread([this] { renderLoop(); });
    registerCommands();
}

SettingsScreen::Impl::~Impl() {
    commands.clear();
    host.removePluginListener(this);
    {
        std::lock_guard lock(jobsMutex);
        stopping = true;
    }
    jobsChanged.notify_all();
    thread.join();
    // The instances stay alive until here through Panel::instance; the context goes last, after
    // no module can draw into it any more.
    panels.clear();
    ImGui::DestroyContext(context);
}

void SettingsScreen::Impl::addPanel(LoadedPlugin& plugin) {
    auto* window = dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(plugin._plugin.get());
    if (window == nullptr)
        return;
    Panel panel;
    panel.plugin = &plugin;
    panel.instance = plugin._plugin;
    panel.window = window;
    if (!host.callPlugin(&plugin, "GetSettingsName",
                         [&] { panel.settingsName = window->GetSettingsName(); })) {
        return;
    }
    panel.windowName = panel.settingsName + "###" + plugin._typeid;
    std::lock_guard lock(panelsMutex);
    panels.push_back(std::move(panel));
}

void SettingsScreen::Impl::pluginLoaded(LoadedPlugin& plugin) {
    addPanel(plugin);
}

void SettingsScreen::Impl::pluginUnloading(LoadedPlugin& plugin) {
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> last;
    {
        // Waits for the frame in progress, if any: after this no frame draws the instance.
        std::lock_guard lock(panelsMutex);
        auto it = std::find_if(panels.begin(), panels.end(),
                               [&](const Panel& p) { return p.plugin == &plugin; });
        if (it == panels.end())
            return;
        last = std::move(it->instance);
        panels.erase(it);
    }
    // `last` is dropped here, on the game thread, outside the lock; the host still holds its
    // own copy until it unloads the plug-in.
}

template <typename F>
auto SettingsScreen::Impl::onRenderThread(F job) -> decltype(job()) {
    using Result = decltype(job());
    std::packaged_task<Result()> task(std::move(job));
    std::future<Result> done = task.get_future();
    {
        std::lock_guard lock(jobsMutex);
        jobs.emplace_back([&task] { task(); });
    }
    jobsChanged.notify_all();
    return done.get();
}

void SettingsScreen::Impl::renderLoop() {
    ImGui::SetCurrentContext(context);
    std::unique_lock lock(jobsMutex);
    for (;;) {
        jobsChanged.wait(lock, [&] { return stopping || continuous || !jobs.empty(); });
        if (stopping)
            break;
        busy = true;
        if (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        } else {
            lock.unlock();
            drawFrame(nullptr);
            lock.lock();
        }
        busy = false;
        idle.notify_all();
    }
    lock.unlock();
#if TARVEL_WITH_GL
    gl.reset();
#endif
    ImGui::SetCurrentContext(nullptr);
}

void SettingsScreen::Impl::drawFrame(FrameText* shown) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
    io.DeltaTime = kFrameSeconds;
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
    {
        std::lock_guard lock(panelsMutex);
        float y = kMargin;
        for (Panel& panel : panels) {
            if (panel.failed)
                continue;
            ImGui::SetNextWindowPos(ImVec2(kMargin, y), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight), ImGuiCond_FirstUseEver);
            y += kPanelHeight + kMargin;
            drawPanel(panel, shown);
        }
    }
    ImGui::Render();
    frames.fetch_add(1, std::memory_order_relaxed);
}

void SettingsScreen::Impl::drawPanel(Panel& panel, FrameText* shown) {
    const bool open = ImGui::Begin(panel.windowName.c_str(), nullptr,
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
    const int depth = GImGui->CurrentWindowStack.Size;
    if (open) {
        // What the panel draws is read back through Dear ImGui's own text log: every text,
        // checkbox state ("[x]"), slider value ("{ 0.100 }") and separator it renders. The log
        // ends by handing its text to the clipboard function.
        if (shown) {
            captured.clear();
            capturing = true;
            ImGui::LogToClipboard();
        }
        bool ok = true;
        if (!panel.attached) {
            const auto address = reinterpret_cast<std::uintptr_t>(context);
            ok = host.callPlugin(panel.plugin, "AttachImGuiContext",
                                 [&] { panel.window->AttachImGuiContext(address); });
            panel.attached = ok;
        }
        if (ok) {
            ok = host.callPlugin(panel.plugin, "DrawSettings",
                                 [&] { panel.window->DrawSettings(); });
        }
        if (!closeWhatPanelLeftOpen(panel, depth)) {
            // It closed the screen's own window: nothing more of this frame is its.
            capturing = false;
            panel.failed = true;
            host.log("ui: the settings panel " + quoteText(panel.settingsName) +
                     " ended the screen's window and is no longer drawn");
            return;
        }
        if (!ok) {
            panel.failed = true;
            host.log("ui: the settings panel " + quoteText(panel.settingsName) +
                     " threw and is no longer drawn");
        }
        if (shown) {
            PanelText text;
            text.settingsName = panel.settingsName;
            text.windowName = panel.windowName;
            text.cutByTooltip = !GImGui->LogEnabled;
            ImGui::LogFinish();
            capturing = false;
            appendLines(captured, &text.lines);
            shown->push_back(std::move(text));
        }
    }
    ImGui::End();
}

bool SettingsScreen::Impl::closeWhatPanelLeftOpen(Panel& panel, int depth) {
    // A panel that throws, or simply forgets an End or a Pop, must not take the host down with
    // a failed Dear ImGui check at the end of the frame: close what it left open, down to the
    // screen's own window, and say so once.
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
        host.log("ui: the settings panel " + quoteText(panel.settingsName) +
                 " left Dear ImGui scopes open; the screen closes them");
    }
    return true;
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
        out.push_back(kShowHeader + quoteText(panel.settingsName));
        std::vector<std::string> lines = panel.lines;
        const auto later = std::find_if(rest.begin(), rest.end(), [&](const PanelText& p) {
            return p.windowName == panel.windowName;
        });
        if (panel.cutByTooltip && later != rest.end()) {
            // The rows both frames share come first; what the first frame drew after them is
            // the tooltip; the second frame gives the rows after it.
            std::size_t same = 0;
            while (same < lines.size() && same < later->lines.size() &&
                   lines[same] == later->lines[same]) {
                ++same;
            }
            for (std::size_t i = same; i < lines.size(); ++i)
                lines[i] = kTooltipPrefix + lines[i];
            lines.insert(lines.end(), later->lines.begin() + static_cast<std::ptrdiff_t>(same),
                         later->lines.end());
        }
        for (const std::string& line : lines)
            out.push_back(kShowIndent + line);
    }
    return out;
}

void SettingsScreen::Impl::frameAt(ImVec2 point, bool down) {
    mouse = point;
    const bool released = mouseDown && !down;
    mouseDown = down;
    drawFrame(nullptr);
    if (released)
        lastReleaseFrame = frames.load(std::memory_order_relaxed);
}

void SettingsScreen::Impl::clickGap() {
    const std::uint64_t now = frames.load(std::memory_order_relaxed);
    if (lastReleaseFrame == 0 || now >= lastReleaseFrame + kClickGapFrames)
        return;
    for (std::uint64_t i = now; i < lastReleaseFrame + kClickGapFrames; ++i)
        drawFrame(nullptr);
}

bool SettingsScreen::Impl::hovers(ImGuiID id, ImVec2 point) {
    mouse = point;
    drawFrame(nullptr);
    return GImGui->HoveredId == id;
}

std::optional<ItemSpot> SettingsScreen::Impl::findItem(const std::string& label,
                                                       std::string* error) {
    if (mouseDown)
        frameAt(mouse, false);
    // New windows need their first frames before their items can be hit.
    for (int i = 0; i < kSettleFrames; ++i)
        drawFrame(nullptr);
    std::vector<std::string> names;
    {
        std::lock_guard lock(panelsMutex);
        for (const Panel& panel : panels) {
            if (!panel.failed)
                names.push_back(panel.windowName);
        }
    }
    for (const std::string& name : names) {
        ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        if (window == nullptr || !window->WasActive)
            continue;
        // The panel opens no identifier scope of its own: its items' ids are seeded by the
        // window's, as the window's own GetID does.
        const ImGuiID id = ImHashStr(label.c_str(), 0, window->ID);
        const ImRect inner = window->InnerRect;
        // Every widget of a panel starts at the left of the content region: walk the mouse down
        // that edge until the item reports hovered.
        const float x = window->DC.CursorStartPos.x + 2.0f;
        std::optional<float> hitY;
        for (float y = inner.Min.y + 1.0f; y < inner.Max.y; y += kProbeStep) {
            if (hovers(id, ImVec2(x, y))) {
                hitY = y;
                break;
            }
        }
        if (!hitY)
            continue;
        // Then its edges, by halving the distance between a point inside and one outside.
        auto edge = [&](ImVec2 inside, ImVec2 outside) {
            for (int i = 0; i < 16; ++i) {
                ImVec2 mid((inside.x + outside.x) / 2, (inside.y + outside.y) / 2);
                if (hovers(id, mid)) {
                    inside = mid;
                } else {
                    outside = mid;
                }
            }
            return inside;
        };
        const ImVec2 at(x, *hitY);
        const float top = edge(at, ImVec2(x, *hitY - kProbeStep)).y;
        const float bottom = edge(at, ImVec2(x, std::min(*hitY + 64.0f, inner.Max.y))).y;
        const float midY = (top + bottom) / 2;
        const float left = edge(ImVec2(x, midY), ImVec2(inner.Min.x, midY)).x;
        const float right = edge(ImVec2(x, midY), ImVec2(inner.Max.x, midY)).x;
        // Dear ImGui lays items out on whole pixels: the edges found lie within a fraction of
        // a pixel inside them.
        ItemSpot spot;
        spot.rect =
            ImRect(std::round(left), std::round(top), std::round(right), std::round(bottom));
        spot.point = ImVec2(spot.rect.Min.x + 4.0f, std::floor(spot.rect.GetCenter().y));
        mouse = spot.point;
        return spot;
    }
    *error = "no item " + quoteText(label) + " on any settings panel";
    return std::nullopt;
}

host::CommandResult SettingsScreen::Impl::withItem(
    const std::string& command, const std::string& label,
    const std::function<void(const ItemSpot&)>& action) {
    std::string error;
    const bool found = onRenderThread([&] {
        std::optional<ItemSpot> spot = findItem(label, &error);
        if (!spot)
            return false;
        action(*spot);
        return true;
    });
    if (!found)
        return host::CommandResult::Error(command + ": " + error);
    return host::CommandResult::Ok();
}

void SettingsScreen::Impl::registerCommands() {
    using host::CommandResult;
    auto usageError = [](const char* usage) {
        return CommandResult::Error(std::string("usage: ") + usage);
    };
    auto add = [this](host::CommandInfo command) {
        commands.push_back(host.addCommand(std::move(command)));
    };

    add({"ui frames", kFramesUsage,
         "draws N frames of the settings screen with the input as it stands",
         [this](std::span<const std::string> args) {
             std::optional<long long> n;
             if (args.size() == 1)
                 n = host::parseInteger(args[0], 1, kMaxFrames);
             if (!n) {
                 return CommandResult::Error("ui frames: N must be a whole number from 1 to " +
                                             std::to_string(kMaxFrames));
             }
             const int count = static_cast<int>(*n);
             onRenderThread([&] {
                 for (int i = 0; i < count; ++i)
                     drawFrame(nullptr);
             });
             return CommandResult::Ok();
         }});

    add({"ui hover", kHoverUsage, "moves the mouse over a settings panel's item",
         [this, usageError](std::span<const std::string> args) {
             if (args.empty())
                 return usageError(kHoverUsage);
             // Over the middle of the item, where a user would rest the mouse.
             return withItem("ui hover", joinWords(args), [&](const ItemSpot& spot) {
                 frameAt(ImVec2(std::floor(spot.rect.GetCenter().x), spot.point.y), false);
             });
         }});

    add({"ui click", kClickUsage, "clicks a settings panel's item",
         [this, usageError](std::span<const std::string> args) {
             if (args.empty())
                 return usageError(kClickUsage);
             return withItem("ui click", joinWords(args), [&](const ItemSpot& spot) {
                 clickGap();
                 frameAt(spot.point, false);
                 frameAt(spot.point, true);
                 frameAt(spot.point, false);
             });
         }});

    add({"ui press", kPressUsage, "presses the left mouse button where the mouse is (one frame)",
         [this, usageError](std::span<const std::string> args) {
             if (!args.empty())
                 return usageError(kPressUsage);
             onRenderThread([&] {
                 clickGap();
                 frameAt(mouse, true);
             });
             return CommandResult::Ok();
         }});

    add({"ui release", kReleaseUsage,
         "releases the left mouse button where the mouse is (one frame)",
         [this, usageError](std::span<const std::string> args) {
             if (!args.empty())
                 return usageError(kReleaseUsage);
             onRenderThread([&] { frameAt(mouse, false); });
             return CommandResult::Ok();
         }});

    add({"ui drag", kDragUsage,
         "drags across a settings panel's slider, from fraction FROM of its width to TO",
         [this](std::span<const std::string> args) {
             // The label may have spaces: the numbers are the last one or two words.
             std::optional<double> to;
             std::optional<double> from = 0.5;
             std::size_t labelWords = 0;
             if (args.size() >= 3 && host::parseNumber(args[args.size() - 1]) &&
                 host::parseNumber(args[args.size() - 2])) {
                 to = host::parseNumber(args[args.size() - 2]);
                 from = host::parseNumber(args[args.size() - 1]);
                 labelWords = args.size() - 2;
             } else if (args.size() >= 2) {
                 to = host::parseNumber(args.back());
                 labelWords = args.size() - 1;
             }
             if (!to || !from || labelWords == 0) {
                 return CommandResult::Error(
                     "ui drag: give a label and the fraction to drag to (and from), as in " +
                     std::string(kDragUsage));
             }
             const double toFraction = *to;
             const double fromFraction = *from;
             return withItem(
                 "ui drag", joinWords(args.first(labelWords)), [&](const ItemSpot& spot) {
                     // A slider's value follows the middle of its grab, which
                     // moves between the ends minus the grab's padding and size.
                     const float padding = 2.0f;
                     const float grab = ImGui::GetStyle().GrabMinSize;
                     const float start = spot.rect.Min.x + padding + grab / 2;
                     const float usable = spot.rect.GetWidth() - 2 * padding - grab;
                     const float y = spot.point.y;
                     auto at = [&](double f) {
                         // Dear ImGui floors the mouse position: round it here instead.
                         return ImVec2(std::round(start + static_cast<float>(f) * usable), y);
                     };
                     clickGap();
                     frameAt(at(fromFraction), false);
                     frameAt(at(fromFraction), true);
                     for (int step = 1; step <= kDragSteps; ++step) {
                         const double f =
                             fromFraction + (toFraction - fromFraction) * step / kDragSteps;
                         frameAt(at(f), true);
                     }
                     frameAt(at(toFraction), false);
                 });
         }});

    add({"ui type", kTypeUsage,
         "Ctrl+clicks a settings panel's slider, types TEXT into it and presses Enter",
         [this](std::span<const std::string> args) {
             if (args.size() < 2) {
                 return CommandResult::Error(std::string("usage: ") + kTypeUsage);
             }
             const std::string text = args.back();
             for (char c : text) {
                 if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
                     return CommandResult::Error("ui type: TEXT must be printable ASCII");
                 }
             }
             return withItem("ui type", joinWords(args.first(args.size() - 1)),
                             [&](const ItemSpot& spot) {
                                 clickGap();
                                 frameAt(spot.point, false);
                                 ctrl = true;
                                 frameAt(spot.point, true);
                                 frameAt(spot.point, false);
                                 ctrl = false;
                                 typed = text;
                                 drawFrame(nullptr);
                                 enter = true;
                                 drawFrame(nullptr);
                                 enter = false;
                                 drawFrame(nullptr);
                             });
         }});

    add({"ui show", kShowUsage,
         "draws a frame and prints what each settings panel drew, one line per row",
         [this, usageError](std::span<const std::string> args) {
             if (!args.empty())
                 return usageError(kShowUsage);
             std::vector<std::string> lines = onRenderThread([&] { return showFrame(); });
             for (const std::string& line : lines)
                 host.log(line);
             return CommandResult::Ok();
         }});
}

SettingsScreen::SettingsScreen(host::Host& host) : impl_(std::make_unique<Impl>(host)) {}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::drawFrames(int count) {
    impl_->onRenderThread([&] {
        for (int i = 0; i < count; ++i)
            impl_->drawFrame(nullptr);
    });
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
    why = "this tarvel-host was built without the OpenGL renderer (TARVEL_WITH_GL is OFF)";
#endif
    if (error)
        *error = why;
    return false;
}

}  // namespace tarvel::ui
