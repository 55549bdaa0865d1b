#include "core/console.h"

#include <algorithm>
#include <iterator>

#include "core/cvars.h"
#include "core/internal.h"
#include "core/numbers.h"
#include "core/script.h"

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
            // Inside quotes a backslash takes the quote or backslash after it as it is; any
            // other backslash is itself (a Windows path needs no doubling).
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                word += line[++i];
            else if (c == '"')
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

std::string consoleWord(std::string_view word) {
    // A backslash is itself outside quotes; only a quote, a blank, ';' and "//" need them.
    const bool plain = !word.empty() &&
                       word.find_first_of(" \t\r\n;\"") == std::string_view::npos &&
                       word.find("//") == std::string_view::npos;
    if (plain)
        return std::string(word);
    return quotedConsoleWord(word);
}

std::string quotedConsoleWord(std::string_view word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CompletionNames completionNames(Host& host) {
    return CompletionNames{host.commandNames(), host.cvars().names()};
}

Completion completeLine(const CompletionNames& names, std::string_view line) {
    Completion completion;
    // The command under the cursor starts after the last ';' outside quotes. Inside quotes or
    // a comment the cursor is in text that is no name: nothing to complete.
    std::size_t commandStart = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\' && i + 1 < line.size() &&
            (line[i + 1] == '"' || line[i + 1] == '\\')) {
            ++i;  // an escaped quote or backslash
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line[i] == ';') {
            commandStart = i + 1;
        } else if (!quoted && line.substr(i, 2) == "//") {
            return completion;
        }
    }
    if (quoted)
        return completion;
    const std::size_t blank = line.find_last_of(" \t");
    completion.wordStart =
        blank == std::string_view::npos || blank < commandStart ? commandStart : blank + 1;
    const std::string_view word = line.substr(completion.wordStart);
    if (word.find('"') != std::string_view::npos)
        return completion;
    // The words before the cursor's word, within its command.
    std::vector<std::string_view> before;
    std::string_view rest = line.substr(commandStart, completion.wordStart - commandStart);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
        before.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    std::vector<std::string>& out = completion.candidates;
    auto offer = [&](std::string_view candidate) {
        if (candidate.starts_with(word))
            out.emplace_back(candidate);
    };
    if (before.empty()) {
        for (const std::string& name : names.commands)
            offer(std::string_view(name).substr(0, name.find(' ')));
        for (const std::string& name : names.variables)
            offer(name);
    } else if (before.size() == 1) {
        const std::string prefix = std::string(before[0]) + " ";
        for (const std::string& name : names.commands) {
            if (name.starts_with(prefix))
                offer(std::string_view(name).substr(prefix.size()));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return completion;
}

// Only the newest entry is compared, so a line typed earlier is taken again once another has come
// between.
bool historyTakes(std::string_view line, std::string_view newest) {
    return ScriptRunner::hasCommand(line) && line != newest;
}

std::uint64_t CommandTable::add(CommandInfo command) {
    // A replacement gets a fresh id as well. A later remove with the replaced entry's id then
    // matches nothing and cannot take away the new command of the same name.
    auto entry = std::make_shared<Entry>(Entry{std::move(command), nextId++});
    for (auto& existing : entries) {
        if (existing->info.name == entry->info.name) {
            existing = entry;
            return entry->id;
        }
    }
    entries.push_back(entry);
    return entry->id;
}

void CommandTable::remove(std::uint64_t id) {
    std::erase_if(entries, [id](const auto& entry) { return entry->id == id; });
}

bool CommandTable::contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const auto& entry) { return entry->id == id; });
}

void unregister(CommandTable& table, std::uint64_t id) {
    table.remove(id);
}

bool isRegistered(const CommandTable& table, std::uint64_t id) {
    return table.contains(id);
}

// Returns a shared pointer, not a reference into the table, so the caller's copy keeps the entry
// alive while its handler adds or removes commands.
std::shared_ptr<const CommandTable::Entry> Console::find(const std::string& name) const {
    for (const auto& entry : table_->entries) {
        if (entry->info.name == name)
            return entry;
    }
    return nullptr;
}

// The fixed words count even when no such command is in the table. For a command added with two
// words, only the part before the blank is compared.
bool Console::isCommandWord(std::string_view word) const {
    if (std::find(std::begin(kCommandWords), std::end(kCommandWords), word) !=
        std::end(kCommandWords))
        return true;
    return std::any_of(table_->entries.begin(), table_->entries.end(), [&](const auto& entry) {
        const std::string_view name = entry->info.name;
        return name.substr(0, name.find(' ')) == word;
    });
}

std::vector<std::string> Console::commandNames() const {
    std::vector<std::string> names;
    for (const auto& entry : table_->entries) {
        if (entry->info.listed)
            names.push_back(entry->info.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

ExecuteResult Console::execute(std::string_view line) {
    ExecuteResult result;
    const std::uint64_t before = host_.log.lastSeq();
    auto wrote = [&] {
        const std::uint64_t after = host_.log.lastSeq();
        if (after > before) {
            result.firstSeq = before + 1;
            result.lastSeq = after;
        }
    };
    if (line.size() > kMaxLineBytes) {
        host_.log.write(fill(text::kLineTooLong, {{"bytes", std::to_string(line.size())},
                                                  {"max", std::to_string(kMaxLineBytes)}}));
        result.ok = false;
        wrote();
        return result;
    }
    std::vector<std::vector<std::string>> commands;
    if (std::optional<std::string> error = splitConsoleLine(line, &commands)) {
        host_.log.write(*error);
        result.ok = false;
        wrote();
        return result;
    }
    ++depth_;
    for (const std::vector<std::string>& words : commands) {
        CommandResult outcome = run(words);
        if (!outcome.ok) {
            host_.log.write(outcome.error);
            result.ok = false;
        }
        // Work posted from other threads runs between commands, never inside a nested line
        // (a plug-in's executeCommand), where it would run in the middle of the plug-in's call.
        if (depth_ == 1) {
            host_.runPosted();
            host_.stepped();
        }
        if (quit_)
            break;
    }
    --depth_;
    if (depth_ == 0) {
        result.quit = quit_;
        quit_ = false;
    }
    wrote();
    return result;
}

std::string usageError(std::string_view name, std::string_view usage) {
    std::string oneLine;
    for (char c : usage.empty() ? name : usage) {
        if (c == '\n')
            oneLine += " | ";
        else
            oneLine += c;
    }
    return fill(text::kWrongArguments, {{"command", name}, {"usage", oneLine}});
}

namespace {

CommandResult runEntry(const CommandTable::Entry& entry, std::span<const std::string> args) {
    CommandResult result = entry.info.handler(args);
    // A handler that set its own error text keeps it; the usage line only fills an empty one.
    if (result.wrongArguments && result.error.empty())
        result.error = usageError(entry.info.name, entry.info.usage);
    return result;
}

}  // namespace

// The longest name wins: `plugin load x` is tried as `plugin load` with {x}, then as `plugin` with
// {load, x}, and only then as a variable. The arguments are a span over `words`, so they are valid
// only during the handler's call.
CommandResult Console::run(const std::vector<std::string>& words) {
    if (words.empty())
        return CommandResult::Ok();
    if (words.size() >= 2) {
        if (auto c = find(words[0] + " " + words[1]))
            return runEntry(*c, std::span<const std::string>(words).subspan(2));
    }
    if (auto c = find(words[0]))
        return runEntry(*c, std::span<const std::string>(words).subspan(1));
    if (host_.cvars.find(words[0]))
        return runVariable(words);
    // A word that starts two-word commands ("plugin", "sim") but with no such second word.
    std::string list;
    // The trailing blank makes the match end at a whole word: `sim` must not pick up a command
    // called `simulate`.
    const std::string prefix = words[0] + " ";
    for (const auto& entry : table_->entries) {
        if (entry->info.name.starts_with(prefix))
            list += (list.empty() ? "" : ", ") + entry->info.name;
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
        host_.log.write(fill(text::kVariableValue, {{"name", words[0]}, {"value", cvar->text()}}));
        return CommandResult::Ok();
    }
    if (words.size() > 2) {
        return CommandResult::Error(
            fill(text::kVariableTooManyValues,
                 {{"name", words[0]}, {"count", std::to_string(words.size() - 1)}}));
    }
    CVar::Clamped clamped;
    if (std::optional<std::string> why =
            cvar->set(words[1], "CVarManagerWrapper::executeCommand", &clamped))
        return CommandResult::Error(words[0] + ": " + *why);
    // The set is kept, at the limit; the line says so, so that nobody takes the value typed for
    // the value held.
    if (clamped.limit != CVar::Clamped::Limit::None) {
        host_.log.write(fill(clamped.limit == CVar::Clamped::Limit::Minimum
                                 ? text::kVariableBelowMinimum
                                 : text::kVariableAboveMaximum,
                             {{"name", words[0]}, {"text", words[1]}, {"value", clamped.value}}));
    }
    return CommandResult::Ok();
}

namespace {

constexpr std::size_t kHelpColumn = 34;

// "  NAME" padded to the help column, then `help`; a name too long for the column puts its help
// on a line of its own.
void appendRow(std::vector<std::string>& lines, std::string line, std::string_view help) {
    if (!help.empty()) {
        if (line.size() + 1 > kHelpColumn) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line.resize(kHelpColumn, ' ');
        line += help;
    }
    lines.push_back(std::move(line));
}

std::string limitsText(const CVar::Limits& limits) {
    if (limits.hasMin && limits.hasMax) {
        return fill(text::kHelpVariableRange,
                    {{"min", formatNumber(limits.min)}, {"max", formatNumber(limits.max)}});
    }
    if (limits.hasMin)
        return fill(text::kHelpVariableAtLeast, {{"min", formatNumber(limits.min)}});
    if (limits.hasMax)
        return fill(text::kHelpVariableAtMost, {{"max", formatNumber(limits.max)}});
    return text::kHelpVariableNoLimits;
}

}  // namespace

std::vector<std::string> Console::helpLines() const {
    std::vector<std::string> lines{text::kHelpHeader};
    appendHelp(lines, [](const CommandInfo&) { return true; });
    const std::vector<std::string> variables = host_.cvars.names();
    if (variables.empty())
        return lines;
    lines.push_back(text::kHelpVariablesHeader);
    for (const std::string& name : variables) {
        if (const CVar* cvar = host_.cvars.find(name))
            appendRow(lines, "  " + name, cvar->description());
    }
    return lines;
}

std::vector<std::string> Console::helpLines(std::string_view name) const {
    std::vector<std::string> lines;
    const std::string family = std::string(name) + " ";
    appendHelp(lines, [&](const CommandInfo& c) {
        return c.name == name || std::string_view(c.name).starts_with(family);
    });
    if (!lines.empty())
        return lines;
    // No command or family of that name: a variable, if there is one.
    const CVar* cvar = host_.cvars.find(std::string(name));
    if (!cvar)
        return lines;
    const std::string description = cvar->description();
    lines.push_back(fill(
        text::kHelpVariable,
        {{"name", name},
         {"description", description.empty() ? text::kHelpVariableNoDescription : description}}));
    lines.push_back(fill(text::kHelpVariableValue, {{"value", cvar->value()}}));
    lines.push_back(fill(text::kHelpVariableDefault, {{"default", cvar->defaultValue()}}));
    lines.push_back(fill(text::kHelpVariableLimits, {{"limits", limitsText(cvar->limits())}}));
    return lines;
}

void Console::appendHelp(std::vector<std::string>& lines,
                         const std::function<bool(const CommandInfo&)>& wanted) const {
    std::vector<const CommandInfo*> sorted;
    for (const auto& entry : table_->entries) {
        if (entry->info.listed && wanted(entry->info))
            sorted.push_back(&entry->info);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const CommandInfo* a, const CommandInfo* b) { return a->name < b->name; });
    for (const CommandInfo* c : sorted) {
        std::string_view usage = c->usage.empty() ? std::string_view(c->name) : c->usage;
        bool first = true;
        for (;;) {
            std::size_t end = usage.find('\n');
            appendRow(lines, "  " + std::string(usage.substr(0, end)),
                      first ? std::string_view(c->help) : std::string_view());
            first = false;
            if (end == std::string_view::npos)
                break;
            usage.remove_prefix(end + 1);
        }
    }
}

}  // namespace tarvel::host
