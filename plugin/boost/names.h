#pragma once
// The texts the rule shares with the host and the user: its console variables, the two game
// functions it hooks and its one log line. Each lives here once; the rule, the settings panel
// and the tests all use these.
//
// They are std::string objects, not literals, because the SDK takes some names by reference
// (CVarManagerWrapper::getCvar): a caller that passes one of these builds no temporary and
// allocates nothing per look-up.
#include <string>

namespace tarvel {

// Console variables: name, default text and description.
inline const std::string kEnabledCvar{"tarvel_enabled"};
inline const std::string kEnabledDefault{"0"};
inline const std::string kEnabledDescription{"Enables tarvel"};

inline const std::string kIncrementCvar{"tarvel_multiplier_increment"};
inline const std::string kIncrementDefault{"0.1"};
inline const std::string kIncrementDescription{"increases speed multiplier added each hit"};

inline const std::string kDelayCvar{"tarvel_delay"};
inline const std::string kDelayDefault{"0.069"};
inline const std::string kDelayDescription{"delay before multiplier is applied"};

// The game functions the rule hooks while it is on.
inline const std::string kCountdownEvent{"Function GameEvent_Soccar_TA.Countdown.BeginState"};
inline const std::string kBumperHitEvent{"Function TAGame.Car_TA.IsBumperHit"};

// Logged when a boost's ticket no longer matches its slot: the slot was hit again, or reset,
// before the boost was due.
inline const std::string kHitTooSoonLine{"hit too soon"};

// The name of the plug-in's settings panel.
inline const std::string kSettingsName{"Tarvel"};

}  // namespace tarvel
