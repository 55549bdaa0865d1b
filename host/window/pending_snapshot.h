#pragma once
// Until the game publishes snapshots itself: one made from the game as it stands (game thread).
#include "sim/game.h"
#include "sim/snapshot.h"

namespace tarvel::window {
sim::SnapshotPtr snapshotOf(const sim::Game& game, const host::Host& host, std::uint64_t step);
}
