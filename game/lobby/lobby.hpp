#pragma once
// Steam lobbies: the player's group of friends before matchmaking.

#include <cstdint>
#include <string>

namespace game::lobby {

// Event: create a friends-only Steam lobby (the main menu's lobby button writes it).
struct CreateLobbyEvent {};

// One member of the Steam lobby, in the order Steam lists them.
struct LobbyMember {
  std::string name;       // Steam persona name (UTF-8, invalid bytes replaced)
  uint64_t steam_id = 0;  // 64-bit Steam id

  bool operator==(const LobbyMember&) const = default;
};

}  // namespace game::lobby
