#include "core/console.h"

#include <algorithm>

#include "core/internal.h"

namespace tarvel::host {

std::optional<std::string> splitConsoleLine(std::string_view line,
                                            std::vector<std::vector<std::string>>* commands) {
    std::vector<std::vector<std::string>> result;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a word has started (an empty quoted word counts)
    bool quoted = false;
    auto endWord = [&] {
        if (inWord)
            words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };
    auto endCommand = [&] {
        endWord();
        if (!words.empty())
            result.push_back(std::move(words));
        words.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
            continue;
        }
        if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            break;
        } else if (c == ';') {
            endCommand();
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return fill(text::kUnterminatedQuote, {{"line", line}});
    endCommand();
    *commands = std::move(result);
    return std::nullopt;
}

void Console::add(CommandInfo command) {
    for (CommandInfo& existing : commands_) {
        if (existing.name == command.name) {
            existing = std::move(command);
            return;
        }
    }
    commands_.push_back(std::move(command));
}

const CommandInfo* Console::find(const std::string& name) const {
    for (const CommandInfo& c : commands_) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

bool Console::execute(std::string_view line) {
    std::vector<std::vector<std::string>> commands;
    if (std::optional<std::string> error = splitConsoleLine(line, &commands)) {
        host_.log.write(*error);
        return false;
    }
    bool ok = true;
    ++depth_;
    for (const std::vector<std::string>& words : commands) {
        CommandResult result = run(words);
        if (!result.ok) {
            host_.log.write(result.error);
            ok = false;
        }
        // Work posted from other threads runs between commands, never inside a nested line
        // (a plug-in's executeCommand), where it would run in the middle of the plug-in's call.
        if (depth_ == 1)
            host_.runPosted();
    }
    --depth_;
    return ok;
}

CommandResult Console::run(const std::vector<std::string>& words) {
    if (words.empty())
        return CommandResult::Ok();
    if (words.size() >= 2) {
        if (const CommandInfo* c = find(words[0] + " " + words[1]))
            return c->handler(std::span<const std::string>(words).subspan(2));
    }
    if (const CommandInfo* c = find(words[0]))
        return c->handler(std::span<const std::string>(words).subspan(1));
    if (host_.cvars.find(words[0]))
        return runVariable(words);
    // A word that starts two-word commands ("plugin", "sim") but with no such second word.
    std::string list;
    const std::string prefix = words[0] + " ";
    for (const CommandInfo& c : commands_) {
        if (c.name.starts_with(prefix))
            list += (list.empty() ? "" : ", ") + c.name;
    }
    if (!list.empty()) {
        if (words.size() == 1)
            return CommandResult::Error(
                fill(text::kMissingSubcommand, {{"word", words[0]}, {"list", list}}));
        return CommandResult::Error(fill(text::kUnknownSubcommand,
                                         {{"word", words[0]}, {"sub", words[1]}, {"list", list}}));
    }
    return CommandResult::Error(fill(text::kUnknownCommand, {{"name", words[0]}}));
}

CommandResult Console::runVariable(const std::vector<std::string>& words) {
    CVar* cvar = host_.cvars.find(words[0]);
    if (words.size() == 1) {
        host_.log.write(fill(text::kVariableValue, {{"name", words[0]}, {"value", cvar->value()}}));
        return CommandResult::Ok();
    }
    if (words.size() > 2) {
        return CommandResult::Error(
            fill(text::kVariableTooManyValues,
                 {{"name", words[0]}, {"count", std::to_string(words.size() - 1)}}));
    }
    if (std::optional<std::string> why = cvar->set(words[1]))
        return CommandResult::Error(words[0] + ": " + *why);
    return CommandResult::Ok();
}

std::vector<std::string> Console::helpLines() const {
    std::vector<const CommandInfo*> sorted;
    for (const CommandInfo& c : commands_)
        sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(),
              [](const CommandInfo* a, const CommandInfo* b) { return a->name < b->name; });
    std::vector<std::string> lines{text::kHelpHeader};
    constexpr std::size_t kColumn = 34;
    for (const CommandInfo* c : sorted) {
        std::string_view usage = c->usage.empty() ? std::string_view(c->name) : c->usage;
        bool first = true;
        for (;;) {
            std::size_t end = usage.find('\n');
            std::string line = "  " + std::string(usage.substr(0, end));
            if (first && !c->help.empty()) {
                // A usage too long for the column gets its help on a line of its own.
                if (line.size() + 1 > kColumn) {
                    lines.push_back(std::move(line));
                    line.clear();
                }
                line.resize(kColumn, ' ');
                line += c->help;
            }
            lines.push_back(std::move(line));
            first = false;
            if (end == std::string_view::npos)
                break;
            usage.remove_prefix(end + 1);
        }
    }
    return lines;
}

}  // namespace tarvel::host
