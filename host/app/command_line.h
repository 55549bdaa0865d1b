#pragma once
// Reading a front end's command line: flags ("--strict"), options with a value ("--seed 7" or
// "--seed=7") and plain words, each option a row of the front end's table (OptionRow), from which
// its usage and --help are drawn too. tarvel-host and `tarvel-host validate` read theirs through
// it (readCommandLine), so that both take a value in the same two ways and say the same of each
// word they cannot take (app/messages.h).
//
// Index of this file:
// [SECTION] The words
// [SECTION] The rows and what a row takes
// [SECTION] Reading a command line by the rows
// [SECTION] The usage and --help, drawn from the rows
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "core/messages.h"
#include "core/paths.h"

namespace tarvel::app {

//-----------------------------------------------------------------------------
// [SECTION] The words
//-----------------------------------------------------------------------------

class CommandLineWords {
public:
    // The words argv[first] .. argv[argc - 1]; argv must outlive the reader.
    CommandLineWords(int argc, char** argv, int first = 1)
        : argc_(argc), argv_(argv), next_(first) {}

    // Moves to the next word; false when none is left.
    bool next() {
        if (next_ >= argc_)
            return false;
        raw_ = argv_[next_++];
        word_ = raw_;
        inlineValue_.reset();
        if (word_.starts_with("--")) {
            if (const auto eq = word_.find('='); eq != std::string::npos) {
                inlineValue_ = word_.substr(eq + 1);
                word_.resize(eq);
            }
        }
        return true;
    }

    // The current word, without the "=VALUE" of an option written that way.
    const std::string& word() const { return word_; }
    // Whether the current word was written "--option=VALUE" (a flag, which takes no value,
    // refuses it).
    bool hasInlineValue() const { return inlineValue_.has_value(); }
    // The current word as it was given.
    const char* raw() const { return raw_; }

    // The current option's value: its "=VALUE", else the next word (which is then taken);
    // nullopt when there is neither.
    std::optional<std::string> value() {
        if (inlineValue_)
            return inlineValue_;
        if (next_ < argc_)
            return std::string(argv_[next_++]);
        return std::nullopt;
    }

private:
    const int argc_;
    char** const argv_;
    int next_;
    const char* raw_ = "";
    std::string word_;
    std::optional<std::string> inlineValue_;
};

//-----------------------------------------------------------------------------
// [SECTION] The rows and what a row takes
//-----------------------------------------------------------------------------

// One option of a front end: a row of its table. A flag takes nothing (and refuses
// "--flag=VALUE"); an option with a value takes it as the next word or as "=VALUE", never empty.
template <typename Args>
struct OptionRow {
    std::string_view name;     // "--seed"
    std::string_view value;    // its value as the usage names it ("N", "DIR"); empty for a flag
    std::string_view meaning;  // for --help; a '\n' starts another line of it
    // Takes the value ("" for a flag) into `args`; returns the line that refuses the value, or ""
    // when it was taken.
    std::string (*take)(Args& args, const std::string& value);
    std::string_view byDefault = {};  // its default, for --help; empty when none is said
    bool listed = true;               // shown by the usage and --help
};

// What a row most often does with its value, for its `take`: sets a member of `Args` reached
// through `Path` (member pointers, outermost first: &Arguments::options, &Options::hostFolder).
//   {"--strict", "", text::kHelpStrict, &Take<Arguments>::flag<&Arguments::strict>}
template <typename Args>
struct Take {
    // The member at the end of the path.
    template <typename T>
    static T& reach(T& object) {
        return object;
    }
    template <typename T, typename Member, typename... Rest>
    static auto& reach(T& object, Member T::*member, Rest... rest) {
        return reach(object.*member, rest...);
    }

    // A flag: the member becomes true.
    template <auto... Path>
    static std::string flag(Args& args, const std::string&) {
        reach(args, Path...) = true;
        return {};
    }
    // The value as it was given.
    template <auto... Path>
    static std::string text(Args& args, const std::string& value) {
        reach(args, Path...) = value;
        return {};
    }
    // The value as a path (host::pathFromText: UTF-8 on every system).
    template <auto... Path>
    static std::string path(Args& args, const std::string& value) {
        reach(args, Path...) = host::pathFromText(value);
        return {};
    }
};

//-----------------------------------------------------------------------------
// [SECTION] Reading a command line by the rows
//-----------------------------------------------------------------------------

// What reading one word of a command line found.
struct OptionRead {
    enum class Kind {
        Taken,         // an option of the table, taken
        NotAnOption,   // a plain word ("-" among them), left for the caller
        Unknown,       // a word like an option that no row names
        NeedsValue,    // an option with a value, given none (or an empty one)
        TakesNoValue,  // a flag given "=VALUE"
        Refused,       // its row refused the value: `line` says why
    };
    Kind kind = Kind::Taken;
    std::string line;
};

// Reads the current word of `words` (after words.next()) by the rows.
template <typename Args>
OptionRead readOption(CommandLineWords& words, std::span<const OptionRow<Args>> rows, Args& args) {
    const std::string& word = words.word();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const OptionRow<Args>& r) { return r.name == word; });
    if (row == rows.end()) {
        const bool optionLike = word.size() > 1 && word[0] == '-';
        return {optionLike ? OptionRead::Kind::Unknown : OptionRead::Kind::NotAnOption, {}};
    }
    std::string value;
    if (row->value.empty()) {
        if (words.hasInlineValue())
            return {OptionRead::Kind::TakesNoValue, {}};
    } else {
        std::optional<std::string> given = words.value();
        if (!given || given->empty())
            return {OptionRead::Kind::NeedsValue, {}};
        value = std::move(*given);
    }
    std::string refused = row->take(args, value);
    if (!refused.empty())
        return {OptionRead::Kind::Refused, std::move(refused)};
    return {};
}

// Reads the words left in `words` by the rows into `args`, a plain word ("-" among them) by
// `plainWord(word)`, which returns the line that refuses it, or "" when it took it. Stops at the
// first word it cannot take: then its kind (NotAnOption for a plain word refused) and the line
// that says why (app/messages.h's, a row's or plainWord's), for the front end to put its name
// before; Kind::Taken when every word was taken.
template <typename Args, typename PlainWord>
OptionRead readCommandLine(CommandLineWords& words, std::span<const OptionRow<Args>> rows,
                           Args& args, PlainWord&& plainWord) {
    using Kind = OptionRead::Kind;
    while (words.next()) {
        OptionRead read = readOption<Args>(words, rows, args);
        const std::string& option = words.word();
        switch (read.kind) {
            case Kind::Taken:
                continue;
            case Kind::NotAnOption:
                read.line = plainWord(option);
                if (read.line.empty())
                    continue;
                return read;
            case Kind::Unknown:
                read.line = host::fill(text::kUnknownArgument, {{"argument", words.raw()}});
                return read;
            case Kind::NeedsValue:
                read.line = host::fill(text::kNeedsValue, {{"option", option}});
                return read;
            case Kind::TakesNoValue:
                read.line = host::fill(text::kTakesNoValue,
                                       {{"option", option}, {"argument", words.raw()}});
                return read;
            case Kind::Refused:
                return read;
        }
    }
    return {};
}

//-----------------------------------------------------------------------------
// [SECTION] The usage and --help, drawn from the rows
//-----------------------------------------------------------------------------

// A line break and `indent` blanks. The texts here are built piece by piece, never as
// "literal" + std::string(...): GCC 12 at -O3 warns of an overlap that cannot happen there
// (-Wrestrict), and the bench build makes warnings errors.
inline std::string newLine(std::size_t indent) {
    std::string out(indent + 1, ' ');
    out[0] = '\n';
    return out;
}

// "[--a X] [--b] ...", the listed rows in order, wrapped at `width` columns, each line after the
// first indented by `indent` spaces.
template <typename Args>
std::string optionSynopsis(std::span<const OptionRow<Args>> rows, std::size_t indent,
                           std::size_t firstColumn, std::size_t width = 100) {
    std::string out;
    std::size_t column = firstColumn;
    for (const OptionRow<Args>& row : rows) {
        if (!row.listed)
            continue;
        std::string item = "[";
        item += row.name;
        if (!row.value.empty()) {
            item += ' ';
            item += row.value;
        }
        item += ']';
        if (column > firstColumn && column + 1 + item.size() > width) {
            out += newLine(indent);
            column = indent;
        } else if (column > firstColumn) {
            out += ' ';
            ++column;
        }
        out += item;
        column += item.size();
    }
    return out;
}

// `text` in lines of at most `room` characters, broken between words (a longer word on a line of
// its own); a '\n' in it always starts another line.
inline std::vector<std::string> wrapWords(std::string_view text, std::size_t room) {
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        const std::string_view paragraph = text.substr(at, end - at);
        std::string line;
        for (std::size_t i = 0; i < paragraph.size();) {
            if (paragraph[i] == ' ') {
                ++i;
                continue;
            }
            const std::size_t wordEnd = std::min(paragraph.find(' ', i), paragraph.size());
            const std::string_view word = paragraph.substr(i, wordEnd - i);
            if (!line.empty() && line.size() + 1 + word.size() > room) {
                lines.push_back(std::move(line));
                line.clear();
            }
            if (!line.empty())
                line += ' ';
            line += word;
            i = wordEnd;
        }
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            return lines;
        at = end + 1;
    }
}

// One entry per listed row: "  --name VALUE" and its meaning from column `column` on, wrapped
// within `width` columns (its lines under one another), its default after it: on the meaning's
// last line where it fits, else on a line of its own.
template <typename Args>
std::string optionHelp(std::span<const OptionRow<Args>> rows, std::size_t column = 27,
                       std::size_t width = 100) {
    const std::size_t room = width > column ? width - column : 1;
    std::string out;
    for (const OptionRow<Args>& row : rows) {
        if (!row.listed)
            continue;
        std::string entry = "  ";
        entry += row.name;
        if (!row.value.empty()) {
            entry += ' ';
            entry += row.value;
        }
        std::vector<std::string> lines = wrapWords(row.meaning, room);
        if (!row.byDefault.empty()) {
            std::string said = "(default: ";
            said += row.byDefault;
            said += ')';
            if (lines.back().empty()) {
                lines.back() = std::move(said);
            } else if (lines.back().size() + 1 + said.size() <= room) {
                lines.back() += ' ';
                lines.back() += said;
            } else {
                lines.push_back(std::move(said));
            }
        }
        if (entry.size() + 1 > column)
            entry += newLine(column);
        else
            entry.append(column - entry.size(), ' ');
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                entry += newLine(column);
            entry += lines[i];
        }
        entry += '\n';
        out += entry;
    }
    return out;
}

}  // namespace tarvel::app
