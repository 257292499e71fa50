#pragma once
// Steam lobbies: the player's group of friends before matchmaking. The events that ask for lobby
// work and report Steam's lobby notifications; the rest of the lobby is in plugin.hpp.

#include <cstdint>
#include <string>

namespace game::lobby {

// Event: create a friends-only Steam lobby (the main menu's lobby button writes it).
struct CreateLobbyEvent {};

// Event: enter this Steam lobby (a friend's invitation was accepted).
struct JoinLobbyEvent {
  uint64_t lobby_id = 0;
};

// Event: the data or the membership of this Steam lobby changed.
struct LobbyUpdateEvent {
  uint64_t lobby_id = 0;
};

// One member of the Steam lobby, in the order Steam lists them.
struct LobbyMember {
  std::string name;       // Steam persona name (UTF-8, invalid bytes replaced)
  uint64_t steam_id = 0;  // 64-bit Steam id

  bool operator==(const LobbyMember&) const = default;
};

}  // namespace game::lobby
