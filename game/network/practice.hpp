#pragma once
// Practice mode: a game alone, with the simulation running in the client and no connection.
//
// handle_start_practice_mode spawns the practice player (id 0, the id that local delivery gives
// this program's own requests, so the simulation hears its movement and actions), marked
// LocalPlayer on the map "bo_grass.tmx", and moves every state machine into a running match:
// AppState Connected, ServerState Connected, GameState Live(0, 0), RoundState Waiting, GameMode
// Practice. The values those states held in the menu are kept in MenuStates and put back when
// the player leaves (on entering Disconnecting), so the simulation stops and a later practice or
// match starts from the menu's values again.

#include <cstdint>
#include <optional>
#include <string>

#include "core/map/membership.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/settings.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/auth/auth.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::network {

// Event: start a practice game (the main menu's practice button writes it).
struct StartLocalServerEvent {};

inline constexpr uint64_t kPracticePlayerId = 0;
inline constexpr const char* kPracticeMap = "bo_grass.tmx";

// Who the practice player is: with Steam, the persona name and "<steam id>@practice"; without,
// "Player" and "local@practice".
struct PracticeIdentity {
  std::string email;
  std::string name;
};
PracticeIdentity practice_identity(const std::optional<engine::Res<steam::SteamClient>>& steam,
                                   const ui::menu::auth::AuthData& auth);

// Resource while a match or practice runs: the values the simulation's states had in the menu.
struct MenuStates {
  mechanics_core::state::ServerState server = mechanics_core::state::ServerState::Connecting;
  mechanics_core::state::GameState game{mechanics_core::state::game_state::Waiting{}};
  mechanics_core::state::RoundState round{mechanics_core::state::round_state::Waiting{}};
  mechanics_core::state::GameMode mode = mechanics_core::state::GameMode::Competitive;
};

// Each frame in the main menu: one practice game per request.
void handle_start_practice_mode(engine::EventReader<StartLocalServerEvent> requests,
                                engine::ResMut<mechanics_core::state::GameMode> mode,
                                engine::Res<ui::menu::auth::AuthData> auth,
                                engine::ResMut<mechanics_core::map::MapMarkerDB> maps,
                                std::optional<engine::Res<steam::SteamClient>> steam,
                                const engine::State<mechanics_core::state::ServerState>& server,
                                const engine::State<mechanics_core::state::GameState>& game,
                                const engine::State<mechanics_core::state::RoundState>& round,
                                engine::NextState<mechanics_core::state::AppState>& next_app,
                                engine::NextState<ui::menu::MenuState>& next_menu,
                                engine::NextState<mechanics_core::state::ServerState>& next_server,
                                engine::NextState<mechanics_core::state::GameState>& next_game,
                                engine::NextState<mechanics_core::state::RoundState>& next_round,
                                engine::Commands commands);

// On entering Loading: the menu's values of the match states, to return to when the match ends.
void remember_menu_states(const engine::State<mechanics_core::state::ServerState>& server,
                          const engine::State<mechanics_core::state::GameState>& game,
                          const engine::State<mechanics_core::state::RoundState>& round,
                          engine::Res<mechanics_core::state::GameMode> mode, engine::Commands commands);

// On entering Disconnecting: the match states and the game mode return to the menu's values, and
// the practice player's map entry goes.
void restore_menu_states(std::optional<engine::Res<MenuStates>> saved,
                         engine::ResMut<mechanics_core::state::GameMode> mode,
                         engine::ResMut<mechanics_core::map::MapMarkerDB> maps,
                         engine::NextState<mechanics_core::state::ServerState>& next_server,
                         engine::NextState<mechanics_core::state::GameState>& next_game,
                         engine::NextState<mechanics_core::state::RoundState>& next_round,
                         engine::Commands commands);

}  // namespace game::network
