// The module boundary of Tarvel.dll: the registration record as the host reads it, the two entry
// functions and the instance's lifetime, against the real module file.
//
// Most cases load the module through the emulated host. The few that need what the host never
// does (deleteMe before getPlugin, a module closed without deleteMe, an instance that never saw
// onLoad) open a private copy of the module file directly, as a host would.
//
// Index of this file:
// [SECTION] The registration record
// [SECTION] getPlugin and deleteMe
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "boost/tarvel.h"
#include "boost_host.h"
#include "core/module.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginInfo;
using BakkesMod::Plugin::PluginSettingsWindow;

// Replaces a shared reference with one to the same object whose release is written to
// `events` under `name`; the original reference goes at that moment too.
template <typename T>
void Observe(std::shared_ptr<T>& ref, std::vector<std::string>& events, const char* name) {
    std::shared_ptr<T> real = std::move(ref);
    T* raw = real.get();
    ref = std::shared_ptr<T>(raw, [real, &events, name](T*) mutable {
        events.push_back(name);
        real.reset();
    });
}

// A reference to nothing whose release is written to `events` under `name`.
template <typename T>
std::shared_ptr<T> Marker(std::vector<std::string>& events, const char* name) {
    return std::shared_ptr<T>(static_cast<T*>(nullptr),
                              [&events, name](T*) { events.push_back(name); });
}

// A private copy of Tarvel.dll, opened directly.
class DirectModule {
public:
    DirectModule() {
        static int count = 0;
        dir_ = fs::temp_directory_path() /
               ("tarvel-shell-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        fs::create_directories(dir_);
        const fs::path file = dir_ / "Tarvel.dll";
        fs::copy_file(TARVEL_MODULE_FILE, file, fs::copy_options::overwrite_existing);
        // The host's own loader calls: dlopen on Linux, LoadLibrary on Windows.
        handle_ = tarvel::host::module::open(file, &error_);
        if (handle_ != nullptr) {
            record =
                static_cast<const PluginInfo*>(tarvel::host::module::symbol(handle_, "exports"));
            getPlugin = reinterpret_cast<BakkesMod::Plugin::CreatePluginFunction>(
                tarvel::host::module::symbol(handle_, "getPlugin"));
            deleteMe = reinterpret_cast<BakkesMod::Plugin::DeletePluginFunction>(
                tarvel::host::module::symbol(handle_, "deleteMe"));
        }
    }
    ~DirectModule() {
        Close();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    bool ok() const {
        return handle_ != nullptr && record != nullptr && getPlugin != nullptr &&
               deleteMe != nullptr;
    }
    const char* error() const { return handle_ ? "missing export" : error_.c_str(); }
    // Closes the module: its static clean-up runs now.
    void Close() {
        if (handle_ != nullptr) {
            tarvel::host::module::close(handle_);
            handle_ = nullptr;
        }
    }

    const PluginInfo* record = nullptr;
    BakkesMod::Plugin::CreatePluginFunction getPlugin = nullptr;
    BakkesMod::Plugin::DeletePluginFunction deleteMe = nullptr;

private:
    fs::path dir_;
    void* handle_ = nullptr;
    std::string error_;
};

void ExpectConstructionValues(const Tarvel& tarvel) {
    EXPECT_EQ(tarvel.multiplierIncrement, 0.1f);
    EXPECT_EQ(tarvel.boostDelay, 0.069f);
    for (int slot = 0; slot < Tarvel::kSlotCount; ++slot) {
        EXPECT_EQ(tarvel.multipliers[slot], 0.0f) << "slot " << slot;
        EXPECT_EQ(tarvel.hitCounts[slot], 0) << "slot " << slot;
    }
    EXPECT_EQ(tarvel.netcode, nullptr);
    EXPECT_EQ(tarvel.cvarManagerRef, nullptr);
    EXPECT_EQ(tarvel.gameWrapperRef, nullptr);
}

//-----------------------------------------------------------------------------
// [SECTION] The registration record
//-----------------------------------------------------------------------------

std::uint64_t ReadLittleEndian(const unsigned char* bytes, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

TEST(ShellRecord, BytesAsTheHostReadsThem) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    LoadedPlugin* plugin = host.plugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->_details, nullptr);
    // The host's record pointer is the module's export of that name.
    EXPECT_EQ(static_cast<void*>(plugin->_details),
              tarvel::host::module::symbol(plugin->_dllInstance, "exports"));

    unsigned char bytes[64];
    std::memcpy(bytes, plugin->_details, sizeof bytes);
    const auto text = [&](int offset) {
        return std::string(reinterpret_cast<const char*>(ReadLittleEndian(bytes + offset, 8)));
    };
    EXPECT_EQ(ReadLittleEndian(bytes + 0, 4), 95u);
    EXPECT_EQ(text(8), TARVEL_MAIN_SOURCE_FILE);
    EXPECT_EQ(text(16), "Tarvel");
    EXPECT_EQ(text(24), "Tarvel");
    EXPECT_EQ(text(32), "1.0.0.43");
    EXPECT_EQ(ReadLittleEndian(bytes + 40, 4), 1u);
    EXPECT_EQ(ReadLittleEndian(bytes + 48, 8),
              reinterpret_cast<std::uintptr_t>(
                  tarvel::host::module::symbol(plugin->_dllInstance, "getPlugin")));
    EXPECT_EQ(ReadLittleEndian(bytes + 56, 8),
              reinterpret_cast<std::uintptr_t>(
                  tarvel::host::module::symbol(plugin->_dllInstance, "deleteMe")));
}

TEST(ShellRecord, TheEntriesAreExportedUnderPlainNames) {
    DirectModule module;
    ASSERT_TRUE(module.ok()) << module.error();
    EXPECT_EQ(module.record->initializeFunc, module.getPlugin);
    EXPECT_EQ(module.record->deleteFunc, module.deleteMe);
}

//-----------------------------------------------------------------------------
// [SECTION] getPlugin and deleteMe
//-----------------------------------------------------------------------------

TEST(ShellLifetime, GetPluginTwiceGivesTheSameInstance) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    LoadedPlugin* plugin = host.plugin();
    std::shared_ptr<BakkesModPlugin>* first = plugin->_details->initializeFunc();
    std::shared_ptr<BakkesModPlugin>* second = plugin->_details->initializeFunc();
    EXPECT_EQ(first, second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get(), plugin->_plugin.get());
    // Still the loaded instance: nothing was made anew.
    EXPECT_EQ(static_cast<Tarvel*>(first->get())->multipliers[0], 1.0f);
}

TEST(ShellLifetime, DeleteMeBeforeGetPluginAndTwiceInARowDoNothing) {
    DirectModule module;
    ASSERT_TRUE(module.ok()) << module.error();
    module.deleteMe();
    module.deleteMe();
    std::shared_ptr<BakkesModPlugin>* instance = module.getPlugin();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(*instance, nullptr);
    module.deleteMe();
    EXPECT_EQ(*instance, nullptr);
    module.deleteMe();
    EXPECT_EQ(*instance, nullptr);
}

TEST(ShellLifetime, GetPluginAfterDeleteMeMakesANewInstanceWithTheConstructionValues) {
    DirectModule module;
    ASSERT_TRUE(module.ok()) << module.error();
    std::shared_ptr<BakkesModPlugin>* instance = module.getPlugin();
    ASSERT_NE(*instance, nullptr);
    auto* first = static_cast<Tarvel*>(instance->get());
    ExpectConstructionValues(*first);
    first->multiplierIncrement = 7.0f;
    first->hitCounts[3] = 5;
    const std::uint64_t firstSerial = first->Serial();

    module.deleteMe();
    EXPECT_EQ(module.getPlugin(), instance) << "getPlugin returns the module global's address";
    ASSERT_NE(*instance, nullptr);
    auto* second = static_cast<Tarvel*>(instance->get());
    // A separate instance, whatever address the allocator gave it.
    EXPECT_NE(second->Serial(), firstSerial);
    ExpectConstructionValues(*second);
    module.deleteMe();
}

TEST(ShellLifetime, AHostCopyKeepsTheInstanceAliveAndItsReleaseGoesNetcodeFirst) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    LoadedPlugin* plugin = host.plugin();
    auto* tarvel = static_cast<Tarvel*>(plugin->_plugin.get());
    ASSERT_NE(tarvel->netcode, nullptr);
    std::vector<std::string> events;
    Observe(tarvel->netcode, events, "netcode");
    Observe(tarvel->gameWrapperRef, events, "gameWrapperRef");
    Observe(tarvel->cvarManagerRef, events, "cvarManagerRef");

    // The module lets go; the host's copy keeps the instance.
    plugin->_details->deleteFunc();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tarvel->multipliers[0], 1.0f);
    // A getPlugin now makes another instance, beside the host's.
    std::shared_ptr<BakkesModPlugin>* fresh = plugin->_details->initializeFunc();
    ASSERT_NE(*fresh, nullptr);
    EXPECT_NE(fresh->get(), plugin->_plugin.get());
    ExpectConstructionValues(*static_cast<Tarvel*>(fresh->get()));
    EXPECT_TRUE(events.empty());

    // Unloading drops the host's copy: the instance goes, releasing netcode first, then the
    // base's references in the order the base declares them backwards.
    ASSERT_TRUE(host.host().unloadPlugin("Tarvel"));
    EXPECT_EQ(events, (std::vector<std::string>{"netcode", "gameWrapperRef", "cvarManagerRef"}));
}

TEST(ShellLifetime, ClosingTheModuleWithoutDeleteMeDestroysTheInstance) {
    std::vector<std::string> events;
    {
        DirectModule module;
        ASSERT_TRUE(module.ok()) << module.error();
        auto* tarvel = static_cast<Tarvel*>(module.getPlugin()->get());
        ASSERT_NE(tarvel, nullptr);
        tarvel->cvarManagerRef = Marker<CVarManagerWrapper>(events, "cvarManagerRef");
        tarvel->gameWrapperRef = Marker<GameWrapper>(events, "gameWrapperRef");
        tarvel->netcode = Marker<NetcodeManager>(events, "netcode");
        module.Close();
        EXPECT_EQ(events,
                  (std::vector<std::string>{"netcode", "gameWrapperRef", "cvarManagerRef"}));
    }
}

TEST(ShellLifetime, ModuleCleanUpReleasesTheManagerReferenceBeforeTheInstance) {
    // A loaded instance lends its host-side managers to a second module that the test opens
    // itself; the test can then close that module without deleteMe.
    BoostHost host;
    ASSERT_TRUE(host.load());
    LoadedPlugin* loaded = host.plugin();
    auto* hosted = static_cast<Tarvel*>(loaded->_plugin.get());

    long managerUsesWhenTheGameWrapperGoes = -1;
    {
        DirectModule module;
        ASSERT_TRUE(module.ok()) << module.error();
        auto* tarvel = static_cast<Tarvel*>(module.getPlugin()->get());
        auto manager = std::make_shared<CVarManagerWrapper>(hosted->cvarManagerRef->memory_address);
        std::weak_ptr<CVarManagerWrapper> watch = manager;
        tarvel->cvarManagerRef = std::move(manager);
        tarvel->gameWrapperRef = std::shared_ptr<GameWrapper>(
            new GameWrapper(hosted->gameWrapperRef->memory_address), [&](GameWrapper* wrapper) {
                managerUsesWhenTheGameWrapperGoes = watch.use_count();
                delete wrapper;
            });
        // Charged to the loaded plug-in, so that unloading it takes back everything this
        // onLoad registers and schedules.
        ASSERT_TRUE(host.host().callPlugin(loaded, "onLoad", [&] { tarvel->onLoad(); }));
        ASSERT_GE(watch.use_count(), 2) << "onLoad keeps a module-wide reference";
        ASSERT_TRUE(host.host().unloadPlugin("Tarvel"));

        // Static clean-up: moduleCvarManager goes first, then pluginInstance destroys the
        // instance, which releases netcode and then its game wrapper: by then the instance's
        // own reference is the only one left.
        module.Close();
    }
    EXPECT_EQ(managerUsesWhenTheGameWrapperGoes, 1);
}

TEST(ShellLifetime, GetSettingsNameBeforeAndAfterOnLoad) {
    {
        DirectModule module;
        ASSERT_TRUE(module.ok()) << module.error();
        BakkesModPlugin* instance = module.getPlugin()->get();
        auto* window = dynamic_cast<PluginSettingsWindow*>(instance);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetSettingsName(), "Tarvel");
        // One object, two interfaces: the base the host handles shares the object's address.
        EXPECT_EQ(static_cast<void*>(instance), static_cast<void*>(static_cast<Tarvel*>(instance)));
        module.deleteMe();
    }
    BoostHost host;
    ASSERT_TRUE(host.load());
    auto* window = dynamic_cast<PluginSettingsWindow*>(host.plugin()->_plugin.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetSettingsName(), "Tarvel");
}

}  // namespace
}  // namespace tarvel::test
