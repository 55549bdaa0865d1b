// The console pane.
//
// Index of this file:
// [SECTION] Lines: reading the log, keeping the pane's lines, wrapping them at its width
// [SECTION] The pane: the wrapped lines and the input line
// [SECTION] The input line's callbacks: growing, history, completion
#include "window/console_pane.h"

#include <algorithm>

#include "core/messages.h"
#include "core/script.h"
#include "window/messages.h"
#include "window/pane.h"

namespace tarvel::window {

ConsolePane::ConsolePane(WindowState& state, LinesSince linesSince, Submit submit, EditKeys keys)
    : state_(state), linesSince_(std::move(linesSince)), submit_(std::move(submit)), keys_(keys) {}

//-----------------------------------------------------------------------------
// [SECTION] Lines: reading the log, keeping the pane's lines, wrapping them at its width
//-----------------------------------------------------------------------------

void ConsolePane::takeNewLines() {
    if (!linesSince_)
        return;
    std::vector<host::LogLine> fresh = linesSince_(seen_);
    if (fresh.empty())
        return;
    // The log keeps a ring of lines: more than it holds went by since the last frame.
    if (fresh.front().seq > seen_ + 1) {
        addLine(host::fill(text::kLinesMissed,
                           {{"count", std::to_string(fresh.front().seq - seen_ - 1)}}));
    }
    seen_ = fresh.back().seq;
    for (host::LogLine& line : fresh)
        addLine(std::move(line.text));
}

void ConsolePane::addLine(std::string line) {
    lines_.push_back(std::move(line));
    if (wrapWidth_ > 0.0f)
        wrap(firstLine_ + lines_.size() - 1, wrapWidth_);
    if (lines_.size() > kConsoleLines) {
        lines_.pop_front();
        ++firstLine_;
        while (!rows_.empty() && rows_.front().line < firstLine_)
            rows_.pop_front();
    }
}

// The rows of one line at `width`, broken where Dear ImGui's own wrapped text would break it.
void ConsolePane::wrap(std::uint64_t line, float width) {
    const std::string& text = lines_[static_cast<std::size_t>(line - firstLine_)];
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin == end) {
        rows_.push_back(Row{line, 0, 0});
        return;
    }
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    for (const char* s = begin; s < end;) {
        const char* cut = font->CalcWordWrapPositionA(scale, s, end, width);
        if (cut <= s) {
            // Narrower than one character: one per row (a whole UTF-8 sequence).
            cut = s + 1;
            while (cut < end && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80)
                ++cut;
        }
        rows_.push_back(Row{line, static_cast<std::uint32_t>(s - begin),
                            static_cast<std::uint32_t>(cut - begin)});
        s = cut;
        // As Dear ImGui does, a row that wrapped does not start with the blanks it broke at.
        while (s < end && (*s == ' ' || *s == '\t'))
            ++s;
    }
}

void ConsolePane::rewrap(float width) {
    wrapWidth_ = width;
    rows_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        wrap(firstLine_ + i, width);
}

//-----------------------------------------------------------------------------
// [SECTION] The pane: the wrapped lines and the input line
//-----------------------------------------------------------------------------

void ConsolePane::draw(const Rect& area, Shown* shown) {
    shown->panes.push_back(ShownRect{text::kConsolePane, area.x, area.y, area.w, area.h});
    ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
    if (focus_.focusWindow())
        ImGui::SetNextWindowFocus();
    ImGui::Begin(text::kConsolePane, nullptr, kPaneFlags);
    const std::size_t rowsBefore = rows_.size() + firstLine_;
    takeNewLines();

    const float inputHeight = ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##log", ImVec2(0, -inputHeight), false);
    // Stay at the newest line unless the user scrolled up to read (also when the pane's width
    // wraps the lines anew).
    const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 8.0f);
    if (width != wrapWidth_) {
        rewrap(width);
        scrollToEnd_ = scrollToEnd_ || atEnd;
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows_.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Row& row = rows_[static_cast<std::size_t>(i)];
            const std::string& line = lines_[static_cast<std::size_t>(row.line - firstLine_)];
            ImGui::TextUnformatted(line.data() + row.begin, line.data() + row.end);
        }
    }
    scrolled_ = (rows_.size() + firstLine_ != rowsBefore && atEnd) || scrollToEnd_;
    if (scrolled_) {
        ImGui::SetScrollHereY(1.0f);
        scrollToEnd_ = false;
    }
    ImGui::EndChild();
    inputLine();
    ImGui::End();
}

void ConsolePane::inputLine() {
    ImGui::PushItemWidth(-1.0f);
    if (focus_.focusInput())
        ImGui::SetKeyboardFocusHere();
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory |
        ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackResize |
        ImGuiInputTextFlags_CallbackAlways;
    const bool entered = ImGui::InputText(
        text::kInputLabel, input_.data(), input_.capacity() + 1, flags,
        [](ImGuiInputTextCallbackData* data) {
            return static_cast<ConsolePane*>(data->UserData)->onInput(data);
        },
        this);
    const bool active = ImGui::IsItemActive();
    ImGui::PopItemWidth();
    if (focus_.inputDrawn(active, entered))
        ImGui::SetKeyboardFocusHere(-1);
    if (!entered)
        return;
    // The buffer may hold more than the line (the callbacks keep its size; the text ends at the
    // first NUL).
    std::string line(input_.c_str());
    input_.clear();
    historyAt_ = -1;
    if (host::ScriptRunner::hasCommand(line)) {
        if (host::historyTakes(line, history_.empty() ? std::string_view() : history_.back())) {
            history_.push_back(line);
            if (history_.size() > host::kHistoryLines)
                history_.erase(history_.begin());
        }
        if (submit_)
            submit_(std::move(line));
    }
    scrollToEnd_ = true;
}

//-----------------------------------------------------------------------------
// [SECTION] The input line's callbacks: growing, history, completion
//-----------------------------------------------------------------------------

int ConsolePane::onInput(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        // The line grows with what is typed: the buffer is the string itself.
        input_.resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = input_.data();
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
        // Ctrl alone with U or W, pressed this frame: the shell's line-editing keys.
        const ImGuiIO& io = ImGui::GetIO();
        if (!io.KeyCtrl || io.KeyAlt || io.KeyShift || io.KeySuper)
            return 0;
        auto pressed = [](int key) { return key >= 0 && ImGui::IsKeyPressed(key, false); };
        std::size_t from = 0;
        if (pressed(keys_.u)) {
            from = 0;
        } else if (pressed(keys_.w)) {
            from =
                wordRubout(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)),
                           static_cast<std::size_t>(data->CursorPos));
        } else {
            return 0;
        }
        const int start = static_cast<int>(from);
        if (start < data->CursorPos)
            data->DeleteChars(start, data->CursorPos - start);
        data->CursorPos = start;
        data->SelectionStart = data->SelectionEnd = start;
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) {
        std::vector<std::string> choices;
        const std::string typed(data->Buf, static_cast<std::size_t>(data->CursorPos));
        const std::string done = complete(typed, state_.names(), &choices);
        if (done != typed) {
            data->DeleteChars(0, data->CursorPos);
            data->InsertChars(0, done.c_str());
        }
        if (!choices.empty()) {
            std::string all;
            for (const std::string& c : choices)
                all += (all.empty() ? "" : "  ") + c;
            addLine(std::move(all));
            scrollToEnd_ = true;
        }
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory && !history_.empty()) {
        const int last = static_cast<int>(history_.size()) - 1;
        if (data->EventKey == ImGuiKey_UpArrow) {
            historyAt_ = historyAt_ < 0 ? last : std::max(historyAt_ - 1, 0);
        } else if (data->EventKey == ImGuiKey_DownArrow && historyAt_ >= 0) {
            historyAt_ = historyAt_ >= last ? -1 : historyAt_ + 1;
        }
        data->DeleteChars(0, data->BufTextLen);
        if (historyAt_ >= 0)
            data->InsertChars(0, history_[static_cast<std::size_t>(historyAt_)].c_str());
    }
    return 0;
}

std::string ConsolePane::complete(const std::string& line, const host::CompletionNames& names,
                                  std::vector<std::string>* choices) {
    const host::Completion found = host::completeLine(names, line);
    const std::vector<std::string>& fits = found.candidates;
    if (fits.empty())
        return line;
    const std::string head = line.substr(0, found.wordStart);
    if (fits.size() == 1)
        return head + fits.front() + " ";
    // Several: as far as they agree.
    std::string common = fits.front();
    for (const std::string& f : fits) {
        std::size_t n = 0;
        while (n < common.size() && n < f.size() && common[n] == f[n])
            ++n;
        common.resize(n);
    }
    if (choices)
        *choices = fits;
    return head + common;
}

std::size_t ConsolePane::wordRubout(std::string_view line, std::size_t cursor) {
    std::size_t at = std::min(cursor, line.size());
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (at > 0 && blank(line[at - 1]))
        --at;
    while (at > 0 && !blank(line[at - 1]))
        --at;
    return at;
}

}  // namespace tarvel::window
