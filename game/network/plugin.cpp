/*
 * Wires the connection, practice and region code to the app's states. Work done once per
 * transition sits on entering Loading, Disconnecting or Menu, while the per-frame systems are
 * gated by the state they serve. Practice and a real match share Connected and the Disconnecting
 * exit.
 */
#include "game/network/plugin.hpp"

#include "core/network/server/plugin.hpp"
#include "game/network/client.hpp"
#include "game/network/connection.hpp"
#include "game/network/practice.hpp"
#include "game/network/regions.hpp"

namespace game::network {

void Plugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  using ui::menu::MenuState;
  // A MenuState inserted earlier keeps its value; otherwise it starts as None, so the systems
  // below always have one to read.
  if (!app.world().has_resource<engine::State<MenuState>>()) app.insert_state(MenuState::None);

  app.add_event<Client>();
  app.add_plugins(mechanics_core::network::server::Plugin{});
  app.init_resource<DisconnectionInfo>();
  app.add_event<StartLocalServerEvent>();
  app.add_event<ui::menu::MenuErrorEvent>();
  app.init_resource<ui::menu::auth::AuthData>();
  add_regions(app);

  app.add_systems(engine::on_enter(AppState::Loading), engine::group(start_client, remember_menu_states));
  app.add_systems(engine::Update, engine::system(mark_local_player).run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::Update,
                  engine::system(check_connection_status).run_if(engine::in_state(AppState::Connecting)));
  // Practice is also Connected but has no transport. Without the second condition its absent
  // replication client would count as an ended link and end the game.
  app.add_systems(engine::Update, engine::system(handle_disconnection)
                                      .run_if(engine::in_state(AppState::Connected))
                                      .run_if(engine::resource_exists<mechanics_core::network::UdpClientTransport>()));
  app.add_systems(engine::Update, engine::system(handle_start_practice_mode)
                                      .run_if(engine::in_state(MenuState::MainMenu))
                                      .run_if(engine::in_state(AppState::Menu)));
  app.add_systems(engine::on_enter(AppState::Disconnecting),
                  engine::group(cleanup_connection_resources, cleanup_local_player_components, restore_menu_states));
  app.add_systems(engine::on_enter(AppState::Menu), drop_abandoned_connection);
}

}  // namespace game::network
