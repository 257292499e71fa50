#pragma once
// An app with the monster plugin alone, serving, in the Hunt phase, on a manual clock of one fixed
// step per update; monsters built from small definitions and bare players (the components the
// monster systems read).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/map/membership.hpp"
#include "core/monster/bundle.hpp"
#include "core/monster/events.hpp"
#include "core/monster/plugin.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::monster::testing {

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);
inline constexpr float kDt = 1.0f / 128.0f;
inline constexpr const char* kMap = "bo_grass.tmx";

// The server events of other features that the monster systems send, registered as their own
// plugins do, so that the recorder sees them.
struct NeighbourEvents {
  void build(engine::App& app) const {
    network::add_server_event<common::MeleeSwingEvent>(app);
    network::add_server_event<MonsterKillEvent>(app);
  }
};

// A plain monster: 100 health, speed 100, aggro range 200, level 5, worth 100 experience.
inline MonsterDefinition definition(uint32_t id = 0, std::string name = "Wolf") {
  MonsterDefinition d;
  d.id = id;
  d.name = std::move(name);
  d.xp = 100;
  d.level = 5;
  d.health = {100, 0, 100, 0};
  d.stamina = {50, 0, 50, 0};
  d.mana = {50, 0, 50, 0};
  d.stats.physical_attack = 20;
  d.stats.attack_speed = 20;
  d.stats.speed = 100;
  d.stats.cast_time = 100;
  d.aggro_range = 200.0f;
  d.size = {16.0f, 6.0f};
  return d;
}

class MonsterApp {
 public:
  MonsterApp() {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(engine::StatesPlugin{},
                     engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{"."}, NeighbourEvents{}, plugin::Plugin{},
                     network::RecordSentEventsPlugin{});
    app_.insert_state(state::ServerState::Connected);
    app_.insert_state(state::RoundState{state::round_state::Hunt{}});
    app_.update();  // the states settle
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  void step(std::size_t n = 1) { app_.update(n); }

  // A monster as the round's spawner makes it, without its thinker.
  engine::Entity spawn_monster(float x, float y, MonsterDefinition def = definition(), uint64_t id = 10000,
                               std::string map = kMap) {
    const collisions::Collider collider = monster_collider(def);
    const uint32_t def_id = def.id;
    return world().spawn(MonsterBundle::create(id, std::move(def), x, y), map::MapMarker{std::move(map)},
                         MonsterDefId{def_id}, collider);
  }

  // A living player with the components the monster systems read.
  engine::Entity spawn_player(uint64_t client, float x, float y, std::string map = kMap, uint32_t level = 1) {
    world().resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(client, map);
    return world().spawn(player::Player{client}, player::PlayerXP{0}, common::Level{level},
                         engine::Transform::from_xyz(x, y, 0.0f), map::MapMarker{std::move(map)});
  }

  void enter_round(state::RoundState round) {
    world().resource_mut<engine::NextState<state::RoundState>>()->set(std::move(round));
  }

  template <class C>
  const C& of(engine::Entity e) {
    return *world().get<C>(e);
  }
  template <class C>
  C& at(engine::Entity e) {
    return *world().get_mut<C>(e);
  }
  void place(engine::Entity e, float x, float y) {
    auto t = world().get_mut<engine::Transform>(e);
    t->translation.x = x;
    t->translation.y = y;
  }

  template <class T>
  std::vector<network::ToClients<T>> sent() {
    return world().resource<network::SentEvents>().copies_of<T>();
  }

 private:
  engine::App app_;
};

// Every event of one kind written during the app's fixed steps.
template <class E>
struct Seen {
  std::vector<E> all;
};
template <class E>
void record(engine::App& app) {
  app.world().insert_resource(Seen<E>{});
  app.add_systems(engine::FixedUpdate, [](engine::EventReader<E> events, engine::ResMut<Seen<E>> seen) {
    for (const E& e : events.read()) seen->all.push_back(e);
  });
}

}  // namespace mechanics_core::monster::testing
