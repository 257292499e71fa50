#include "game/lobby/matchmaking.hpp"

#include <string>

namespace game::lobby {

std::vector<shared::models::matchmaking::QueuePlayer> collect_queue_players(std::span<const LobbyMember> members) {
  std::vector<shared::models::matchmaking::QueuePlayer> players;
  players.reserve(members.size());
  for (const LobbyMember& member : members) players.push_back({std::to_string(member.steam_id), member.name});
  return players;
}

}  // namespace game::lobby
