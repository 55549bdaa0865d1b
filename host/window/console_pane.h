#pragma once
// The window's console pane: the log as it grows and an input line for console commands.
//
// Lines. The pane keeps the console's one copy of the log's lines (at most kConsoleLines; older
// ones scroll away), read from the host's log as it grows (WindowLinks::linesSince), and wraps
// them at the pane's width, so no line is cut at the right. It stays at the newest line unless
// the user scrolled up to read.
//
// Input. The input line grows with what is typed (a line is never cut), keeps a history (Up and
// Down; the console's one rule, host::historyTakes) and completes the word at the cursor with Tab
// (the console's one completion, host::completeLine, over the names the game thread took). As at
// a shell's prompt, Ctrl+U deletes what lies before the cursor and Ctrl+W the word before it
// (and the blanks between them). Where the keyboard goes is ConsoleFocus's to say.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "core/console.h"
#include "core/log.h"
#include "window/console_focus.h"
#include "window/layout.h"
#include "window/window_state.h"

namespace tarvel::window {

// Where the platform's keyboard state (ImGuiIO::KeysDown) holds the letters of the line-editing
// keys: this Dear ImGui names no letters but those of its own shortcuts. -1: not there.
struct EditKeys {
    int u = -1;
    int w = -1;
};

// [render thread]
class ConsolePane {
public:
    // Lines the pane keeps; older ones scroll away.
    static constexpr std::size_t kConsoleLines = 20000;

    using LinesSince = std::function<std::vector<host::LogLine>(std::uint64_t seq)>;
    using Submit = std::function<void(std::string line)>;
    ConsolePane(WindowState& state, LinesSince linesSince, Submit submit, EditKeys keys = {});

    // Inside a frame: the pane's window at `area`.
    void draw(const Rect& area, Shown* shown);
    ConsoleFocus& focus() { return focus_; }
    const ConsoleFocus& focus() const { return focus_; }
    // The last frame asked Dear ImGui to scroll, which it does in the next one.
    bool scrolling() const { return scrolled_; }

    // Tab completion as the input line does it: `line` (up to the cursor) with the word at its
    // end completed against `names`: one fitting name is completed with a blank after it,
    // several extend it as far as they agree (and come back in *choices), none leave it as it is.
    // [any thread] it reads only its arguments
    static std::string complete(const std::string& line, const host::CompletionNames& names,
                                std::vector<std::string>* choices);
    // Where Ctrl+W, with the cursor at `cursor` in `line`, starts deleting: the blanks before
    // the cursor and the word before them go.
    // [any thread] it reads only its arguments
    static std::size_t wordRubout(std::string_view line, std::size_t cursor);

private:
    struct Row {
        std::uint64_t line;  // counting every line the pane ever kept, from 0
        std::uint32_t begin, end;
    };

    void takeNewLines();
    void addLine(std::string line);
    void wrap(std::uint64_t line, float width);
    void rewrap(float width);
    void inputLine();
    int onInput(ImGuiInputTextCallbackData* data);

    WindowState& state_;
    LinesSince linesSince_;
    Submit submit_;
    EditKeys keys_;

    std::deque<std::string> lines_;
    std::uint64_t firstLine_ = 0;  // the number of lines that scrolled away
    std::uint64_t seen_ = 0;       // the log's sequence number read up to
    std::deque<Row> rows_;
    float wrapWidth_ = 0.0f;
    bool scrollToEnd_ = true;
    bool scrolled_ = false;

    std::string input_;
    std::vector<std::string> history_;
    int historyAt_ = -1;  // -1: the line being typed
    ConsoleFocus focus_;
};

}  // namespace tarvel::window
