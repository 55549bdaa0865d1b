// The console variables: a CVar's value, range and attributes, and the registry that owns them.
//
// Index of this file:
// [SECTION] CVar
// [SECTION] CVarRegistry
#include "core/cvars.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "core/internal.h"

namespace tarvel::host {

namespace {

int toInt(double d) {
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);  // toward zero
}

int readInt(const std::string& text) {
    std::optional<double> n = parseNumber(text);
    return n ? toInt(*n) : 0;
}

float readFloat(const std::string& text) {
    return parseFloat(text).value_or(0.0f);
}

bool readBool(const std::string& text) {
    std::optional<double> n = parseNumber(text);
    return n && *n != 0.0;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] CVar
//-----------------------------------------------------------------------------

CVar::CVar(Host::Impl& host, PluginRecord* owner, std::string name, Attributes attributes)
    : host_(host), owner_(owner), name_(std::move(name)) {
    revive(owner, std::move(attributes));
}

void CVar::revive(PluginRecord* owner, Attributes attributes) {
    // The default is brought within the limits like any value; a default that is no number
    // for a limited variable is kept as given (the plug-in's choice, visible at once).
    std::string ignored;
    std::optional<std::string> start =
        normalise(attributes.limits, attributes.defaultValue, &ignored);
    owner_ = owner;
    std::lock_guard lock(mutex_);
    value_ = start ? std::move(*start) : attributes.defaultValue;
    attributes_ = std::move(attributes);
    dead_ = false;
}

std::string CVar::text() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::string CVar::description() const {
    if (!host_.requireHostThread("CVarWrapper::getDescription"))
        return {};
    return attribute(&Attributes::description);
}

std::string CVar::value() const {
    if (!host_.requireHostThread("CVarWrapper::getStringValue"))
        return {};
    return text();
}

int CVar::intValue() const {
    if (!host_.requireHostThread("CVarWrapper::getIntValue"))
        return 0;
    return readInt(text());
}

float CVar::floatValue() const {
    if (!host_.requireHostThread("CVarWrapper::getFloatValue"))
        return 0.0f;
    return readFloat(text());
}

bool CVar::boolValue() const {
    if (!host_.requireHostThread("CVarWrapper::getBoolValue"))
        return false;
    return readBool(text());
}

bool CVar::dead() const {
    std::lock_guard lock(mutex_);
    return dead_;
}

void CVar::kill() {
    {
        std::lock_guard lock(mutex_);
        dead_ = true;
    }
    for (auto& cb : callbacks_)
        cb->alive = false;
    callbacks_.clear();
    bindings_.clear();
}

CVarWrapper CVar::handle() {
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(static_cast<sdk::CVarBackend*>(this)));
}

std::optional<std::string> CVar::normalise(const Limits& limits, std::string text, std::string* why,
                                           Clamped::Limit* limit) {
    if (!limits.hasMin && !limits.hasMax)
        return text;
    // Plug-ins read these as floats, so the limits hold for the float the text reads as.
    NumberError error = NumberError::NotANumber;
    std::optional<float> n = parseFloat(text, &error);
    if (!n) {
        *why = fill(error == NumberError::OutOfRange ? text::kOutOfFloatRange : text::kNotANumber,
                    {{"text", text}});
        return std::nullopt;
    }
    if (limits.hasMin && *n < limits.min) {
        if (limit)
            *limit = Clamped::Limit::Minimum;
        return formatNumber(limits.min);
    }
    if (limits.hasMax && *n > limits.max) {
        if (limit)
            *limit = Clamped::Limit::Maximum;
        return formatNumber(limits.max);
    }
    return text;
}

std::optional<std::string> CVar::set(std::string text, const char* call, Clamped* clamped) {
    if (clamped)
        *clamped = Clamped{};
    if (dead())
        return std::string("variable is gone");
    std::string why;
    Clamped::Limit limit = Clamped::Limit::None;
    std::optional<std::string> kept = normalise(limits(), std::move(text), &why, &limit);
    if (!kept)
        return why;
    if (clamped && limit != Clamped::Limit::None)
        *clamped = Clamped{limit, *kept};
    store(std::move(*kept), call);
    return std::nullopt;
}

void CVar::setFromPlugin(const char* call, std::string text) {
    // Told to whoever watches: a value of the plug-in's own that the host brings within the
    // limits.
    if (inspect::Observer* watching = host_.observer()) {
        std::string why;
        if (std::optional<std::string> kept = normalise(limits(), text, &why);
            kept && *kept != text)
            watching->clampedWrite(name_, text, *kept);
    }
    if (std::optional<std::string> why = set(std::move(text), call))
        host_.misuse(call, fill(text::kRuleCvarValue, {{"name", name_}, {"why", *why}}));
}

void CVar::setValue(std::string text) {
    constexpr const char* kCall = "CVarWrapper::setValue";
    if (host_.requireHostThread(kCall))
        setFromPlugin(kCall, std::move(text));
}

void CVar::setValue(int value) {
    constexpr const char* kCall = "CVarWrapper::setValue";
    if (host_.requireHostThread(kCall))
        setFromPlugin(kCall, std::to_string(value));
}

void CVar::setValue(float value) {
    constexpr const char* kCall = "CVarWrapper::setValue";
    if (!host_.requireHostThread(kCall))
        return;
    // Its text would be "nan" or "inf", which a variable without limits would keep: no game can
    // take such a value, so it is refused as the console refuses those words.
    if (!std::isfinite(value)) {
        host_.misuse(kCall,
                     fill(text::kRuleCvarValue,
                          {{"name", name_},
                           {"why", fill(text::kNotFinite, {{"text", formatNumber(value)}})}}));
        return;
    }
    setFromPlugin(kCall, formatNumber(value));
}

void CVar::store(std::string text, const char* call) {
    std::string old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(value_, std::move(text));
    }
    if (host_.onGameThread()) {
        changed(std::move(old), call);
        return;
    }
    // Off the game thread: the value is visible at once; what runs plug-in code or writes
    // plug-in memory waits for the game thread. The variable may die meanwhile.
    std::weak_ptr<CVar> weak = weak_from_this();
    host_.post(nullptr, [weak, old = std::move(old), call] {
        if (std::shared_ptr<CVar> self = weak.lock(); self && !self->dead())
            self->changed(old, call);
    });
}

void CVar::changed(std::string oldValue, const char* call) {
    if (notifying_) {
        // Set during its own change callbacks (directly, or through another variable's): one
        // more round after this one, whose old value is the value before the first such set.
        if (!again_)
            againOld_ = std::move(oldValue);
        again_ = true;
        againCall_ = call;
        return;
    }
    // Keeps the variable alive through callbacks that might unload its owner.
    std::shared_ptr<CVar> keep = shared_from_this();
    notifying_ = true;
    for (int round = 1;; ++round) {
        // In the last round, what each callback is told as it is called: the value to keep if
        // the round is cut.
        std::string told;
        notifyRound(oldValue, round == kMaxNotifyRounds ? &told : nullptr);
        if (!again_ || dead())
            break;
        again_ = false;
        if (round == kMaxNotifyRounds) {
            // The callbacks have had their turn: the set made in this round runs none, so the
            // value goes back to what the last callback that ran was told, which is what every
            // plug-in listening last saw; the bindings say so too.
            {
                std::lock_guard lock(mutex_);
                value_ = std::move(told);
            }
            for (const Binding& b : bindings_)
                writeBinding(b.target);
            host_.misuse(againCall_, fill(text::kRuleCvarSetInCallback,
                                          {{"name", name_},
                                           {"rounds", std::to_string(kMaxNotifyRounds)},
                                           {"value", text()}}));
            break;
        }
        oldValue = std::move(againOld_);
    }
    notifying_ = false;
    again_ = false;
}

void CVar::notifyRound(const std::string& oldValue, std::string* told) {
    for (const Binding& b : bindings_)
        writeBinding(b.target);
    if (told)
        *told = text();
    if (callbacks_.empty())
        return;
    // A callback may add or remove callbacks; those added now run from the next change on.
    std::vector<std::shared_ptr<Callback>> snapshot = callbacks_;
    for (const std::shared_ptr<Callback>& cb : snapshot) {
        if (!cb->alive)
            continue;
        if (dead())
            break;
        if (told)
            *told = text();
        host_.callPlugin(cb->owner, "change callback of", name_,
                         [&] { cb->function(oldValue, handle()); });
    }
}

void CVar::writeBinding(const BoundVariable& target) const {
    std::visit(
        [this](const auto& var) {
            using T = typename std::decay_t<decltype(var)>::element_type;
            if constexpr (std::is_same_v<T, int>)
                *var = readInt(text());
            else if constexpr (std::is_same_v<T, float>)
                *var = readFloat(text());
            else if constexpr (std::is_same_v<T, bool>)
                *var = readBool(text());
            else
                *var = text();
        },
        target);
}

bool CVar::checkGameThread(const char* call) const {
    if (!host_.requireGameThread(call))
        return false;
    return !dead();
}

void CVar::addOnValueChanged(CVarWrapper::ValueChanged callback) {
    if (!checkGameThread("CVarWrapper::addOnValueChanged") || !callback)
        return;
    PluginRecord* owner = Host::Impl::current();
    if (owner && owner->scope.closed) {
        host_.misuse("CVarWrapper::addOnValueChanged", text::kRuleUnloading);
        return;
    }
    callbacks_.push_back(std::make_shared<Callback>(Callback{owner, std::move(callback)}));
}

void CVar::bindTo(BoundVariable var) {
    const bool none = std::visit([](const auto& shared) { return shared == nullptr; }, var);
    if (!checkGameThread("CVarWrapper::bindTo") || none)
        return;
    PluginRecord* owner = Host::Impl::current();
    if (owner && owner->scope.closed) {
        host_.misuse("CVarWrapper::bindTo", text::kRuleUnloading);
        return;
    }
    bindings_.push_back(Binding{owner, std::move(var)});
    writeBinding(bindings_.back().target);
}

void CVar::discardOwnedBy(PluginRecord* plugin) {
    for (auto& cb : callbacks_) {
        if (cb->owner == plugin) {
            cb->alive = false;  // a running notify's snapshot skips it from now on
            // Destroyed now, while the plug-in's module (which holds its code) is still open;
            // a running notify may keep the Callback itself a little longer. None of the
            // owner's callbacks is running (a running plug-in cannot be unloaded).
            cb->function = nullptr;
        }
    }
    std::erase_if(callbacks_, [&](const auto& cb) { return cb->owner == plugin; });
    std::erase_if(bindings_, [&](const Binding& b) { return b.owner == plugin; });
}

std::size_t CVar::callbackCount(PluginRecord* plugin) const {
    return std::count_if(callbacks_.begin(), callbacks_.end(),
                         [&](const auto& cb) { return cb->owner == plugin; });
}

std::size_t CVar::bindingCount(PluginRecord* plugin) const {
    return std::count_if(bindings_.begin(), bindings_.end(),
                         [&](const Binding& b) { return b.owner == plugin; });
}

//-----------------------------------------------------------------------------
// [SECTION] CVarRegistry
//-----------------------------------------------------------------------------

bool CVarRegistry::validName(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

CVar* CVarRegistry::registerCvar(PluginRecord* owner, const std::string& name,
                                 CVar::Attributes attributes, std::string* why) {
    auto refuse =
        [&](const char* rule,
            std::initializer_list<std::pair<std::string_view, std::string_view>> values) -> CVar* {
        if (why)
            *why = fill(rule, values);
        return nullptr;
    };
    if (!validName(name))
        return refuse(text::kRuleBadCvarName, {{"name", name}});
    if (host_.console.isCommandWord(name))
        return refuse(text::kRuleCvarNameIsCommand, {{"name", name}});
    // A limit no float reader takes back would leave the variable holding a value no plug-in
    // can read (every number clamped to "nan" or "inf").
    const CVar::Limits& limits = attributes.limits;
    if (limits.hasMin && !std::isfinite(limits.min))
        return refuse(text::kRuleCvarBadMin, {{"name", name}, {"limit", formatNumber(limits.min)}});
    if (limits.hasMax && !std::isfinite(limits.max))
        return refuse(text::kRuleCvarBadMax, {{"name", name}, {"limit", formatNumber(limits.max)}});
    std::lock_guard lock(mutex_);
    if (auto it = live_.find(name); it != live_.end())
        return it->second.get();
    std::shared_ptr<CVar> cvar;
    if (auto it = dead_.find(name); it != dead_.end()) {
        cvar = std::move(it->second);
        dead_.erase(it);
        cvar->revive(owner, std::move(attributes));
    } else {
        cvar = std::make_shared<CVar>(host_, owner, name, std::move(attributes));
    }
    CVar* raw = cvar.get();
    live_.emplace(name, std::move(cvar));
    return raw;
}

CVar* CVarRegistry::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = live_.find(name);
    return it == live_.end() ? nullptr : it->second.get();
}

std::vector<std::string> CVarRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(live_.size());
    for (const auto& [name, cvar] : live_)
        result.push_back(name);
    return result;
}

std::size_t CVarRegistry::liveCount() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

void CVarRegistry::discardOwnedBy(PluginRecord* plugin) {
    std::vector<std::shared_ptr<CVar>> all;
    std::vector<std::shared_ptr<CVar>> dying;
    {
        std::lock_guard lock(mutex_);
        for (auto it = live_.begin(); it != live_.end();) {
            all.push_back(it->second);
            if (it->second->owner() == plugin) {
                dying.push_back(it->second);
                dead_.insert_or_assign(it->first, it->second);
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The plug-in's own callbacks and bindings first (everywhere), then its variables die.
    for (const auto& cvar : all)
        cvar->discardOwnedBy(plugin);
    for (const auto& cvar : dying)
        cvar->kill();
}

std::size_t CVarRegistry::countOwnedBy(PluginRecord* plugin) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [name, cvar] : live_)
        n += (cvar->owner() == plugin) + cvar->callbackCount(plugin) + cvar->bindingCount(plugin);
    return n;
}

std::size_t CVarRegistry::deadCount() const {
    std::lock_guard lock(mutex_);
    return dead_.size();
}

}  // namespace tarvel::host
