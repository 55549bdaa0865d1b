// The registrations of what the host tells (core/host.h, core/inspect.h): step and plug-in
// listeners, post wakers and the observer are told while their registration lives and no longer
// once it has gone, and a registration may outlive the host. (The command handles, the log's and
// the snapshots' subscriptions, the same Registration, are tested with their owners.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/inspect.h"

namespace tarvel::test {
namespace {

struct Steps final : host::StepListener {
    int told = 0;
    void stepped() override { ++told; }
};

struct Plugins final : host::PluginListener {
    void pluginLoaded(LoadedPlugin&) override {}
    void pluginUnloading(LoadedPlugin&) override {}
};

// Counts the misuse reports it is told of; the rest it ignores.
struct Misuses final : host::inspect::Observer {
    int told = 0;
    void callStarted(std::string_view, std::string_view, std::string_view) override {}
    void callEnded(std::string_view, std::string_view, std::string_view, bool) override {}
    void misuse(std::string_view, std::string_view, std::string_view) override { ++told; }
    void exception(std::string_view, std::string_view) override {}
    void loadRefused(std::string_view, std::string_view) override {}
    void clampedWrite(std::string_view, std::string_view, std::string_view) override {}
    void pluginCommand(std::string_view, std::string_view, bool) override {}
    void pluginFault(std::string_view, std::string_view) override {}
};

// Each kind of registration: how many times its listener was told after what makes the host tell
// it, while the registration lives and after it has been reset, and after a moved-from handle's
// end (which must not end the registration it gave away).
TEST(Registrations, AListenerIsToldWhileItsRegistrationLives) {
    host::Host host{host::Options{}};
    Steps steps;
    Misuses misuses;
    int wakes = 0;

    const auto check = [&](const char* name, auto registration, const std::function<void()>& event,
                           const int& told) {
        SCOPED_TRACE(name);
        const int before = told;
        event();
        EXPECT_EQ(told, before + 1);
        auto moved = std::move(registration);
        registration.reset();  // the moved-from handle holds nothing to end
        event();
        EXPECT_EQ(told, before + 2);
        moved.reset();
        event();
        EXPECT_EQ(told, before + 2);
    };
    check(
        "step listener", host.addStepListener(&steps), [&] { host.advance(0.1); }, steps.told);
    check(
        "post waker", host.addPostWaker([&] { ++wakes; }), [&] { host.post([] {}); }, wakes);
    check(
        "observer", host::inspect::observe(host, &misuses),
        [&] { host.reportMisuse("Test::call", "a rule"); }, misuses.told);
    host.runPosted();
}

// One observer at a time: a later one takes over, and the earlier registration's end leaves it.
TEST(Registrations, ALaterObserverTakesOverAndStays) {
    host::Host host{host::Options{}};
    Misuses first, second;
    host::ListenerRegistration one = host::inspect::observe(host, &first);
    host::ListenerRegistration two = host::inspect::observe(host, &second);
    host.reportMisuse("Test::call", "a rule");
    one.reset();
    host.reportMisuse("Test::call", "a rule");
    EXPECT_EQ(first.told, 0);
    EXPECT_EQ(second.told, 2);
}

// A registration may outlive its host (a test's host before the listeners it told): it then holds
// nothing, and its end touches nothing. Under AddressSanitizer a touch of the gone host fails.
TEST(Registrations, ARegistrationMayOutliveTheHost) {
    Steps steps;
    Plugins plugins;
    Misuses misuses;
    host::ListenerRegistration step, plugin, observer;
    host::PostWakerRegistration waker;
    {
        host::Host host{host::Options{}};
        step = host.addStepListener(&steps);
        plugin = host.addPluginListener(&plugins);
        observer = host::inspect::observe(host, &misuses);
        waker = host.addPostWaker([] {});
        EXPECT_TRUE(step && plugin && observer && waker);
    }
    EXPECT_FALSE(step || plugin || observer || waker);
    step.reset();
    plugin.reset();
    observer.reset();
    waker.reset();
}

// Nothing to tell gives no registration.
TEST(Registrations, NoListenerNoRegistration) {
    host::Host host{host::Options{}};
    EXPECT_FALSE(host.addStepListener(nullptr));
    EXPECT_FALSE(host.addPluginListener(nullptr));
    EXPECT_FALSE(host::inspect::observe(host, nullptr));
    EXPECT_FALSE(host.addPostWaker({}));
}

}  // namespace
}  // namespace tarvel::test
