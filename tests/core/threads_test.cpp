// The game thread's rules: what another thread may not call is reported loudly, naming the call
// and the rule, and does nothing; what it may call works.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/internal.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

// Joining before returning means that whatever f wrote is visible to the caller afterwards, so the
// tests check results without locks. The two threads never work at the same time here: this checks
// which thread calls, not a race.
void onAnotherThread(const std::function<void()>& f) {
    std::thread other(f);
    other.join();
}

TEST(Threads, GameThreadOnlyCallsAreReportedAndIgnored) {
    TestHost t(TestHostOptions{.modules = {}});
    host::Host& h = t.host();
    auto cvars = h.hostCvarManager();
    auto game = h.hostGameWrapper();
    // Registered on the game thread, so that the CVarWrapper cases below have a real variable to
    // act on. Taking the lines then leaves an empty transcript for the first case.
    CVarWrapper existing = cvars->registerCvar("existing", "1");
    t.takeLines();

    // `call` is the exact text the host must print for `act`, so a new case needs the name as the
    // host reports it.
    struct Misuse {
        const char* call;
        std::function<void()> act;
    };
    const Misuse cases[] = {
        {"CVarManagerWrapper::registerCvar", [&] { cvars->registerCvar("other_thread", "1"); }},
        {"CVarManagerWrapper::executeCommand", [&] { cvars->executeCommand("sim wait 5"); }},
        {"CVarWrapper::addOnValueChanged",
         [&] { existing.addOnValueChanged([](std::string, CVarWrapper) {}); }},
        {"CVarWrapper::bindTo", [&] { existing.bindTo(std::make_shared<int>(0)); }},
        {"GameWrapper::HookEvent", [&] { game->HookEvent("Function X", [](std::string) {}); }},
        {"GameWrapper::HookEventPost",
         [&] { game->HookEventPost("Function X", [](std::string) {}); }},
        {"GameWrapper::UnhookEvent", [&] { game->UnhookEvent("Function X"); }},
        {"GameWrapper::UnhookEventPost", [&] { game->UnhookEventPost("Function X"); }},
        {"GameWrapper::SetTimeout", [&] { game->SetTimeout([](GameWrapper*) {}, 0.0f); }},
        {"GameWrapper::IsInGame", [&] { game->IsInGame(); }},
        {"GameWrapper::IsInOnlineGame", [&] { game->IsInOnlineGame(); }},
        {"GameWrapper::IsInReplay", [&] { game->IsInReplay(); }},
        {"GameWrapper::GetOnlineGame", [&] { game->GetOnlineGame(); }},
        {"GameWrapper::GetGameEventAsServer", [&] { game->GetGameEventAsServer(); }},
        {"GameWrapper::GetPluginManager", [&] { game->GetPluginManager(); }},
        {"Host::execute", [&] { h.execute("sim wait 5"); }},
        {"Host::runGameFunction", [&] { h.runGameFunction("Function X", 0, nullptr); }},
        {"Host::loadPlugin", [&] { h.loadPlugin("Tarvel"); }},
        {"Host::advance", [&] { h.advance(5); }},
    };
    // The host's count runs on across the cases: after the third it must be 3. A call that
    // reported twice, or not at all, fails at its own case.
    int expectedCount = 0;
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.call);
        onAnotherThread(c.act);
        ++expectedCount;
        EXPECT_EQ(t.takeLines(),
                  std::vector<std::string>{std::string("tarvel-host: ") + c.call +
                                           ": allowed on the game thread only, called from "
                                           "another thread; ignored"});
        EXPECT_EQ(h.misuseCount(), expectedCount);
    }
    // None of it did anything.
    EXPECT_EQ(h.cvars().find("other_thread"), nullptr);
    // Had `sim wait 5` or `advance(5)` got through, the clock would have moved off zero.
    EXPECT_EQ(h.now(), 0.0);
    EXPECT_EQ(h.impl().leftovers(nullptr), 1u);  // just `existing`
    // Moving the clock from the game thread gives anything that was queued after all a chance to
    // run and write a line.
    t.run("sim wait 1");
    EXPECT_TRUE(t.takeLines().empty());
}

// A render thread (a thread the host marks as its own) may read and set variables and log; from
// there a set's callbacks wait for the game thread.
TEST(Threads, LogGettersAndSetValueWorkOnARenderThread) {
    TestHost t(TestHostOptions{.modules = {}});
    host::Host& h = t.host();
    auto cvars = h.hostCvarManager();
    auto game = h.hostGameWrapper();
    CVarWrapper v = cvars->registerCvar("shared_value", "1", "shared");
    std::vector<std::string> ran;
    onAnotherThread([&] {
        const host::HostThread render;
        EXPECT_TRUE(h.onHostThread());
        EXPECT_FALSE(h.onGameThread());
        cvars->log("from the render thread");
        EXPECT_EQ(cvars->getCvar("shared_value").getIntValue(), 1);
        EXPECT_EQ(v.getDescription(), "shared");
        EXPECT_EQ(game->GetBakkesModPath(), h.options().hostFolder);
        v.setValue(2);
        game->Execute([&](GameWrapper*) { ran.push_back("executed"); });
    });
    EXPECT_EQ(h.misuseCount(), 0);
    EXPECT_EQ(v.getIntValue(), 2);
    EXPECT_TRUE(ran.empty());
    h.runPosted();
    EXPECT_EQ(ran, std::vector<std::string>{"executed"});
    EXPECT_EQ(t.lines(), std::vector<std::string>{"from the render thread"});
}

// A thread the host did not start (a plug-in's own) may make no SDK call but Execute, the way
// to the game thread: each other call is reported, naming the call, and does nothing (a read
// reads as empty).
TEST(Threads, APluginsOwnThreadMayOnlyExecute) {
    TestHost t(TestHostOptions{.modules = {}});
    host::Host& h = t.host();
    auto cvars = h.hostCvarManager();
    auto game = h.hostGameWrapper();
    CVarWrapper v = cvars->registerCvar("shared_value", "1", "shared");
    t.takeLines();

    struct Call {
        const char* call;
        std::function<void()> act;
    };
    const Call cases[] = {
        {"CVarManagerWrapper::log", [&] { cvars->log("from a thread of its own"); }},
        {"CVarManagerWrapper::getCvar",
         [&] { EXPECT_TRUE(cvars->getCvar("shared_value").IsNull()); }},
        {"CVarWrapper::getIntValue", [&] { EXPECT_EQ(v.getIntValue(), 0); }},
        {"CVarWrapper::getFloatValue", [&] { EXPECT_EQ(v.getFloatValue(), 0.0f); }},
        {"CVarWrapper::getBoolValue", [&] { EXPECT_FALSE(v.getBoolValue()); }},
        {"CVarWrapper::getStringValue", [&] { EXPECT_EQ(v.getStringValue(), ""); }},
        {"CVarWrapper::getDescription", [&] { EXPECT_EQ(v.getDescription(), ""); }},
        {"CVarWrapper::setValue", [&] { v.setValue(2); }},
        {"CVarWrapper::setValue", [&] { v.setValue(2.5f); }},
        {"CVarWrapper::setValue", [&] { v.setValue(std::string("3")); }},
        {"GameWrapper::GetBakkesModPath", [&] { EXPECT_TRUE(game->GetBakkesModPath().empty()); }},
    };
    int expectedCount = 0;
    for (const Call& c : cases) {
        SCOPED_TRACE(c.call);
        onAnotherThread(c.act);
        ++expectedCount;
        EXPECT_EQ(t.takeLines(),
                  std::vector<std::string>{std::string("tarvel-host: ") + c.call +
                                           ": allowed on the host's game thread and render "
                                           "threads only, called from a thread the host did not "
                                           "start (the plug-in's own); ignored"});
        EXPECT_EQ(h.misuseCount(), expectedCount);
    }
    EXPECT_EQ(v.getStringValue(), "1");
    // Execute is still the way in.
    std::vector<std::string> ran;
    onAnotherThread([&] { game->Execute([&](GameWrapper*) { ran.push_back("executed"); }); });
    h.runPosted();
    EXPECT_EQ(ran, std::vector<std::string>{"executed"});
    EXPECT_EQ(h.misuseCount(), expectedCount);
    EXPECT_TRUE(t.takeLines().empty());
}

TEST(Threads, LinesFromManyThreadsStayWhole) {
    TestHost t(TestHostOptions{.modules = {}});
    auto cvars = t.host().hostCvarManager();
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const host::HostThread render;
            for (int n = 0; n < kLines; ++n)
                cvars->log("thread " + std::to_string(i) + " line " + std::to_string(n));
        });
    }
    for (auto& th : threads)
        th.join();
    std::vector<std::string> lines = t.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int thread = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &n), 2) << line;
        EXPECT_EQ(n, next[thread]++);  // each thread's lines in its own order
    }
}

}  // namespace
}  // namespace tarvel::test
