#pragma once
// The Steam integration in the app: the initialised client as a resource for every system, and
// the callback pump at the very start of each frame, which delivers each callback as a SteamEvent.

#include <memory>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/steam/client.hpp"

namespace game::steam {

// Resource: the Steam client. Systems take it as optional and go on without it.
struct SteamClient {
  std::shared_ptr<Client> client;
  Client* operator->() const { return client.get(); }
};

// The Steam client of a system that may run without one; none when absent.
inline Client* client_of(const std::optional<engine::Res<SteamClient>>& steam) {
  return steam && (*steam)->client ? (*steam)->client.get() : nullptr;
}

void pump_steam_callbacks(engine::Res<SteamClient> steam, engine::EventWriter<SteamEvent> events);

struct SteamIntegrationPlugin {
  std::shared_ptr<Client> client;
  void build(engine::App& app);
};

}  // namespace game::steam
