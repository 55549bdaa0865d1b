// A module that calls SDK functions as an MSVC build of Tarvel.dll does, through the SDK's own
// headers (read with the stand-ins of tools/std-standins, so only functions whose calls need no
// standard-library object): its import table carries the names clang-cl gives those calls, for
// check-pe --abi msvc to hold against docs/sdk-calls.md. It is checked, never loaded.
//
// Built with SDK_CALLS_PROBE_WRONG it declares CVarWrapper itself, as a header that lost the
// const of IsNull would, and so imports a name the SDK does not export.
#if defined(SDK_CALLS_PROBE_WRONG)
class __declspec(dllimport) CVarWrapper {
public:
    bool IsNull();
};
#else
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#endif

namespace {

// The calls, with handles the caller gives (a DLL_PROCESS_ATTACH never does: see DllMain).
int Probe(CVarWrapper* cvar, void* game, void* pri, void* array, void* playlist) {
    int score = cvar->IsNull() ? 1 : 0;
#if !defined(SDK_CALLS_PROBE_WRONG)
    score += cvar->getBoolValue() ? 2 : 0;
    cvar->setValue(cvar->getFloatValue());
    cvar->setValue(score);
    auto* gameWrapper = static_cast<GameWrapper*>(game);
    score += gameWrapper->IsInOnlineGame() ? 4 : 0;
    score += gameWrapper->IsInReplay() ? 8 : 0;
    score += static_cast<PriWrapper*>(pri)->GetSpectatorShortcut();
    score += static_cast<PriWrapper*>(pri)->IsSpectator() ? 16 : 0;
    score += static_cast<ArrayWrapper<PriWrapper>*>(array)->Count();
    score += static_cast<GameSettingPlaylistWrapper*>(playlist)->GetPlaylistId();
#else
    (void)game;
    (void)pri;
    (void)array;
    (void)playlist;
#endif
    return score;
}

}  // namespace

extern "C" int __stdcall DllMain(void*, unsigned long reason, void* reserved) {
    // No reason is ever 0x7fff: the calls are compiled, and never made.
    if (reason == 0x7fff && reserved != nullptr) {
        auto** handles = static_cast<void**>(reserved);
        return Probe(static_cast<CVarWrapper*>(handles[0]), handles[1], handles[2], handles[3],
                     handles[4]);
    }
    return 1;
}
