#pragma once
// An app with the spell and collision plugins, serving, in the Hunt phase, on a manual clock of one
// fixed step per update; casters built by hand, client events injected as the network layer
// delivers them (tagged with the sender's client id), and the server events recorded.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/collisions/plugin.hpp"
#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/network/events.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/plugin.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::spell::testing {

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);
inline constexpr const char* kMap = "arena.tmx";

// The player's client events that the spell systems read, registered as the player plugin does.
struct PlayerEvents {
  void build(engine::App& app) const { network::add_client_event<player::Ability>(app, network::Delivery::Unreliable); }
};

inline SpellEffect effect_of(EffectKind kind, EffectType type = effect_type::Instant{}) {
  SpellEffect e;
  e.kind = kind;
  e.ty = type;
  return e;
}

// A plain projectile: cost 30, cooldown 3 s, speed 128 (one unit a step), range 400, duration 2 s,
// cast time 2 s, radius 10, one instant Damage(100).
inline SpellDefinition bolt(uint32_t id = 0) {
  SpellDefinition d;
  d.id = id;
  d.name = "Bolt " + std::to_string(id);
  d.sprite = "bolt";
  d.cost = 30;
  d.level = 1;
  d.learn = 1;
  d.upgrade = 1;
  d.cooldown = 3.0f;
  d.speed = 128.0f;
  d.range = 400.0f;
  d.duration = 2.0f;
  d.cast_time = 2.0f;
  d.radius = 10.0f;
  d.effects = {effect_of(effect_kind::Damage{100})};
  return d;
}

class SpellApp {
 public:
  explicit SpellApp(std::vector<SpellDefinition> definitions = {bolt()}) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{"."}, plugin::Plugin{}, PlayerEvents{}, collisions::CollisionPlugin{},
                     network::RecordSentEventsPlugin{});
    app_.insert_state(state::ServerState::Connected);
    app_.insert_state(state::RoundState{state::round_state::Hunt{}});
    world().resource_mut<SpellDefinitions>()->list = std::move(definitions);
    app_.update();  // the states settle
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }

  // A living player of the given client id and team at (x, y) facing `angle`, with 100 mana,
  // 1000 health and the spells given (level 1, slot 0 selected).
  engine::Entity player(uint64_t client, float x = 0.0f, float y = 0.0f, std::vector<uint32_t> spells = {0},
                        team::TeamId team = team::TeamId::A, float angle = 0.0f) {
    common::Spellbook book;
    for (uint32_t id : spells) book.list.push_back({id, 1, engine::Timer{}, false});
    const engine::Entity e = world().spawn(
        player::Player{client}, player::PlayerTeam{team}, player::PlayerState::Idle, player::SkillPoints{0},
        engine::Transform::from_xyz(x, y, 0.0f), common::Angle{angle}, std::move(book), common::Stats{}, pool<common::Mana>(100),
        pool<common::Health>(1000), map::MapMarker{kMap},
        collisions::Collider{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 0x01, 0x1b, false});
    world().resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(client, kMap);
    return e;
  }

  // A monster at (x, y): 1000 health, no collider unless asked.
  engine::Entity monster(uint64_t id, float x = 0.0f, float y = 0.0f, bool collider = true) {
    const engine::Entity e = world().spawn(monster::Monster{id}, engine::Transform::from_xyz(x, y, 0.0f),
                                           common::Angle{0.0f}, common::Stats{}, pool<common::Health>(1000),
                                           common::Spellbook{{{0, 1, engine::Timer{}, false}}, 0},
                                           map::MapMarker{kMap});
    if (collider) {
      world().insert(e, collisions::Collider{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 0x02, 0x1b, false});
    }
    return e;
  }

  template <class P>
  static P pool(uint32_t value) {
    P p;
    p.current = value;
    p.max = value;
    return p;
  }

  template <class T>
  void send(uint64_t client, T event) {
    world().send_event(network::FromClient<T>{client, std::move(event)});
  }
  void press(uint64_t client) { send(client, player::Ability{0}); }
  void release(uint64_t client) { send(client, player::Ability{1}); }

  void step(std::size_t n = 1) { app_.update(n); }

  template <class C>
  const C* of(engine::Entity e) {
    return world().get<C>(e);
  }
  template <class C>
  C& at(engine::Entity e) {
    return *world().get_mut<C>(e);
  }

  // The spell entities, oldest first.
  std::vector<engine::Entity> spells() {
    std::vector<engine::Entity> out;
    for (engine::Entity e : engine::Query<engine::Entity, engine::With<Spell>>(world())) out.push_back(e);
    return out;
  }

  template <class T>
  std::vector<network::ToClients<T>> sent() {
    return world().resource<network::SentEvents>().copies_of<T>();
  }

 private:
  engine::App app_;
};

}  // namespace mechanics_core::spell::testing
