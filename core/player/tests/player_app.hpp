#pragma once
// An app with the player plugin alone, serving, in the Hunt phase, on a manual clock of one fixed
// step per update; players built from fresh stored records, and client events injected as the
// network layer delivers them (tagged with the sender's client id).

#include <cstdint>
#include <utility>
#include <vector>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/bundle.hpp"
#include "core/player/plugin.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/math/transform.hpp"
#include "models/player.hpp"

namespace mechanics_core::player::testing {

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);
inline constexpr float kDt = 1.0f / 128.0f;
inline constexpr const char* kMap = "arena.tmx";

// The server events of other features that the player systems send, registered as their own
// plugins do, so that the recorder sees them.
struct NeighbourEvents {
  void build(engine::App& app) const {
    network::add_server_event<common::MeleeSwingEvent>(app);
    network::add_server_event<common::PlayerKillEvent>(app);
  }
};

class PlayerApp {
 public:
  PlayerApp() {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(engine::StatesPlugin{}, NeighbourEvents{}, plugin::Plugin{}, network::RecordSentEventsPlugin{});
    app_.insert_state(state::ServerState::Connected);
    app_.insert_state(state::RoundState{state::round_state::Hunt{}});
    app_.update();  // the states settle
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }

  // A level-1 player of the given client id, all attributes 20, at (x, y), in kMap.
  engine::Entity spawn(uint64_t client, float x = 0.0f, float y = 0.0f) {
    auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
    record.position = {0, 0};
    const engine::Entity e = world().spawn(PlayerBundle::create(client, std::to_string(client) + "@steam",
                                                                "P" + std::to_string(client), record),
                                           map::MapMarker{kMap});
    world().get_mut<engine::Transform>(e)->translation = {x, y, 0.0f};
    world().resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(client, kMap);
    return e;
  }

  template <class T>
  void send(uint64_t client, T event) {
    world().send_event(network::FromClient<T>{client, std::move(event)});
  }

  void step(std::size_t n = 1) { app_.update(n); }

  void enter_round(state::RoundState round) {
    world().resource_mut<engine::NextState<state::RoundState>>()->set(std::move(round));
  }

  template <class C>
  C& at(engine::Entity e) {
    return *world().get_mut<C>(e);
  }
  template <class C>
  const C& of(engine::Entity e) {
    return *world().get<C>(e);
  }
  engine::Vec3 position(engine::Entity e) { return of<engine::Transform>(e).translation; }

  template <class T>
  std::vector<network::ToClients<T>> sent() {
    return world().resource<network::SentEvents>().copies_of<T>();
  }

 private:
  engine::App app_;
};

}  // namespace mechanics_core::player::testing
