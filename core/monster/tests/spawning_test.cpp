// Spawn requests turned into monsters: bundle, map, definition id, capsule and thinker.

#include "core/monster/spawning.hpp"

#include <gtest/gtest.h>

#include "core/monster/ai/components.hpp"
#include "core/monster/tests/monster_app.hpp"
#include "core/network/conditions.hpp"
#include "engine/ai/ai.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster {
namespace {

using engine::Entity;
using testing::MonsterApp;

// Looks through every entity of the world, since a monster's thinker and scorers are entities too;
// those without a Monster component are passed over.
std::vector<Entity> monsters_of(engine::World& world) {
  std::vector<Entity> out;
  for (Entity e : world.entities()) {
    if (world.has<Monster>(e)) out.push_back(e);
  }
  return out;
}

TEST(MonsterSpawning, ARequestBecomesAMonsterWithItsCapsuleAndItsThinker) {
  MonsterApp m;
  // The sink has to exist before the step, because the duplicate item is reported while the
  // request is handled.
  engine::log::CaptureSink log;
  MonsterDefinition def = testing::definition(2, "Wolf");
  def.size = {12.0f, 20.0f};
  def.item_ids = {3, 3, 5};
  def.spell_ids = {1};
  m.world().send_event(SpawnMonsterEvent{def, "bo_snow.tmx", 10042, {30.0f, -40.0f}});
  m.step();

  const std::vector<Entity> spawned = monsters_of(m.world());
  // Stops the test here if nothing was spawned, as the next line takes the first element.
  ASSERT_EQ(spawned.size(), 1u);
  const Entity wolf = spawned[0];
  // The id comes from the request, not from the counter that starts at 10000.
  EXPECT_EQ(m.of<Monster>(wolf).value, 10042u);
  EXPECT_EQ(m.of<map::MapMarker>(wolf).value, "bo_snow.tmx");
  EXPECT_EQ(m.of<MonsterDefId>(wolf).value, 2u);
  EXPECT_EQ(m.of<engine::Transform>(wolf).translation, (engine::Vec3{30.0f, -40.0f, 0.0f}));
  EXPECT_EQ(m.of<MonsterState>(wolf), MonsterState::Idle);
  EXPECT_EQ(m.of<common::Inventory>(wolf), (common::Inventory{{{3, 1}, {3, 1}, {5, 1}}, 0}));
  EXPECT_EQ(m.of<collisions::Collider>(wolf),
            (collisions::Collider{collisions::ColliderShape::Capsule{12.0f, 20.0f}, 0x02, 27, false}));
  // The duplicate is reported but not removed: the inventory checked above still has two slots for
  // item 3.
  EXPECT_EQ(log.count(engine::log::Level::Error, "Monster definition 2 has duplicate item ID 3: 2 times"), 1u);

  // The thinker: cast first, chase second.
  EXPECT_EQ(m.of<engine::ai::ThinkerBuilder>(wolf).label(), "Wolf-10042");
  // The first step leaves only the builder to look at; the thinker entity that HasThinker points
  // to is checked after this second one.
  m.step();
  const auto* has = m.world().get<engine::ai::HasThinker>(wolf);
  ASSERT_NE(has, nullptr);
  const engine::ai::Thinker& thinker = m.of<engine::ai::Thinker>(has->value);
  EXPECT_EQ(thinker.picker.threshold, 0.6f);
  ASSERT_EQ(thinker.choices.size(), 2u);
  // A scorer is an entity of its own, so its range type is read from the world, while the action
  // is known by the label kept in the choice.
  EXPECT_EQ(m.of<ai::PlayerInRange>(thinker.choices[0].scorer).range_type, ai::RangeType::Attack);
  EXPECT_EQ(thinker.choices[0].action.label(), "CastSpell");
  EXPECT_EQ(m.of<ai::PlayerInRange>(thinker.choices[1].scorer).range_type, ai::RangeType::Aggro);
  EXPECT_EQ(thinker.choices[1].action.label(), "ChasePlayer");

  // Despawning the monster with its children takes the thinker along.
  m.world().despawn_recursive(wolf);
  EXPECT_FALSE(m.world().contains(has->value));
}

TEST(MonsterSpawning, AConnectedClientSpawnsNothing) {
  MonsterApp m;
  // The status must be in place before the step that would handle the request.
  m.world().insert_resource(network::NetworkStatus{network::ClientStatus::Connected, false});
  m.world().send_event(SpawnMonsterEvent{testing::definition(), testing::kMap, 10000, {0, 0}});
  // Two steps are one more than the test above needs to get its monster, so a spawn that was
  // merely late would be noticed as well.
  m.step(2);
  EXPECT_TRUE(monsters_of(m.world()).empty());
}

}  // namespace
}  // namespace mechanics_core::monster
