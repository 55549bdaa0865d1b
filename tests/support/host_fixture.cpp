#include "host_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tarvel::test {

std::filesystem::path builtPluginsDir() {
    return TARVEL_TEST_PLUGINS_DIR;
}

std::filesystem::path builtPackageDir() {
    return TARVEL_TEST_PACKAGE_DIR;
}

namespace {

std::filesystem::path makeFreshFolder() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // The counter moves on with each attempt, so two hosts in one process never try the same name.
    // A name already on disk makes create_directory return false: if "-0" is taken, "-1" is next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto folder = base / ("tarvel-test-" + std::to_string(stamp) + "-" +
                              std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) {
            std::filesystem::create_directory(folder / "plugins");
            return folder;
        }
    }
    throw std::runtime_error("tarvel test: cannot make a temporary host folder");
}

bool verbose() {
    const char* v = std::getenv("TARVEL_TEST_VERBOSE");
    // Unset, empty and "0" mean quiet; any other value, even "false", turns the echo on.
    return v && *v && std::string_view(v) != "0";
}

}  // namespace

TestHost::TestHost(TestHostOptions options) : folder_(makeFreshFolder()) {
    for (const std::string& name : options.modules) {
        auto file = builtPluginsDir() / (name + ".dll");
        // The plugins build folder wins; a name found in neither makes copy_file throw out of the
        // constructor.
        if (!std::filesystem::exists(file))
            file = builtPackageDir() / (name + ".dll");
        addModule(file, name);
    }
    app::SessionOptions o;
    o.host.hostFolder = folder_;
    o.host.packageFolder = builtPackageDir();
    if (options.ownPackageFolder) {
        std::filesystem::create_directory(packageDir());
        o.host.packageFolder = packageDir();
    }
    o.host.installDelaySeconds = options.installDelaySeconds;
    o.host.keepCallbacksAfterUnload = options.keepCallbacksAfterUnload;
    o.game = options.game;
    o.headlessScreen = options.screen;
    o.echo = verbose();
    session_ = std::make_unique<app::Session>(std::move(o));
}

TestHost::~TestHost() {
    // Members outlive the destructor's body, so without this reset the folder would be removed
    // under a live session.
    session_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

bool TestHost::runLines(std::string_view lines) {
    bool ok = true;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        // run(line) stands before ok, so later lines still run after a failure.
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            ok = run(line) && ok;
        if (end == std::string_view::npos)
            break;
        lines.remove_prefix(end + 1);
    }
    return ok;
}

void TestHost::addModule(const std::filesystem::path& file, std::string name) {
    if (name.empty())
        name = file.stem().string();
    std::filesystem::copy_file(file, pluginsDir() / (name + ".dll"),
                               std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> TestHost::takeLines() {
    std::vector<std::string> all = host().transcript();
    host().clearTranscript();
    return all;
}

std::string TestHost::lastLine() const {
    std::vector<std::string> all = lines();
    return all.empty() ? std::string() : all.back();
}

std::string TestHost::linesText() const {
    std::string text = "transcript:\n";
    for (const std::string& line : lines())
        text += "  " + line + "\n";
    return text;
}

std::vector<std::string> TestHost::runAndTake(std::string_view line) {
    // Earlier lines are dropped here for good.
    takeLines();
    run(line);
    return takeLines();
}

}  // namespace tarvel::test
