/*
 * Holds one Xvfb child process for the object's lifetime and runs xdotool as a separate process
 * per call, linked only by the display text passed in DISPLAY.
 */
#include "xvfb_session.h"

#include <signal.h>

#include <chrono>

namespace tarvel::test {

using namespace std::chrono_literals;

bool haveXvfbTools() {
    return onPath("Xvfb") && onPath("xdotool");
}

Xvfb::Xvfb() {
    // -displayfd: the server picks a free display and writes its number, once it accepts
    // connections, to standard output.
    server_ = std::make_unique<ChildProcess>(
        Command{.program = "Xvfb",
                .arguments = {"-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                              "-noreset"}});
    // The newline shows the number is complete; if none comes, display_ stays empty and the
    // destructor still signals the child.
    if (!server_->waitForOutput("\n", 30s))
        return;
    const std::string number = server_->output();
    // Output "99\n" becomes ":99", the form DISPLAY takes.
    display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
    server_->signal(SIGTERM);
    server_->wait(10s);
}

std::optional<std::string> xdotool(const std::string& display, std::vector<std::string> arguments) {
    const Ran ran = run({.program = "xdotool",
                         .arguments = std::move(arguments),
                         .environment = {"DISPLAY=" + display},
                         .timeLimit = 20s});
    // An empty string therefore means success without output, unlike nullopt.
    if (ran.exit != exitCode(0))
        return std::nullopt;
    return ran.output;
}

}  // namespace tarvel::test
