/*
 * Puts the Steam client into the app as a resource and, each frame in First before window events
 * are read, turns its callbacks into SteamEvent events.
 */
#include "game/steam/plugin.hpp"

#include "engine/window/window.hpp"

namespace game::steam {

void pump_steam_callbacks(engine::Res<SteamClient> steam, engine::EventWriter<SteamEvent> events) {
  steam->client->run_callbacks([&](SteamEvent event) { events.send(std::move(event)); });
}

void SteamIntegrationPlugin::build(engine::App& app) {
  app.insert_resource(SteamClient{client});
  app.add_event<SteamEvent>();
  app.add_systems(engine::First, engine::system(pump_steam_callbacks).before(engine::window::read_window_events));
}

}  // namespace game::steam
