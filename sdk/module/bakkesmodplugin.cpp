// The BakkesModPlugin base, compiled into each module and exported from it.
#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace BakkesMod::Plugin {

BakkesModPlugin::BakkesModPlugin() = default;
BakkesModPlugin::BakkesModPlugin(const BakkesModPlugin&) = default;
BakkesModPlugin::BakkesModPlugin(BakkesModPlugin&&) noexcept = default;
BakkesModPlugin& BakkesModPlugin::operator=(const BakkesModPlugin&) = default;
BakkesModPlugin& BakkesModPlugin::operator=(BakkesModPlugin&&) noexcept = default;
// Members are released in reverse order of declaration: gameWrapperRef, then cvarManagerRef.
BakkesModPlugin::~BakkesModPlugin() = default;

void BakkesModPlugin::onLoad() {}
void BakkesModPlugin::onUnload() {}

}  // namespace BakkesMod::Plugin
