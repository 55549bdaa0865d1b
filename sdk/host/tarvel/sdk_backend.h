#pragma once
// The host objects behind the SDK's handles.
//
// The SDK library is thin: each wrapper holds the address of one of these objects and forwards
// to it. The host implements them. Plug-ins never include this header: it is what lets the SDK's
// plug-in-facing headers stay free of the host's internals.
//
// Attribution: the host knows which plug-in it is calling into (it sets that around every call
// it makes into a plug-in), so a backend call made through a handle that carries no owner (a
// CVarWrapper, say) is charged to that plug-in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"

namespace tarvel::sdk {

// Behind CVarWrapper::memory_address.
// A call from a thread the host did not start (a plug-in's own) is reported and ignored,
// wherever the tag allows a render thread.
class CVarBackend {
public:
    // [any thread] a constant
    virtual const std::string& name() const = 0;
    // A copy: the host may change it when a variable of that name is registered again.
    // [game thread] [render thread]
    virtual std::string description() const = 0;
    // [game thread] [render thread]
    virtual std::string value() const = 0;
    // [game thread] [render thread]
    virtual int intValue() const = 0;
    // [game thread] [render thread]
    virtual float floatValue() const = 0;
    // [game thread] [render thread]
    virtual bool boolValue() const = 0;
    // The rule is at CVarWrapper::setValue.
    // [game thread] [render thread]
    virtual void setValue(std::string text) = 0;
    // [game thread] [render thread]
    virtual void setValue(int value) = 0;
    // [game thread] [render thread]
    virtual void setValue(float value) = 0;
    // The callback is owned by the plug-in being called.
    // [game thread] elsewhere: reported, ignored
    virtual void addOnValueChanged(CVarWrapper::ValueChanged callback) = 0;
    // One call for CVarWrapper's four bindTo overloads: the host handles each type alike.
    using BoundVariable = std::variant<std::shared_ptr<int>, std::shared_ptr<float>,
                                       std::shared_ptr<bool>, std::shared_ptr<std::string>>;
    // [game thread] elsewhere: reported, ignored
    virtual void bindTo(BoundVariable var) = 0;

protected:
    ~CVarBackend() = default;
};

// Behind a plug-in's CVarManagerWrapper::memory_address (one per loaded plug-in).
class ConsoleBackend {
public:
    // nullptr for a refused registration.
    // [game thread] elsewhere: reported, ignored (nullptr)
    virtual CVarBackend* registerCvar(const std::string& name, const std::string& defaultValue,
                                      const std::string& description, bool searchable, bool hasMin,
                                      float min, bool hasMax, float max, bool saveToCfg) = 0;
    // nullptr for an unknown name.
    // [game thread] [render thread] elsewhere: reported, ignored (nullptr)
    virtual CVarBackend* findCvar(const std::string& name) = 0;
    // [game thread] elsewhere: reported, ignored
    virtual void executeCommand(const std::string& command, bool log) = 0;
    // [game thread] [render thread] elsewhere: reported, ignored
    virtual void log(const std::string& text) = 0;

protected:
    ~ConsoleBackend() = default;
};

// Behind PluginManagerWrapper::memory_address.
class PluginManagerBackend {
public:
    // [game thread] elsewhere: reported, ignored (nullptr)
    virtual std::vector<std::shared_ptr<LoadedPlugin>>* loadedPlugins() = 0;

protected:
    ~PluginManagerBackend() = default;
};

// Behind a plug-in's GameWrapper::memory_address (one per loaded plug-in).
// [game thread]
class GameBackend {
public:
    enum class HookKind { Pre, Post };
    // [game thread]
    using CallerCallback =
        std::function<void(std::uintptr_t caller, void* params, std::string eventName)>;

    // [game thread] elsewhere: reported, ignored
    virtual void hook(std::string eventName, HookKind kind, CallerCallback callback) = 0;
    // [game thread] elsewhere: reported, ignored
    virtual void unhook(const std::string& eventName, HookKind kind) = 0;
    // `self` is the plug-in's GameWrapper, handed back to the callback.
    // [game thread] elsewhere: reported, ignored
    virtual void setTimeout(GameWrapper::TimeoutCallback callback, float seconds,
                            GameWrapper* self) = 0;
    // [any thread]
    virtual void execute(GameWrapper::TimeoutCallback callback, GameWrapper* self) = 0;

    // [game thread] elsewhere: reported, ignored (false)
    virtual bool isInGame() = 0;
    // [game thread] elsewhere: reported, ignored (false)
    virtual bool isInOnlineGame() = 0;
    // [game thread] elsewhere: reported, ignored (false)
    virtual bool isInReplay() = 0;
    // Addresses of game objects (see game_objects.h); 0 for none.
    // [game thread] elsewhere: reported, ignored (0)
    virtual std::uintptr_t onlineGame() = 0;
    // [game thread] elsewhere: reported, ignored (0)
    virtual std::uintptr_t gameEventAsServer() = 0;

    // nullptr when the host offers no plug-in manager.
    // [game thread] elsewhere: reported, ignored (nullptr)
    virtual PluginManagerBackend* pluginManager() = 0;
    // [game thread] [render thread] elsewhere: reported, ignored (an empty path)
    virtual std::filesystem::path hostFolder() = 0;

protected:
    ~GameBackend() = default;
};

}  // namespace tarvel::sdk
