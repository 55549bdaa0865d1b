#pragma once
// The window's texts, as the user sees them: log lines, errors, labels. Placeholders in braces
// are filled by the code that writes the line.
//
// Index of this file:
// [SECTION] Opening the window
// [SECTION] `window` commands
// [SECTION] The script, and losing the display
// [SECTION] Panes and controls
// [SECTION] A match in the arena
// [SECTION] Hovering a car
namespace tarvel::window::text {

//-----------------------------------------------------------------------------
// [SECTION] Opening the window
//-----------------------------------------------------------------------------
// tarvel-host prints "tarvel-host: --window: " and one of these.
inline constexpr char kCannotOpen[] = "tarvel-host: --window: no window: {why}";
inline constexpr char kNoDisplayVariables[] =
    "no display to open it on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
// SDL can start on a driver that needs no screen, such as its dummy one, so a successful start
// alone does not prove that there is a display.
inline constexpr char kNoRealDriver[] =
    "no display to open it on (SDL found only its '{driver}' video driver, which shows nothing)";
inline constexpr char kSdlFailed[] = "{what} failed: {why}";
inline constexpr char kBackendsFailed[] = "the Dear ImGui SDL2 and OpenGL 3 backends did not start";
// Already carries the program's prefix, unlike the bare reasons above, so putting it into
// kCannotOpen would print the prefix twice.
inline constexpr char kNotBuilt[] =
    "tarvel-host: --window: this tarvel-host was built without the window (SDL2 was not found "
    "when it was configured)";

//-----------------------------------------------------------------------------
// [SECTION] `window` commands
//-----------------------------------------------------------------------------
inline constexpr char kScreenshotUsage[] = "window screenshot FILE.png";
inline constexpr char kScreenshotHelp[] = "writes the window's contents, as drawn, to a PNG file";
inline constexpr char kShowUsage[] = "window show";
inline constexpr char kShowHelp[] =
    "prints where the window's panes and the cars are (window pixels)";
inline constexpr char kScreenshotNotPng[] = "window screenshot: not a .png file name: {file}";
inline constexpr char kScreenshotWritten[] =
    "window: screenshot written to {file} ({width}x{height})";
inline constexpr char kScreenshotFailed[] = "window screenshot: {file} not written: {why}";
inline constexpr char kScreenshotTimeout[] = "the window drew no frame within 5 seconds";
inline constexpr char kScreenshotClosed[] = "the window is closed";
inline constexpr char kShowPane[] = "window: pane {name} at {x} {y} size {w} {h}";
inline constexpr char kShowPanel[] =
    "window: panel {name} at {x} {y} size {w} {h}, first item at {ix} {iy}";
inline constexpr char kShowCar[] = "window: car {name} at {x} {y}, colour #{colour}";
inline constexpr char kShowWreck[] =
    "window: {name}'s car was demolished at {x} {y}, colour #{colour}";
inline constexpr char kShowLegend[] = "window: speed legend {name} at {x} {y}, colour #{colour}";
inline constexpr char kShowSpeedSpan[] =
    "window: speed pane shows {from} s to {to} s of host clock, {how}; its axes from {x0} to {x1}, "
    "the run's events from {e0} to {e1}";
inline constexpr char kShowSpeedFollows[] = "fitted to the run and following the clock";
inline constexpr char kShowSpeedMoved[] = "as zoomed or panned";
inline constexpr char kShowHovered[] = "window: the tooltip of {name}'s car shows";
inline constexpr char kShowSpeedLabel[] = "window: speed label at {x} {y} size {w} {h}: {text}";
inline constexpr char kShowLabelHovered[] =
    "window: the tooltip of the speed label at {x} {y} shows";
inline constexpr char kShowTooltip[] = "window: tooltip: {line}";
inline constexpr char kShowButton[] = "window: button {name} at {x} {y}";
inline constexpr char kShowSize[] = "window: {w}x{h}, {rate} Hz, {frames} frames drawn";
inline constexpr char kShowBorder[] = "window: border {name} at {x} {y}";
inline constexpr char kShowHeld[] = "window: {name}'s car is held still (picked first)";
// Begins with a comma because it continues a line such as kShowPanel's. {scrolls} has no blank
// before it, since kShowScrolls brings its own comma and blank; with an empty {scrolls} the line
// ends cleanly after "wide".
inline constexpr char kShowPanelContent[] = ", contents {cw} wide{scrolls}";
inline constexpr char kShowScrolls[] = ", scrolled sideways";

//-----------------------------------------------------------------------------
// [SECTION] The script, and losing the display
//-----------------------------------------------------------------------------
inline constexpr char kScriptDone[] = "window: script {name} played; the window stays open";
inline constexpr char kDisplayLost[] =
    "window: the display is gone (the X connection dropped or the window was destroyed); "
    "closing";

//-----------------------------------------------------------------------------
// [SECTION] Panes and controls
//-----------------------------------------------------------------------------
inline constexpr char kConsolePane[] = "Console";
inline constexpr char kSettingsPane[] = "Settings";
inline constexpr char kArenaPane[] = "Arena";
inline constexpr char kSpeedPane[] = "Speed";
// Over the speed plot once it is zoomed or panned.
inline constexpr char kSpeedHint[] = "double-click: fit and follow";
// A speed label's tooltip: each of its marks as the run kept it for the plot (a plug-in's line:
// its first line, at most 120 bytes), when it happened first; at most kLabelTipLines, then how
// many more.
inline constexpr char kLabelTipLine[] = "{time} s  {text}";
inline constexpr char kLabelTipMore[] = "+{count} more (--trace FILE.csv keeps every line whole)";
inline constexpr char kClockPane[] = "Clock";
inline constexpr char kInputLabel[] = "##console input";
inline constexpr char kClockReading[] = "host clock {seconds} s";
inline constexpr char kPause[] = "Pause";
inline constexpr char kNormal[] = "x1";
inline constexpr char kSlow[] = "x0.1";
inline constexpr char kStep[] = "Step 0.1 s";
// What moves the clock (ClockPhase), and at which rate.
inline constexpr char kFollowing[] = "follows the wall clock x{rate}";
inline constexpr char kFollowingPaused[] = "paused";
inline constexpr char kPlaying[] = "sim wait playing x{rate}";
inline constexpr char kPlayingPaused[] = "sim wait paused";
inline constexpr char kStillScript[] = "still between the script's lines";
inline constexpr char kStill[] = "still: moves with sim wait (played x{rate})";
// The borders' names (`window show`).
inline constexpr char kBorderColumns[] = "columns";
inline constexpr char kBorderLeft[] = "settings-console";
inline constexpr char kBorderRight[] = "arena-speed";
inline constexpr char kLinesMissed[] = "({count} lines went by faster than the console could keep)";
inline constexpr char kNoPanels[] =
    "No plug-in with a settings panel is loaded (try: plugin load Tarvel).";
inline constexpr char kNoGame[] =
    "No game (try: sim game local; sim player Alice; sim player Bob).";
inline constexpr char kArenaHint[] = "Click a car, then another: the first bumps the second.";
inline constexpr char kSelected[] = "{name} picked (held still): click the car it bumps";

//-----------------------------------------------------------------------------
// [SECTION] A match in the arena
//-----------------------------------------------------------------------------
inline constexpr char kPlayMatch[] = "Play a match";
inline constexpr char kStopMatch[] = "Stop the match";
// What the button plays: a local game, three against three, the first blue car yours (with
// Tarvel loaded and its rule on, when its module is in the host folder).
inline constexpr const char* kMatchLines[] = {"sim game local", "sim match start 3v3 bots=5"};
inline constexpr char kLoadTarvel[] = "plugin load Tarvel";
inline constexpr char kTarvelOn[] = "tarvel_enabled 1";
inline constexpr char kNoTarvel[] = "window: no {file}: the match plays without Tarvel";
inline constexpr char kStopLine[] = "sim match stop";
inline constexpr char kMatchScore[] = "blue {blue} : {orange} orange    {left} left{holding}";
inline constexpr char kMatchHolding[] = "    kickoff!";
inline constexpr char kMatchTakeKeys[] =
    "Click the pitch to drive {name} (arrows or WASD, Shift to boost).";
inline constexpr char kMatchDriving[] =
    "You drive {name}: arrows or WASD, Shift to boost. Esc or a click on the console gives the "
    "keys back.";
inline constexpr char kMatchNoCar[] = "Bots drive every car (sim drive NAME ... takes one).";
inline constexpr char kShowDriving[] = "window: the keyboard drives {name}";

//-----------------------------------------------------------------------------
// [SECTION] Hovering a car
//-----------------------------------------------------------------------------
inline constexpr char kTipShortcut[] = "spectator shortcut {shortcut}";
inline constexpr char kTipNoShortcut[] = "no spectator shortcut";
inline constexpr char kTipTeam[] = "team {team}";
inline constexpr char kTipSpectator[] = "spectator";
inline constexpr char kTipHits[] = "hits {hits}, boosts {boosts}";
inline constexpr char kTipSpeed[] = "speed {speed} uu/s";
inline constexpr char kTipMultiplier[] = "multiplier x{multiplier} (its last boost)";
// Takes the place of kTipMultiplier before the first boost, when there is no number to fill in.
inline constexpr char kTipNoMultiplier[] = "multiplier: no boost yet";

}  // namespace tarvel::window::text
