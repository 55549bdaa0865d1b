#pragma once
// The console: splitting a line into commands and words, the command table, and variables set
// or printed by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

namespace tarvel::host {

// Splits a console line into commands (separated by ';') and their words (separated by blanks).
// A double-quoted part of a word may hold blanks, ';' and "//"; the quotes themselves are
// removed, so `""` is an empty word. "//" outside quotes ends the line. Returns the error line
// for a line that cannot be split (an unterminated quote); nothing is run from such a line.
std::optional<std::string> splitConsoleLine(std::string_view line,
                                            std::vector<std::vector<std::string>>* commands);

class Console {
public:
    explicit Console(Host::Impl& host) : host_(host) {}

    // A command of the same name replaces the earlier one.
    void add(CommandInfo command);
    const std::vector<CommandInfo>& commands() const { return commands_; }

    // Runs every command of the line in order; a failing command logs its error line and the
    // rest still run. Returns false if the line could not be split or any command failed.
    bool execute(std::string_view line);
    // Runs one command given as words.
    CommandResult run(const std::vector<std::string>& words);

    // What `help` prints.
    std::vector<std::string> helpLines() const;

private:
    const CommandInfo* find(const std::string& name) const;
    CommandResult runVariable(const std::vector<std::string>& words);

    Host::Impl& host_;
    std::vector<CommandInfo> commands_;
    int depth_ = 0;  // nested lines (a plug-in's executeCommand from a command or callback)
};

}  // namespace tarvel::host
