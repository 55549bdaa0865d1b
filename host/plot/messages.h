#pragma once
// The speed plot's texts, as the user sees them. Placeholders in braces are filled by the code
// that writes the line.
namespace tarvel::plot::text {

inline constexpr char kTitleStart[] = "Car speeds: ";
inline constexpr char kTitleNoGame[] = "Car speeds: no game";
inline constexpr char kTitleSeparator[] = ", ";
inline constexpr char kTitleRepeat[] = " x{count}";
inline constexpr char kGameLocal[] = "local game";
inline constexpr char kGameReplay[] = "replay";
inline constexpr char kGameOnline[] = "online game (playlist {id})";
inline constexpr char kPlotWritten[] = "tarvel-host: plot written to {file}";
inline constexpr char kPlotFailed[] = "tarvel-host: plot {file} not written: {why}";

}  // namespace tarvel::plot::text
