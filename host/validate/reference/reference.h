#pragma once
// What the validator knows of its reference plug-in (reference_plugin.cpp), to play its script.
namespace tarvel::validate::reference {

inline constexpr char kName[] = "ValidateReference";
inline constexpr char kVariable[] = "reference_level";
inline constexpr char kHitFunction[] = "Function TAGame.Car_TA.IsBumperHit";
inline constexpr char kCountdownFunction[] = "Function GameEvent_Soccar_TA.Countdown.BeginState";
inline constexpr char kCheckbox[] = "Reference switch";
inline constexpr char kSlider[] = "Reference level";

}  // namespace tarvel::validate::reference
