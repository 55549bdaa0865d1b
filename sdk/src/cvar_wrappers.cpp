// CVarWrapper and CVarManagerWrapper: thin forwarding to the host's objects behind them.
//
// A null handle (address 0) does nothing and reads as zero values: plug-ins test handles before
// use, and one that forgets must not take the host down with it.
//
// Index of this file:
// [SECTION] CVarWrapper
// [SECTION] CVarManagerWrapper
#include <cmath>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "tarvel/sdk_backend.h"

namespace {

// Casts the integer address in a handle back to the host object it came from and forwards each
// call there. Both classes hold only that address, so copies of a handle act on the same object.
// registerCvar and getCvar cast the other way, and the CVarWrapper they return comes back through
// this function on each later call. The cast checks nothing: the address must be 0 or that of a
// live CVarBackend.
tarvel::sdk::CVarBackend* cvarBackend(std::uintptr_t address) {
    return reinterpret_cast<tarvel::sdk::CVarBackend*>(address);
}

// A variable's address would compile here too, as both kinds are plain integers; only the calling
// class keeps them apart.
tarvel::sdk::ConsoleBackend* consoleBackend(std::uintptr_t address) {
    return reinterpret_cast<tarvel::sdk::ConsoleBackend*>(address);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] CVarWrapper
//-----------------------------------------------------------------------------
CVarWrapper::CVarWrapper(std::uintptr_t mem) : memory_address(mem) {}

bool CVarWrapper::IsNull() const {
    return memory_address == 0;
}

std::string CVarWrapper::getCVarName() const {
    auto* b = cvarBackend(memory_address);
    return b ? b->name() : std::string();
}

std::string CVarWrapper::getDescription() const {
    auto* b = cvarBackend(memory_address);
    return b ? b->description() : std::string();
}

// A null handle reads as 0, just like a variable set to 0; IsNull tells them apart.
int CVarWrapper::getIntValue() const {
    auto* b = cvarBackend(memory_address);
    return b ? b->intValue() : 0;
}

float CVarWrapper::getFloatValue() const {
    auto* b = cvarBackend(memory_address);
    // Read once into a local, so the number tested is the number returned even if another thread
    // sets the variable in between.
    const float value = b ? b->floatValue() : 0.0f;
    // Plug-ins multiply with what they read: an infinity or a NaN would spread into the game.
    return std::isfinite(value) ? value : 0.0f;
}

bool CVarWrapper::getBoolValue() const {
    auto* b = cvarBackend(memory_address);
    return b ? b->boolValue() : false;
}

std::string CVarWrapper::getStringValue() const {
    auto* b = cvarBackend(memory_address);
    return b ? b->value() : std::string();
}

void CVarWrapper::setValue(std::string value) {
    if (auto* b = cvarBackend(memory_address))
        b->setValue(std::move(value));
}

void CVarWrapper::setValue(int value) {
    if (auto* b = cvarBackend(memory_address))
        b->setValue(value);
}

void CVarWrapper::setValue(float value) {
    if (auto* b = cvarBackend(memory_address))
        b->setValue(value);
}

void CVarWrapper::addOnValueChanged(ValueChanged callback) {
    if (auto* b = cvarBackend(memory_address))
        b->addOnValueChanged(std::move(callback));
}

// On a null handle *var keeps what the caller put in it, and the reference passed in is released
// on return.
void CVarWrapper::bindTo(std::shared_ptr<int> var) {
    if (auto* b = cvarBackend(memory_address))
        b->bindTo(std::move(var));
}

void CVarWrapper::bindTo(std::shared_ptr<float> var) {
    if (auto* b = cvarBackend(memory_address))
        b->bindTo(std::move(var));
}

void CVarWrapper::bindTo(std::shared_ptr<bool> var) {
    if (auto* b = cvarBackend(memory_address))
        b->bindTo(std::move(var));
}

void CVarWrapper::bindTo(std::shared_ptr<std::string> var) {
    if (auto* b = cvarBackend(memory_address))
        b->bindTo(std::move(var));
}

//-----------------------------------------------------------------------------
// [SECTION] CVarManagerWrapper
//-----------------------------------------------------------------------------
CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t mem) : memory_address(mem) {}

CVarWrapper CVarManagerWrapper::registerCvar(std::string cvar, std::string defaultValue,
                                             std::string desc, bool searchAble, bool hasMin,
                                             float min, bool hasMax, float max, bool saveToCfg) {
    auto* b = consoleBackend(memory_address);
    if (!b)
        return CVarWrapper(0);
    tarvel::sdk::CVarBackend* registered =
        b->registerCvar(cvar, defaultValue, desc, searchAble, hasMin, min, hasMax, max, saveToCfg);
    // A null pointer from the host becomes address 0, so a refused name needs no test here.
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(registered));
}

CVarWrapper CVarManagerWrapper::getCvar(const std::string& cvar) {
    auto* b = consoleBackend(memory_address);
    // A null manager and an unknown name give the same null handle.
    return CVarWrapper(b ? reinterpret_cast<std::uintptr_t>(b->findCvar(cvar)) : 0);
}

void CVarManagerWrapper::executeCommand(std::string command, bool log) {
    if (auto* b = consoleBackend(memory_address))
        b->executeCommand(command, log);
}

void CVarManagerWrapper::log(std::string text) {
    if (auto* b = consoleBackend(memory_address))
        b->log(text);
}
