#pragma once
// A virtual X server for tarvel-host --window, driven with real X input (XTEST, through
// xdotool). There is no window manager: the test focuses the window itself (`xdotool
// windowfocus`) and sends input to wherever the pointer and the focus are, never to a window id
// (SDL ignores events sent to a window as synthetic).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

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
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// Runs xdotool on `display` with these arguments; returns its standard output, or nullopt when
// it failed.
std::optional<std::string> xdotool(const std::string& display, std::vector<std::string> arguments);

}  // namespace tarvel::test
