#pragma once
// The player plugin: the replication of players and the player's client and server events, in
// the protocol's order.
//
//   app.add_plugins(mechanics_core::player::plugin::Plugin{});   // GamePlugin adds it fifth
//
// Client events reach the server's systems as network::FromClient<T>, tagged with the sender's
// client id (the `Player` value of the sender's player). The player systems (movement, melee,
// regeneration, death, levels, casting state) are not part of it yet.

#include "engine/app/app.hpp"

namespace mechanics_core::player::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::player::plugin
