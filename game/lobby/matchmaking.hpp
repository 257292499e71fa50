#pragma once
// What the lobby sends to the matchmaking backend about its members.

#include <span>
#include <vector>

#include "game/lobby/lobby.hpp"
#include "models/matchmaking.hpp"

namespace game::lobby {

// One queue player per lobby member, in member order: the Steam id in decimal and the persona
// name as the alias.
std::vector<shared::models::matchmaking::QueuePlayer> collect_queue_players(std::span<const LobbyMember> members);

}  // namespace game::lobby
