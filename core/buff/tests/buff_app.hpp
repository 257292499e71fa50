#pragma once
// An app with the buff plugin, serving, in the Hunt phase, on a manual clock of one fixed step per
// update; players built by hand, collision events injected as the collision stage writes them, and
// the server events recorded.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/buff/events.hpp"
#include "core/buff/plugin.hpp"
#include "core/collisions/event.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/recorder.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::buff::testing {

inline constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);
inline constexpr const char* kMap = "arena.tmx";

inline BuffEffectKind raise(common::Stat stat) { return buff_effect_kind::Buff{stat}; }
inline BuffEffectKind regenerate(common::PoolKind pool) { return buff_effect_kind::Regeneration{pool}; }

inline BuffDefinition definition(uint32_t id, const char* name, float duration, std::vector<BuffEffectKind> effects) {
  BuffDefinition d{id, name, name, "", duration, {}};
  for (BuffEffectKind& e : effects) d.effects.push_back(BuffEffect{std::move(e)});
  return d;
}

// Swiftness (0): Speed +10 % for 15 s. Might (1): PhysicalAttack +20 % and CritChance +10 for
// 20 s. Renewal (2): Health regeneration for 3 s.
inline std::vector<BuffDefinition> shelf() {
  return {definition(0, "Swiftness", 15.0f, {raise(common::stat::Speed{10})}),
          definition(1, "Might", 20.0f, {raise(common::stat::PhysicalAttack{20}), raise(common::stat::CritChance{10})}),
          definition(2, "Renewal", 3.0f, {regenerate(common::PoolKind::Health)})};
}

class BuffApp {
 public:
  explicit BuffApp(std::vector<BuffDefinition> definitions = shelf()) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    app_.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{"."}, plugin::Plugin{}, network::RecordSentEventsPlugin{});
    app_.insert_state(state::ServerState::Connected);
    app_.insert_state(state::RoundState{state::round_state::Hunt{}});
    world().resource_mut<BuffDefinitions>()->list = std::move(definitions);
    app_.update();  // the states settle
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }

  // A player of the client id at (x, y) in `map`, with the given stats and 175 health.
  engine::Entity player(uint64_t client, float x = 0.0f, float y = 0.0f, common::Stats stats = {},
                        const char* map = kMap) {
    common::Health health;
    health.current = 100;
    health.max = 175;
    const engine::Entity e = world().spawn(player::Player{client}, engine::Transform::from_xyz(x, y, 0.0f), stats, health,
                                           common::Mana{}, common::Stamina{}, map::MapMarker{map});
    world().resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(client, map);
    return e;
  }

  // The ground buffs, oldest first.
  std::vector<engine::Entity> ground() {
    std::vector<engine::Entity> out;
    for (engine::Entity e : engine::Query<engine::Entity, engine::With<Buff>>(world())) out.push_back(e);
    return out;
  }

  // A ground buff of the definition at (x, y), placed as a spawn request in the Learn phase would.
  engine::Entity place(uint32_t def_id, float x = 0.0f, float y = 0.0f, const char* map = kMap) {
    const std::vector<engine::Entity> before = ground();
    world().send_event(SpawnBuffEvent{map, {x, y}, def_id});
    step();
    const std::vector<engine::Entity> after = ground();
    return after.size() > before.size() ? after.back() : engine::Entity::null();
  }

  void touch(engine::Entity a, engine::Entity b) { world().send_event(collisions::CollisionEvent{a, b, {}, {}, 0.0f}); }

  void step(std::size_t n = 1) { app_.update(n); }

  void enter_round(state::RoundState round) {
    world().resource_mut<engine::NextState<state::RoundState>>()->set(std::move(round));
  }

  template <class C>
  const C* of(engine::Entity e) {
    return world().get<C>(e);
  }
  const std::vector<ActiveBuff>& active(engine::Entity e) { return world().get<ActiveBuffs>(e)->value; }

  template <class T>
  std::vector<network::ToClients<T>> sent() {
    return world().resource<network::SentEvents>().copies_of<T>();
  }

 private:
  engine::App app_;
};

}  // namespace mechanics_core::buff::testing
