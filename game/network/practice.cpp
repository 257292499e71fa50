/*
 * Starts a game without a server by spawning the player and setting the states a match would
 * otherwise reach through the connection. Entry and exit are a pair joined by the MenuStates
 * resource: it is written on the way in, by practice itself or by remember_menu_states for a
 * match, and restore_menu_states consumes it on the way out.
 */
#include "game/network/practice.hpp"

#include <fmt/format.h>

#include "core/network/local_player.hpp"
#include "core/player/bundle.hpp"
#include "core/player/colliders.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace game::network {
namespace {

inline constexpr engine::log::Logger logger{"game::network"};

using namespace mechanics_core;

// The practice player's stored form: every attribute 20, 30 skill points and 90 attribute points
// to try the spells and upgrades with.
shared::models::player::Player practice_record() {
  auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  record.points = 30;
  record.att_points = 90;
  return record;
}

}  // namespace

// A SteamClient resource alone is not enough: its inner client must be set too, otherwise the
// local identity is used. The name comes from AuthData, not from the Steam client.
PracticeIdentity practice_identity(const std::optional<engine::Res<steam::SteamClient>>& steam,
                                   const ui::menu::auth::AuthData& auth) {
  if (steam && (*steam)->client) {
    return {fmt::format("{}@practice", (*steam)->client->steam_id()), auth.persona_name};
  }
  return {"local@practice", "Player"};
}

void handle_start_practice_mode(engine::EventReader<StartLocalServerEvent> requests,
                                engine::ResMut<state::GameMode> mode, engine::Res<ui::menu::auth::AuthData> auth,
                                engine::ResMut<map::MapMarkerDB> maps,
                                std::optional<engine::Res<steam::SteamClient>> steam,
                                const engine::State<state::ServerState>& server,
                                const engine::State<state::GameState>& game,
                                const engine::State<state::RoundState>& round, engine::NextState<state::AppState>& next_app,
                                engine::NextState<ui::menu::MenuState>& next_menu,
                                engine::NextState<state::ServerState>& next_server,
                                engine::NextState<state::GameState>& next_game,
                                engine::NextState<state::RoundState>& next_round, engine::Commands commands) {
  for ([[maybe_unused]] const StartLocalServerEvent& request : requests.read()) {
    logger.info("Starting practice mode - no networking");
    // The snapshot is taken before the next line sets the mode to Practice; taken after it,
    // leaving would restore Practice as the menu's mode.
    commands.insert_resource(MenuStates{server.get(), game.get(), round.get(), *mode});
    *mode = state::GameMode::Practice;
    PracticeIdentity identity = practice_identity(steam, *auth);
    auto bundle = player::PlayerBundle::create(kPracticePlayerId, std::move(identity.email), std::move(identity.name),
                                               practice_record());
    // The map is recorded twice, here by player id and below as the entity's MapMarker, and both
    // must name the same map. The entry in this table is erased by restore_menu_states.
    maps->by_player[kPracticePlayerId] = kPracticeMap;
    // LocalPlayer is attached at the spawn because mark_local_player matches against a transport's
    // client id, and practice has no transport.
    commands.spawn(std::move(bundle), mechanics_core::network::LocalPlayer{}, map::MapMarker{kPracticeMap})
        .insert(player::living_player_collider());
    // This goes from Menu straight to Connected, so the systems on entering Loading, start_client
    // and remember_menu_states, do not run for practice.
    next_app.set(state::AppState::Connected);
    next_menu.set(ui::menu::MenuState::MainMenu);
    next_server.set(state::ServerState::Connected);
    next_game.set(state::GameState{state::game_state::Live{0, 0}});
    next_round.set(state::RoundState{state::round_state::Waiting{}});
  }
}

void remember_menu_states(const engine::State<state::ServerState>& server, const engine::State<state::GameState>& game,
                          const engine::State<state::RoundState>& round, engine::Res<state::GameMode> mode,
                          engine::Commands commands) {
  commands.insert_resource(MenuStates{server.get(), game.get(), round.get(), *mode});
}

void restore_menu_states(std::optional<engine::Res<MenuStates>> saved, engine::ResMut<state::GameMode> mode,
                         engine::ResMut<map::MapMarkerDB> maps, engine::NextState<state::ServerState>& next_server,
                         engine::NextState<state::GameState>& next_game,
                         engine::NextState<state::RoundState>& next_round, engine::Commands commands) {
  // With nothing saved there are no menu values to return to, and the states stay as they are.
  if (!saved) return;
  const MenuStates& menu = **saved;
  // This test has to come before the mode is restored below, since afterwards a practice game
  // could no longer be told from a match.
  if (*mode == state::GameMode::Practice) {
    logger.info("Leaving practice mode");
    maps->by_player.erase(kPracticePlayerId);
  }
  if (*mode != menu.mode) *mode = menu.mode;
  next_server.set(menu.server);
  next_game.set(menu.game);
  next_round.set(menu.round);
  // Each snapshot serves one exit; the next match or practice stores its own.
  commands.remove_resource<MenuStates>();
}

}  // namespace game::network
