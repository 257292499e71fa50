#pragma once
// The team plugin: the rosters resource, the team events, the team status stream and the delivery
// of team-channel chat.
//
//   app.add_plugins(mechanics_core::team::plugin::Plugin{});   // GamePlugin adds it after the collisions
//
// Rosters exist only on the dedicated server (it replaces Teams on entering ServerState
// Connecting); elsewhere Teams stays empty and everything here is idle.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chat/messages.hpp"
#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/team/events.hpp"
#include "core/team/teams.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/u128.hpp"

namespace mechanics_core::team {

// Every fixed step: each connected player of a team who has a player entity is reported (level and
// pools) to every connected member of his own team, himself included. No change detection. A
// missing Teams counts as no teams.
using TeamStatusPlayers = engine::Query<const player::Player&, const player::PlayerName&, const player::PlayerEmail&,
                                        const common::Level&, const common::Health&, const common::Mana&,
                                        const common::Stamina&>;
// The players of one step by client (walk order), kept between steps only for its buffer.
struct TeamStatusScratch {
  std::vector<std::pair<uint64_t, TeamStatusPlayers::Item>> players;
};
void handle_team_updates(engine::Local<TeamStatusScratch> scratch, std::optional<engine::Res<Teams>> teams,
                         TeamStatusPlayers players, network::ServerEventWriter<TeamStatusEvent> status);

// Team-channel chat: one copy to every connected member of the sender's team, the sender included;
// a sender in no team is told so, and nobody else gets anything.
void send_message(uint64_t sender, std::string sender_name, std::string text, chat::ChatChannel channel,
                  engine::u128 timestamp, const Teams& teams, network::ServerEventWriter<chat::ChatMessageReceive>& chat);

namespace plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace plugin

}  // namespace mechanics_core::team
