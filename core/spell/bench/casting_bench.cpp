// Casting and flight on the server, headless: ten players (five a team, in two lines 400 units
// apart, facing each other) each casting every second, pressing at its own moment of the second and
// releasing half a second later, for 10,000 fixed steps. The spells charge, fly, hit the other line
// (instant damage, damage over time and a debuff) or fade at their range. The spell, player and
// collision plugins run as in a match. Reports the time per step.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstddef>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/collisions/plugin.hpp"
#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/player/plugin.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/plugin.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/states.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"
#include "engine/task/plugin.hpp"

namespace {

using namespace mechanics_core;

constexpr int kPlayers = 10;
constexpr int kSteps = 10'000;

spell::SpellEffect effect(spell::EffectKind kind, spell::EffectType type) {
  spell::SpellEffect e;
  e.kind = kind;
  e.ty = type;
  return e;
}

// Fireball's numbers with a cooldown short enough to cast every second, and a debuff.
spell::SpellDefinition fireball() {
  spell::SpellDefinition d;
  d.name = "Fireball";
  d.cost = 40;
  d.level = 1;
  d.cooldown = 0.4f;
  d.speed = 450.0f;
  d.range = 500.0f;
  d.duration = 0.25f;
  d.cast_time = 0.5f;
  d.radius = 12.0f;
  d.effects = {effect(spell::effect_kind::Damage{60}, spell::effect_type::Instant{}),
               effect(spell::effect_kind::Damage{30}, spell::effect_type::Timed{{3.0f, 1.0f}}),
               effect(spell::effect_kind::Debuff{common::stat::Speed{20}}, spell::effect_type::Timed{{2.0f, 0.0f}})};
  return d;
}

void casting_step(benchmark::State& bench) {
  engine::log::set_filter("off");
  engine::App app;
  app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, spell::plugin::Plugin{}, player::plugin::Plugin{},
                  collisions::CollisionPlugin{});
  app.insert_state(state::ServerState::Connected);
  app.insert_state(state::RoundState{state::round_state::Hunt{}});
  engine::World& world = app.world();
  world.resource_mut<spell::SpellDefinitions>()->list = {fireball()};

  std::vector<uint64_t> clients;
  for (int i = 0; i < kPlayers; ++i) {
    const uint64_t client = 10 + static_cast<uint64_t>(i);
    const bool east = i % 2 == 1;
    common::Health health;
    health.current = health.max = 1'000'000'000;
    common::Mana mana;
    mana.current = mana.max = 1'000'000'000;
    common::Stats stats;
    stats.speed = 100;
    stats.cast_time = 50;
    world.spawn(player::Player{client}, player::PlayerTeam{east ? team::TeamId::B : team::TeamId::A},
                player::PlayerState::Idle, engine::Transform::from_xyz(east ? 400.0f : 0.0f, 100.0f * (i / 2), 0.0f),
                common::Angle{east ? 3.14159265f : 0.0f}, common::Spellbook{{{0, 1, engine::Timer{}, false}}, 0}, stats,
                health, mana, common::Stamina{}, map::MapMarker{"bo_grass.tmx"},
                collisions::Collider{collisions::ColliderShape::Capsule{20.0f, 15.0f}, 0x01, 0x1b, false});
    world.resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(client, "bo_grass.tmx");
    clients.push_back(client);
  }
  app.update();

  int step = 0;
  for (auto _ : bench) {
    for (int i = 0; i < kPlayers; ++i) {
      const int moment = (step + 13 * i) % 128;  // each player's own moment of the second
      if (moment == 0) world.send_event(network::FromClient<player::Ability>{clients[i], player::Ability{0}});
      if (moment == 64) world.send_event(network::FromClient<player::Ability>{clients[i], player::Ability{1}});
    }
    app.update();
    ++step;
  }
  bench.counters["players"] = kPlayers;
  bench.counters["casts"] = static_cast<double>(world.resource<spell::NextSpellId>().value);
  uint64_t damage = 0;
  for (const common::Health& health : engine::Query<const common::Health&>(world)) damage += health.max - health.current;
  bench.counters["damage"] = static_cast<double>(damage);
}

BENCHMARK(casting_step)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
