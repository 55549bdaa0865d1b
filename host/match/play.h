#pragma once
// The match in play: what match.cpp and commands.cpp share of it (match.h says what it does).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/bots.h"
#include "match/field.h"
#include "match/match.h"
#include "match/world.h"
#include "tarvel/game_objects.h"

namespace tarvel::match {

struct Match::Entry {
    std::size_t place = 0;  // in the game's players
    game::Pri* pri = nullptr;
    std::string name;
    int team = 0;
    int index = 0;  // the car's index in the world
    // The record the body stands for, and its number; nullptr while it has none.
    game::Car* car = nullptr;
    int carNumber = 0;
    Vector written;  // what the world last wrote to the record
    Vector known;    // what the recording's record holds
    std::optional<Bot> bot;
    CarControls controls;  // a driver's; a bot's are its own
    bool driven = false;   // given controls by `sim drive` (or the window's keyboard)
    float boost = field::kKickoffBoost;
    bool boosting = false;
    double respawnAt = -1.0;  // host clock of the respawn of a demolished car; -1: none waits
    Vec2 wreck;               // where its car was when it was demolished
    double boostedAt = -1.0;
    PlayerSummary stats;
};

struct Match::Play {
    explicit Play(int cars) : world(cars) {}
    World world;
    std::vector<Entry> entries;
    std::vector<int> byPlace;  // the game's player place -> entry; -1 for one not playing
    std::vector<BoostPad> pads;
    Scene scene;  // the bots' view, refilled at every step
    MatchOptions options;
    std::uint64_t game = 0;  // the game's serial
    double start = 0.0;      // host clock
    double length = 0.0;     // seconds of play
    double elapsed = 0.0;
    bool holding = false;
    double holdUntil = 0.0;
    int score[2] = {0, 0};
    int lastTouch = -1;  // the entry that touched the ball last
    bool over = false;   // ended; destroyed at the end of the step it ended in
    bool gameGone = false;
};

}  // namespace tarvel::match
