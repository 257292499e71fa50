#pragma once
// Practice mode: a game alone, with the simulation running in the client and no connection.

namespace game::network {

// Event: start a practice game (the main menu's practice button writes it).
struct StartLocalServerEvent {};

}  // namespace game::network
