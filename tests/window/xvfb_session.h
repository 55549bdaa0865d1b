#pragma once
// A virtual X server and a tarvel-host --window on it, driven with real X input (XTEST, through
// xdotool). There is no window manager: the test focuses the window itself (`xdotool
// windowfocus`) and sends input to wherever the pointer and the focus are, never to a window id
// (SDL ignores events sent to a window as synthetic).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::test {

// Whether Xvfb and xdotool are installed (the tests skip without them).
bool haveXvfbTools();

class Xvfb {
public:
    Xvfb();  // starts a server on a free display; display() is empty when it could not
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A child process with its standard output and error in files.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::filesystem::path& out, const std::filesystem::path& err);
    ~Child();  // kills it if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once it ends within `timeout`; nullopt if it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int number);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string readFile(const std::filesystem::path& file);
// Waits until `file` holds `text`; false after `timeout`.
bool waitForText(const std::filesystem::path& file, const std::string& text,
                 std::chrono::milliseconds timeout);

// Runs xdotool on `display` with these arguments; returns its standard output, or nullopt when
// it failed.
std::optional<std::string> xdotool(const std::string& display, const std::string& arguments);

}  // namespace tarvel::test
