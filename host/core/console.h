#pragma once
// The console: splitting a line into commands and words, the command table, and variables set
// or printed by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

namespace tarvel::host {

// Splits a console line into commands (separated by ';') and their words (separated by blanks).
// A double-quoted part of a word may hold blanks, ';' and "//"; the quotes themselves are
// removed, so `""` is an empty word. Inside quotes `\"` is a quote and `\\` a backslash; any
// other backslash stays as it is. "//" outside quotes ends the line. Returns the error line
// for a line that cannot be split (an unterminated quote); nothing is run from such a line.
std::optional<std::string> splitConsoleLine(std::string_view line,
                                            std::vector<std::vector<std::string>>* commands);

// `word` as a console line's word that splits back into exactly `word`: as it is when it holds
// nothing the console reads specially, else quoted, with its quotes and backslashes escaped.
std::string consoleWord(std::string_view word);
// `word` quoted whatever it holds, its quotes and backslashes escaped.
std::string quotedConsoleWord(std::string_view word);

// The console's commands. Shared with the CommandHandles (weakly), so that a handle that
// outlives the console does nothing.
// [game thread]
struct CommandTable {
    struct Entry {
        CommandInfo info;
        std::uint64_t id;
    };
    // Shared entries: a command that is running keeps its own entry alive even if its handle
    // goes meanwhile.
    std::vector<std::shared_ptr<const Entry>> entries;
    std::uint64_t nextId = 1;

    // A command of the same name replaces the earlier one. Returns the new entry's id.
    std::uint64_t add(CommandInfo command);
    // Removes the entry with this id, if it is still there.
    void remove(std::uint64_t id);
    bool contains(std::uint64_t id) const;
};

// Line editing, the same at the interactive prompt and in the window's console.
//
// Tab completion of the word under the cursor, over the names of `names`. `line` is the console
// line up to the cursor. The word is the text after the last blank or ';' (quotes and comments are
// not completed). As the first word of a command it completes command names' first words ("sim",
// "plugin", "help") and variable names; as the second word after a word that starts two-word
// commands ("plugin l") it completes their second words ("load"); anything else has no
// candidates (file names are never offered). Candidates are whole words, sorted, without
// repeats. A pure function: the window's render thread calls it on names the game thread took.
struct CompletionNames {
    std::vector<std::string> commands;   // every command's name ("help", "plugin load", ...)
    std::vector<std::string> variables;  // every console variable's name
};
// The host's names as they are now.
// [game thread]
CompletionNames completionNames(Host& host);

struct Completion {
    std::size_t wordStart = 0;  // where the word under the cursor starts in `line`
    std::vector<std::string> candidates;
};
// [any thread]
Completion completeLine(const CompletionNames& names, std::string_view line);

// History: a line typed at a console goes into its history when it holds a command (anything
// but blanks and a comment), unless it is the newest entry again. `newest` is empty while the
// history is.
bool historyTakes(std::string_view line, std::string_view newest);
// The lines a console's history keeps; older ones are dropped.
inline constexpr std::size_t kHistoryLines = 1000;

// The longest console line, in bytes: a line typed, scripted or run by a plug-in. A longer one
// is refused with one line (and a script stops at it, reading no further).
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;  // 1 MiB

// The first words of tarvel-host's commands, whichever of its parts are there (the game, the
// settings screen, the window, the validator). A variable of such a name could never be reached
// from the console (commands are looked up first), so none may be registered, in any front end.
inline constexpr std::string_view kCommandWords[] = {"help", "quit",   "plugin",   "sim",
                                                     "ui",   "window", "validate", "bpm_install"};

// [game thread]
class Console {
public:
    explicit Console(Host::Impl& host) : host_(host) {}

    // Whether `word` is a command's first word: one of kCommandWords, or of a command added.
    bool isCommandWord(std::string_view word) const;

    std::uint64_t add(CommandInfo command) { return table_->add(std::move(command)); }
    const std::shared_ptr<CommandTable>& table() const { return table_; }
    std::vector<std::string> commandNames() const;

    // Runs every command of the line in order; a failing command logs its error line and the
    // rest still run, `quit` ends the line (and, from a nested line, the line around it too).
    // A line longer than kMaxLineBytes fails whole, with one line.
    ExecuteResult execute(std::string_view line);
    // What `quit` does: the current line stops after this command.
    void requestQuit() { quit_ = true; }
    // Runs one command given as words.
    CommandResult run(const std::vector<std::string>& words);

    // What `help` and `help NAME` print (Host::helpLines).
    std::vector<std::string> helpLines() const;
    std::vector<std::string> helpLines(std::string_view name) const;

private:
    // Each listed command that `wanted` takes, sorted by name: its usage and help.
    void appendHelp(std::vector<std::string>& lines,
                    const std::function<bool(const CommandInfo&)>& wanted) const;
    std::shared_ptr<const CommandTable::Entry> find(const std::string& name) const;
    CommandResult runVariable(const std::vector<std::string>& words);

    Host::Impl& host_;
    std::shared_ptr<CommandTable> table_ = std::make_shared<CommandTable>();
    int depth_ = 0;      // nested lines (a plug-in's executeCommand from a command or callback)
    bool quit_ = false;  // `quit` ran in the line being executed
};

}  // namespace tarvel::host
