#pragma once
// Steam lobbies: the player's group of friends before matchmaking.

namespace game::lobby {

// Event: create a friends-only Steam lobby (the main menu's lobby button writes it).
struct CreateLobbyEvent {};

}  // namespace game::lobby
