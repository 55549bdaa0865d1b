#pragma once
// The `sim` commands' texts, as the user sees them. Placeholders in braces are filled with
// host::fill(); numbers are filled as text (a velocity component as the shortest text that reads
// back as the same float).
//
// Index of this file:
// [SECTION] Output lines
// [SECTION] The two special car names of `sim bump`
// [SECTION] Usage and help of the commands
// [SECTION] What a bad number is meant to be, in kErrBadNumber
// [SECTION] Error lines (the console logs them)
namespace tarvel::sim::text {

//-----------------------------------------------------------------------------
// [SECTION] Output lines
//-----------------------------------------------------------------------------
inline constexpr char kGameNone[] = "sim: no game";
inline constexpr char kGameLocal[] = "sim: local game";
inline constexpr char kGameOnline[] = "sim: online game, playlist {playlist}";
inline constexpr char kGameReplay[] = "sim: replay";
// A player's line: kPlayerJoined, then kSpectatorSuffix when a spectator, then kCarSuffix or
// kNoCarSuffix.
inline constexpr char kPlayerJoined[] = "sim: {name} joined: team {team}, shortcut {shortcut}";
inline constexpr char kSpectatorSuffix[] = ", spectator";
inline constexpr char kCarSuffix[] = ", car {car}";
inline constexpr char kNoCarSuffix[] = ", no car";
inline constexpr char kVelocity[] = "{name} velocity {x} {y} {z}";
inline constexpr char kVelocitySet[] = "sim: {name} velocity set to {x} {y} {z}";
inline constexpr char kRespawned[] = "sim: {name} respawned in car {car}";
inline constexpr char kDemolished[] = "sim: {name}'s car {car} is demolished";
inline constexpr char kBump[] = "sim: {caller} bumps {hit}";
inline constexpr char kCountdown[] = "sim: countdown begins";
// `sim show`: the game line (one of kGame*), then one line per player in join order:
// kShowPlayer, kSpectatorSuffix when a spectator, then kShowCar or kNoCarSuffix.
inline constexpr char kShowPlayer[] = "sim:   {index}. {name}: team {team}, shortcut {shortcut}";
inline constexpr char kShowCar[] = ", car {car}, velocity {x} {y} {z}";
inline constexpr char kShowNoPlayers[] = "sim:   no players";

//-----------------------------------------------------------------------------
// [SECTION] The two special car names of `sim bump`
//-----------------------------------------------------------------------------
inline constexpr char kNullCar[] = "null";    // a null car (address 0)
inline constexpr char kBogusCar[] = "bogus";  // a live car record that nobody drives

//-----------------------------------------------------------------------------
// [SECTION] Usage and help of the commands
//-----------------------------------------------------------------------------
// `help` shows them; the wrong-arguments error quotes them (host::usageError).
inline constexpr char kGameUsage[] =
    "sim game local | sim game online PLAYLIST_ID | sim game replay | sim game none";
inline constexpr char kGameHelp[] =
    "ends the current game and starts a new, empty one of that kind";
inline constexpr char kPlayerUsage[] = "sim player NAME [team=T] [shortcut=N] [spectator] [nocar]";
inline constexpr char kPlayerHelp[] = "adds a player to the current game (with a car unless nocar)";
inline constexpr char kVelocityUsage[] = "sim velocity NAME [X Y Z]";
inline constexpr char kVelocityHelp[] = "sets or prints the velocity of the player's car";
inline constexpr char kRespawnUsage[] = "sim respawn NAME";
inline constexpr char kRespawnHelp[] = "gives the player a new car; the old one is destroyed";
inline constexpr char kDemolishUsage[] = "sim demolish NAME";
inline constexpr char kDemolishHelp[] =
    "destroys the player's car (a demolition); it has none until `sim respawn` (in a match, until "
    "it "
    "respawns 3 s later)";
inline constexpr char kBumpUsage[] = "sim bump CALLER HIT";
inline constexpr char kBumpHelp[] =
    "runs the bumper-hit function: CALLER's car hits HIT's car (a name, null or bogus)";
inline constexpr char kCountdownUsage[] = "sim countdown";
inline constexpr char kCountdownHelp[] = "runs the countdown's BeginState function";
inline constexpr char kShowUsage[] = "sim show";
inline constexpr char kShowHelp[] = "prints the game, its players and their cars";

//-----------------------------------------------------------------------------
// [SECTION] What a bad number is meant to be, in kErrBadNumber
//-----------------------------------------------------------------------------
inline constexpr char kWhatPlaylist[] = "playlist id";
inline constexpr char kWhatTeam[] = "team number (0..255)";
inline constexpr char kWhatShortcut[] = "spectator shortcut (0 or more)";
inline constexpr char kWhatNumber[] = "number";

//-----------------------------------------------------------------------------
// [SECTION] Error lines (the console logs them)
//-----------------------------------------------------------------------------
inline constexpr char kErrNoGame[] = "{command}: there is no game; start one with `sim game`";
inline constexpr char kErrUnknownPlayer[] = "{command}: no player named '{name}' in the game";
inline constexpr char kErrNoCar[] = "{command}: player '{name}' has no car";
inline constexpr char kErrBadNumber[] = "{command}: '{text}' is not a valid {what}";
inline constexpr char kErrUnknownGame[] =
    "sim game: unknown game kind '{kind}' (local, online, replay, none)";
inline constexpr char kErrUnknownOption[] =
    "sim player: unknown option '{option}' (team=T, shortcut=N, spectator, nocar)";
inline constexpr char kErrRepeatedOption[] = "sim player: option '{option}' given twice";
inline constexpr char kErrDuplicatePlayer[] =
    "sim player: there is already a player named '{name}'";
inline constexpr char kErrReservedName[] = "sim player: '{name}' is reserved for `sim bump`";
inline constexpr char kErrNulInName[] = "sim player: a player name cannot hold a NUL byte";

}  // namespace tarvel::sim::text
