/*
 * Builds a fresh snapshot by reading the host clock and walking the game's players once, in the
 * order the game gives them; the caller supplies the step number.
 */
#include "window/pending_snapshot.h"

#include <cmath>

namespace tarvel::window {

sim::SnapshotPtr snapshotOf(const sim::Game& game, const host::Host& host, std::uint64_t step) {
    auto s = std::make_shared<sim::Snapshot>();
    s->step = step;
    s->clock = host.now();
    s->kind = game.kind();
    // Without a server or playlist, playlistId keeps its default.
    if (game.server() && game.server()->playlist)
        s->playlistId = game.server()->playlist->id;
    for (const game::Pri* p : game.players()) {
        sim::PlayerView v;
        v.name = p->name ? p->name->text : "";
        v.shortcut = p->shortcut;
        v.team = p->team;
        v.spectator = p->spectator;
        v.hasCar = p->car != nullptr;
        // Without a car, v.car keeps its defaults, so readers must check hasCar first.
        if (p->car) {
            v.car.number = game.carNumber(p->car);
            v.car.velocity[0] = p->car->velocity.X;
            v.car.velocity[1] = p->car->velocity.Y;
            v.car.velocity[2] = p->car->velocity.Z;
            // Length of the velocity vector: (300, 400, 0) gives 500.
            v.car.speed = std::sqrt(v.car.velocity[0] * v.car.velocity[0] +
                                    v.car.velocity[1] * v.car.velocity[1] +
                                    v.car.velocity[2] * v.car.velocity[2]);
        }
        s->players.push_back(std::move(v));
    }
    return s;
}

}  // namespace tarvel::window
