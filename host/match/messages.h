#pragma once
// The match's texts, as the user sees them. Placeholders in braces are filled with host::fill().
// {clock} is the time since the match began, as m:ss.mmm; speeds are whole uu/s.
//
// Index of this file:
// [SECTION] What the match tells as it goes
// [SECTION] The recording's own lines: comments, for its reader and for the validator
// [SECTION] Sim match show
// [SECTION] Sim drive
// [SECTION] Usage and help (`help` shows them; the wrong-arguments error quotes them)
// [SECTION] Error lines
namespace tarvel::match::text {

//-----------------------------------------------------------------------------
// [SECTION] What the match tells as it goes
//-----------------------------------------------------------------------------
inline constexpr char kStarted[] =
    "match: {blue} v {orange}, {minutes} min, seed {seed}, {bots} bots ({difficulty})";
inline constexpr char kKickoff[] = "match {clock}: kickoff, countdown begins";
inline constexpr char kGo[] = "match {clock}: go";
inline constexpr char kBump[] = "match {clock}: {caller} bumps {hit} at {speed} uu/s";
inline constexpr char kDemolition[] = "match {clock}: {caller} demolishes {hit}";
inline constexpr char kRespawn[] = "match {clock}: {name} respawns in car {car}";
inline constexpr char kWrite[] =
    "match {clock}: {writer} sets {name}'s speed {before} -> {after} uu/s";
inline constexpr char kHostWriter[] = "the host";
inline constexpr char kGoal[] = "match {clock}: goal for {team}{by}: blue {blue}, orange {orange}";
inline constexpr char kGoalBy[] = " by {name}";
inline constexpr char kGoalOwn[] = ", an own goal by {name}";
inline constexpr char kFullTime[] = "match {clock}: full time: blue {blue}, orange {orange}";
inline constexpr char kStopped[] = "match {clock}: stopped: blue {blue}, orange {orange}";
inline constexpr char kGameEnded[] =
    "match {clock}: its game ended, and the match with it: blue {blue}, orange {orange}";
// The summary, one line per player after the end's line.
inline constexpr char kSummary[] =
    "match:   {name} ({team}): bumps given {given}, taken {taken}, boosts received {boosts}, "
    "highest speed {top} uu/s, demolitions {demolitions}, demolished {demolished}, goals {goals}";
// The same, as the trace's note for that player.
inline constexpr char kSummaryNote[] =
    "bumps given {given}, taken {taken}, boosts received {boosts}, highest speed {top} uu/s, "
    "demolitions {demolitions}, demolished {demolished}, goals {goals}";
inline constexpr char kGoalNote[] = "goal for {team}{by}: {blue}-{orange}";
inline constexpr char kEndNote[] = "end: {blue}-{orange}";
inline constexpr char kBlue[] = "blue";
inline constexpr char kOrange[] = "orange";

//-----------------------------------------------------------------------------
// [SECTION] The recording's own lines: comments, for its reader and for the validator
//-----------------------------------------------------------------------------
inline constexpr char kRecordedStart[] =
    "// a match of seed {seed}, as its plug-ins saw it: players, bumps, countdowns, demolitions, "
    "respawns, the velocities the world gave and the waits between";
inline constexpr char kRecordedEnd[] = "// the match ends";

//-----------------------------------------------------------------------------
// [SECTION] Sim match show
//-----------------------------------------------------------------------------
inline constexpr char kShow[] =
    "match {clock}: blue {blue}, orange {orange}; {played} of {length} played{holding}";
inline constexpr char kShowHolding[] = ", kickoff countdown";
inline constexpr char kShowBall[] = "match:   ball: speed {speed} uu/s, at {x} {y}";
inline constexpr char kShowCar[] =
    "match:   {name} ({team}, {driver}): speed {speed} uu/s, boost {boost}, at {x} {y}";
inline constexpr char kShowDemolished[] =
    "match:   {name} ({team}, {driver}): demolished, back in {seconds} s";
inline constexpr char kShowNoCar[] = "match:   {name} ({team}, {driver}): no car";
inline constexpr char kDriverBot[] = "bot: {plan}";
inline constexpr char kDriverDriven[] = "driven";
inline constexpr char kDriverNone[] = "no driver";
inline constexpr char kNoMatch[] = "match: no match is being played";

//-----------------------------------------------------------------------------
// [SECTION] Sim drive
//-----------------------------------------------------------------------------
inline constexpr char kDriving[] =
    "match {clock}: {name} drives: throttle {throttle}, steer {steer}{boost}";
inline constexpr char kDrivingBoost[] = ", boost";

//-----------------------------------------------------------------------------
// [SECTION] Usage and help (`help` shows them; the wrong-arguments error quotes them)
//-----------------------------------------------------------------------------
inline constexpr char kMatchUsage[] =
    "sim match start [NvM] [seed=S] [minutes=M] [bots=N] [difficulty=easy|normal|hard] | "
    "sim match stop | sim match show";
inline constexpr char kMatchHelp[] =
    "plays a match in the current game: its players with a car on team 0 or 1 (NvM adds N blue "
    "and M orange players first), the last N of them bots (all by default)";
inline constexpr char kDriveUsage[] = "sim drive NAME THROTTLE STEER [boost]";
inline constexpr char kDriveHelp[] =
    "drives the player's car in the match from now on (throttle and steer from -1 to 1; steer 1 "
    "is right), taking it from its bot";

//-----------------------------------------------------------------------------
// [SECTION] Error lines
//-----------------------------------------------------------------------------
inline constexpr char kErrNoGame[] = "sim match: there is no game; start one with `sim game`";
inline constexpr char kErrPlaying[] =
    "sim match: a match is being played; `sim match stop` it first";
inline constexpr char kErrInStep[] = "sim match: cannot start a match from inside one of its steps";
inline constexpr char kErrNoMatch[] = "{command}: no match is being played";
inline constexpr char kErrNoCars[] =
    "sim match: no player has a car on team 0 or 1 (add players with `sim player`, or give NvM)";
inline constexpr char kErrTeamSize[] =
    "sim match: '{text}' is not a valid NvM (each side 0 to 4, at least one car)";
inline constexpr char kErrNameTaken[] = "sim match: there is already a player named '{name}'";
inline constexpr char kErrBadOption[] =
    "sim match: unknown option '{option}' (NvM, seed=S, minutes=M, bots=N, "
    "difficulty=easy|normal|hard)";
inline constexpr char kErrRepeated[] = "sim match: option '{option}' given twice";
inline constexpr char kErrBadValue[] = "sim match: '{text}' is not a valid {what}";
inline constexpr char kWhatSeed[] = "seed (a whole number from 0 to 9223372036854775807)";
inline constexpr char kWhatMinutes[] = "number of minutes (more than 0, at most 60)";
inline constexpr char kWhatBots[] = "number of bots (0 to the number of cars)";
inline constexpr char kWhatDifficulty[] = "difficulty (easy, normal, hard)";
inline constexpr char kErrTooManyBots[] = "sim match: bots={bots}, but only {cars} cars play";
inline constexpr char kErrUnknownPlayer[] = "sim drive: no player named '{name}' in the game";
inline constexpr char kErrNotPlaying[] = "sim drive: '{name}' has no car in the match";
inline constexpr char kErrBadControl[] = "sim drive: '{text}' is not a valid {what} (-1 to 1)";
inline constexpr char kWhatThrottle[] = "throttle";
inline constexpr char kWhatSteer[] = "steer";
inline constexpr char kErrBadBoost[] = "sim drive: '{text}' is not `boost`";

}  // namespace tarvel::match::text
