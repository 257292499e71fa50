#pragma once
// The player plugin: the replication of players and the player's client and server events, in
// the protocol's order.
//
//   app.add_plugins(mechanics_core::player::plugin::Plugin{});   // GamePlugin adds it fifth
//
// Client events reach the server's systems as network::FromClient<T>, tagged with the sender's
// client id (the `Player` value of the sender's player). The player systems run in the fixed step
// where the simulation has authority, while the server serves (ServerState Connected):
//   - moving and fighting (movement, dash, melee and their timers), except in the Learn phase;
//   - one chain: death detection, the three pools' regeneration, the turning over of new corpses;
//   - idle detection (after movement), facing, meditation, level-ups, casting state, spell selection;
// and attribute upgrades always (a connected client simply receives no requests).

#include <optional>

#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::player::plugin {

// True except during a round's Learn phase (also when no round state exists).
bool not_in_learn_phase(std::optional<engine::Res<engine::State<state::RoundState>>> round);

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::player::plugin
