#pragma once
// Reading a front end's command line a word at a time: flags ("--strict"), options with a value
// ("--seed 7" or "--seed=7") and plain words. tarvel-host and `tarvel-host validate` read theirs
// through it, so that both take a value in the same two ways.
#include <optional>
#include <string>

namespace tarvel::app {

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

}  // namespace tarvel::app
