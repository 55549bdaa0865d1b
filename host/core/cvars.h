#pragma once
// Console variables: the registry and the variables behind the SDK's CVarWrapper.
//
// Values are kept as text, always within the variable's limits. The float getter reads the text
// straight to the nearest float (parseFloat, core/numbers.h), and the limits hold for that float.
// A variable with a limit holds numbers only: setting it to text that is no number ("abc"), or to
// a number out of a float's range ("1e39"), is refused and changes nothing. The float getter never
// reads an infinity or a NaN: text that is no number a float can hold reads as 0.
//
// A set follows the render-thread rule stated at CVarWrapper::setValue (sdk/include/bakkesmod/
// wrappers/cvarwrapper.h): on the game thread at once, from any other thread stored at once with
// the bindings and change callbacks posted to the game thread.
//
// A variable goes when the plug-in that registered it is unloaded. It is then dead, not freed:
// a handle kept past that point reads the last value and sets nothing, instead of reaching freed
// memory. There is one variable per name for the host's whole life: registering a name that is
// dead (its plug-in loaded again, or another one) brings that variable back, alive and fresh, with
// the new registration's default, description, limits and flags and no callbacks, so a handle
// kept by a plug-in still loaded then reads the living variable of that name. The dead are kept
// by name, so load/unload churn costs no more than the names it registers, however their
// attributes change from load to load. They are freed with the host.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/host.h"
#include "core/numbers.h"
#include "tarvel/sdk_backend.h"

namespace tarvel::host {

struct PluginRecord;

// A variable's value and attributes are guarded by its lock; its callbacks and bindings belong to
// the game thread.
// [game thread]
class CVar final : public sdk::CVarBackend, public std::enable_shared_from_this<CVar> {
public:
    struct Limits {
        bool hasMin = false;
        float min = 0.0f;
        bool hasMax = false;
        float max = 0.0f;
    };

    // What a registration gives a variable besides its name.
    struct Attributes {
        std::string defaultValue;
        std::string description;
        bool searchable = true;
        Limits limits;
        bool saveToCfg = true;
    };

    CVar(Host::Impl& host, PluginRecord* owner, std::string name, Attributes attributes);

    // --- sdk::CVarBackend: what a plug-in calls. The host's own parts read text() instead, on
    // any thread.
    // [any thread] a constant
    const std::string& name() const override { return name_; }
    // [game thread] [render thread] elsewhere: reported, ignored (empty)
    std::string description() const override;
    // [game thread] [render thread] elsewhere: reported, ignored (empty)
    std::string value() const override;
    // [game thread] [render thread] elsewhere: reported, ignored (0)
    int intValue() const override;
    // [game thread] [render thread] elsewhere: reported, ignored (0)
    float floatValue() const override;
    // [game thread] [render thread] elsewhere: reported, ignored (false)
    bool boolValue() const override;
    // A float that is no finite number is refused, as a text no float can hold is.
    // [game thread] [render thread] off the game thread the callbacks are posted to it;
    // elsewhere: reported, ignored
    void setValue(std::string text) override;
    // [game thread] [render thread] off the game thread the callbacks are posted to it;
    // elsewhere: reported, ignored
    void setValue(int value) override;
    // [game thread] [render thread] off the game thread the callbacks are posted to it;
    // elsewhere: reported, ignored
    void setValue(float value) override;
    // [game thread] elsewhere: reported, ignored
    void addOnValueChanged(CVarWrapper::ValueChanged callback) override;
    // [game thread] elsewhere: reported, ignored
    void bindTo(BoundVariable var) override;

    // --- host side
    // The text it holds.
    // [any thread]
    std::string text() const;
    // The plug-in that registered it; nullptr for the host's own.
    PluginRecord* owner() const { return owner_; }
    // A registration that revives the variable changes these on the game thread.
    // [any thread]
    std::string defaultValue() const { return attribute(&Attributes::defaultValue); }
    // [any thread]
    bool searchable() const { return attribute(&Attributes::searchable); }
    // [any thread]
    bool saveToCfg() const { return attribute(&Attributes::saveToCfg); }
    // [any thread]
    Limits limits() const { return attribute(&Attributes::limits); }
    // [any thread]
    bool dead() const;
    // The SDK handle of this variable.
    // [any thread]
    CVarWrapper handle();

    // A value brought to a limit: which one, and the value kept.
    struct Clamped {
        enum class Limit { None, Minimum, Maximum };
        Limit limit = Limit::None;
        std::string value;
    };

    // Sets the value as the console does: the text, brought within the limits. Returns the
    // reason when it refuses ("not a number: abc"); nothing changed then. `call` names the set
    // in a misuse line (a set from the variable's own change callbacks, below). With `clamped`,
    // says there whether the text was brought to a limit (Limit::None when it was not, or when
    // the set was refused).
    // [game thread] [render thread] off the game thread the callbacks are posted to it
    std::optional<std::string> set(std::string text,
                                   const char* call = "CVarManagerWrapper::executeCommand",
                                   Clamped* clamped = nullptr);

    // A set made while the variable's change callbacks run (by one of them, or by a callback of
    // another variable they set) does not run the callbacks inside the running ones: it stores
    // the value at once, and one more round of callbacks runs after the current round, with the
    // value before the first such set as the old value (several such sets in one round give one
    // more round). A variable set so in every round gets at most kMaxNotifyRounds rounds per set
    // from outside; a set made in the last one runs no callbacks, so it is not kept: the value
    // goes back to the one the last callback that ran was told (the value when it was called),
    // the bindings are written with it, and the misuse is reported once. So a callback that
    // writes back the value it read, or two variables whose callbacks set each other, cannot
    // nest without end, and no plug-in is left acting on a value other than the one kept.
    static constexpr int kMaxNotifyRounds = 16;

    // Discards the callbacks and bindings that `plugin` added.
    void discardOwnedBy(PluginRecord* plugin);
    std::size_t callbackCount(PluginRecord* plugin) const;
    std::size_t bindingCount(PluginRecord* plugin) const;
    void kill();

private:
    friend class CVarRegistry;
    struct Callback {
        PluginRecord* owner;
        CVarWrapper::ValueChanged function;
        bool alive = true;
    };
    struct Binding {
        PluginRecord* owner;
        BoundVariable target;
    };

    // A copy of one attribute, read under the lock.
    template <typename T>
    T attribute(T Attributes::*field) const {
        std::lock_guard lock(mutex_);
        return attributes_.*field;
    }
    // The text brought within `limits`, or nullopt with *why set; *limit says which limit it
    // was brought to, if any.
    static std::optional<std::string> normalise(const Limits& limits, std::string text,
                                                std::string* why, Clamped::Limit* limit = nullptr);
    // A dead variable registered again, with these attributes, for `owner`.
    void revive(PluginRecord* owner, Attributes attributes);
    void setFromPlugin(const char* call, std::string text);
    // Stores the value; then, on the game thread, notifies, elsewhere posts the notification.
    // [game thread] [render thread]
    void store(std::string text, const char* call);
    // Runs the rounds of bindings and callbacks of one set (see set()).
    void changed(std::string oldValue, const char* call);
    // Runs one round; with `told`, sets it to the value each callback is called with.
    void notifyRound(const std::string& oldValue, std::string* told);
    void writeBinding(const BoundVariable& target) const;
    bool checkGameThread(const char* call) const;

    Host::Impl& host_;
    PluginRecord* owner_;  // changes only when a dead variable is registered again
    const std::string name_;

    mutable std::mutex mutex_;  // guards value_, dead_ and attributes_
    std::string value_;
    bool dead_ = false;
    Attributes attributes_;

    std::vector<std::shared_ptr<Callback>> callbacks_;
    std::vector<Binding> bindings_;
    bool notifying_ = false;  // its callbacks are running
    bool again_ = false;      // set again meanwhile: one more round
    std::string againOld_;
    const char* againCall_ = "";
};

// The registry's containers are guarded by its lock; registering and discarding belong to the
// game thread.
// [game thread]
class CVarRegistry {
public:
    explicit CVarRegistry(Host::Impl& host) : host_(host) {}

    // Registers a variable for `owner` (nullptr: the host's own). An existing name gives the
    // existing variable back unchanged; a dead one comes back to life (see above). nullptr, with
    // `why` set, for a name that is not made of letters, digits and '_' (not starting with a
    // digit).
    CVar* registerCvar(PluginRecord* owner, const std::string& name, CVar::Attributes attributes,
                       std::string* why);

    // nullptr for an unknown name.
    // [any thread]
    CVar* find(const std::string& name) const;
    // Every live variable's name, sorted.
    // [any thread]
    std::vector<std::string> names() const;
    // How many variables live, without listing them.
    // [any thread]
    std::size_t liveCount() const;

    // Unloading a plug-in: the variables it registered die, and its callbacks and bindings on
    // the others go.
    void discardOwnedBy(PluginRecord* plugin);
    // What `plugin` still has here (for the tests of unloading).
    std::size_t countOwnedBy(PluginRecord* plugin) const;
    // Dead variables kept (for the tests of load/unload churn).
    // [any thread]
    std::size_t deadCount() const;

    // [any thread]
    static bool validName(std::string_view name);

private:
    Host::Impl& host_;
    mutable std::mutex mutex_;  // guards the two containers
    std::map<std::string, std::shared_ptr<CVar>, std::less<>> live_;
    std::map<std::string, std::shared_ptr<CVar>, std::less<>> dead_;
};

}  // namespace tarvel::host
