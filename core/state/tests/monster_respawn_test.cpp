// The monsters requested at a round start: scaling by round, ids, maps, and the practice monster.

#include "core/state/monster_respawn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/map/membership.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;
using monster::MonsterDefinition;
using monster::SpawnMonsterEvent;

MonsterDefinition definition(uint32_t id, std::string name) {
  MonsterDefinition d;
  d.id = id;
  d.name = std::move(name);
  d.xp = 50;
  d.level = 3;
  // The values are chosen to tell scaled fields from copied ones. In round 3 the second value goes
  // from 7 to 9 (7 × 1.3 = 9.1), while the last one stays 11.
  d.health = {200, 7, 200, 11};
  d.stamina = {100, 5, 100, 0};
  d.mana = {33, 1, 33, 0};
  // Both attacks start at 10, but the physical one alone grows with the round: in round 3 they are
  // 13 and 10.
  d.stats.physical_attack = 10;
  d.stats.physical_defense = 6;
  d.stats.magical_attack = 10;
  d.stats.evasion = 4;
  d.stats.speed = 90;
  d.aggro_range = 300.0f;
  d.size = {12.0f, 20.0f};
  d.spell_ids = {1};
  // The repeated 3 is meant: comparing whole events shows that the list is copied as it is,
  // duplicates included.
  d.item_ids = {3, 3, 5};
  return d;
}

map::Map map_with(std::string name, std::vector<map::SpawnPoint> monsters) {
  map::Map m;
  m.name = std::move(name);
  m.monsters = std::move(monsters);
  return m;
}

class MonsterRespawn : public ::testing::Test {
 protected:
  // Provides what the system needs to run without the plugin: the event type, the id counter, the
  // mode and the definitions. There is no map yet; each test spawns its own, and without one there
  // are no points to fill.
  MonsterRespawn() {
    engine::add_event<SpawnMonsterEvent>(world);
    world.insert_resource(monster::NextMonsterId{});
    world.insert_resource(GameMode::Competitive);
    monster::MonsterDefinitions definitions;
    // The type ids 0 and 1 exist. The tests use 7 and 99 for points whose type has no definition.
    definitions.list = {definition(0, "Goblin"), definition(1, "Wolf")};
    world.insert_resource(std::move(definitions));
  }

  // Runs the system once for the given round and returns the requests of that run. The world is
  // kept between calls, so the id counter goes on and monsters placed earlier remain.
  std::vector<SpawnMonsterEvent> respawn(uint32_t round) {
    world.insert_resource(RoundCounter{round});
    // Nothing in this fixture ages the events, so without clearing them a second call would return
    // the requests of the first as well.
    world.resource_mut<engine::Events<SpawnMonsterEvent>>()->clear();
    engine::Schedule schedule("round start");
    schedule.add(respawn_monsters_for_round);
    schedule.run(world);
    const auto& events = world.resource<engine::Events<SpawnMonsterEvent>>();
    std::vector<SpawnMonsterEvent> out;
    // Reads the buffer by event id from first_id(), since the ids need not begin at 0 after a
    // clear.
    for (uint64_t id = events.first_id(); id < events.end_id(); ++id) out.push_back(events.at(id));
    return out;
  }

  void set_definitions(std::vector<MonsterDefinition> list) {
    world.resource_mut<monster::MonsterDefinitions>()->list = std::move(list);
  }

  engine::World world;
  CaptureSink logs;
};

TEST_F(MonsterRespawn, ScalesPoolsThreeStatsAndExperienceByRound) {
  world.spawn(map_with("bo_grass.tmx", {{0, {5, 6}}}));
  MonsterDefinition big = definition(0, "Goblin");
  big.health.max = 150;
  // 2^24 + 1, the first whole number that f32 cannot hold. It becomes 16,777,216 before it is
  // multiplied, so even factor 1 changes it.
  big.stats.physical_defense = 16'777'217;
  set_definitions({big});

  struct Case {
    uint32_t round;
    uint32_t health_max, physical_attack, magical_attack, xp, physical_defense;
  };
  // In round 2 the attack 11.5 rounds to 12 and the experience 57.5 to 58. The large defense shows
  // the f32 steps: exact arithmetic would give 19,293,799.55, the f32 product is 19,293,798. The
  // magical attack has a column because it must stay 10.
  const Case cases[] = {
      {1, 150, 10, 10, 50, 16'777'216},  // factor 1: exact up to 2^24, then f32 precision
      {2, 173, 12, 10, 58, 19'293'798},  // 172.5 rounds up
      {3, 195, 13, 10, 65, 21'810'380},
  };
  // The rounds run one after the other in the same world, so the table also proves that the stored
  // definition is left alone: round 3 gives 150 × 1.3 = 195, not 1.3 times the 173 of round 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    const auto events = respawn(c.round);
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    const MonsterDefinition& scaled = events.back().definition;
    EXPECT_EQ(scaled.health.max, c.health_max);
    EXPECT_EQ(scaled.stats.physical_attack, c.physical_attack);
    EXPECT_EQ(scaled.stats.magical_attack, c.magical_attack);
    EXPECT_EQ(scaled.xp, c.xp);
    EXPECT_EQ(scaled.stats.physical_defense, c.physical_defense);
  }
}

TEST_F(MonsterRespawn, RoundThreeRequestsTheScaledCopyAndKeepsTheRest) {
  world.spawn(map_with("bo_grass.tmx", {{1, {5, 6}}}));
  const auto events = respawn(3);
  ASSERT_EQ(events.size(), 1u);
  // Starts from the unscaled definition. What is not overwritten below, such as the magical
  // attack, the speed, the size and the lists of spells and items, must arrive unchanged.
  MonsterDefinition expected = definition(1, "Wolf");
  expected.health = {260, 9, 260, 11};  // the regeneration progress is copied
  expected.stamina = {130, 7, 130, 0};
  expected.mana = {43, 1, 43, 0};
  expected.stats.physical_attack = 13;
  expected.stats.physical_defense = 8;
  expected.stats.evasion = 5;
  expected.xp = 65;
  EXPECT_EQ(events[0], (SpawnMonsterEvent{expected, "bo_grass.tmx", 10000, {5, 6}}));
  // The whole list is compared, so an extra, missing or misplaced line fails the test as well.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{
                                            "🔥 Round 3 - Monster scaling factor: 1.30x",
                                            "🐉 Spawning 1 monsters on map 'bo_grass.tmx' (Round 3)",
                                            "📊 Wolf scaling - HP: 200 → 260, ATK: 10 → 13, XP: 50 → 65",
                                            "✅ Spawned 1 monsters for Round 3 (30% stronger than base)",
                                        }));
}

TEST_F(MonsterRespawn, EachPointTakesTheNextIdAndItsMapsName) {
  world.spawn(map_with("a.tmx", {{0, {1, 1}}}));
  world.spawn(map_with("b.tmx", {}));
  // The point of the unknown type 99 is skipped with a warning and uses up no id, so the next
  // point gets 10001 and the ids stay without a gap.
  world.spawn(map_with("c.tmx", {{99, {2, 2}}, {0, {3, 3}}, {1, {4, 4}}}));

  const auto events = respawn(2);

  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].map_name, "a.tmx");
  EXPECT_EQ(events[0].monster_id, 10000u);
  EXPECT_EQ(events[1].map_name, "c.tmx");
  EXPECT_EQ(events[1].monster_id, 10001u);
  EXPECT_EQ(events[1].position, (engine::Vec2{3, 3}));
  EXPECT_EQ(events[2].definition.name, "Wolf");
  EXPECT_EQ(events[2].monster_id, 10002u);
  EXPECT_EQ(world.resource<monster::NextMonsterId>().value, 10003u);
  EXPECT_EQ(logs.messages(Level::Warn),
            (std::vector<std::string>{"No monster definition found for type ID 99 in map 'c.tmx'"}));
  // The line of a map counts its points, the summary counts the requests: map c announces 3 but
  // yields 2, which with the one of map a makes 3. The detail line appears once, for the first
  // monster requested, not once per map.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{
                                            "🔥 Round 2 - Monster scaling factor: 1.15x",
                                            "🐉 Spawning 1 monsters on map 'a.tmx' (Round 2)",
                                            "📊 Goblin scaling - HP: 200 → 230, ATK: 10 → 12, XP: 50 → 58",
                                            "🐉 Spawning 0 monsters on map 'b.tmx' (Round 2)",
                                            "🐉 Spawning 3 monsters on map 'c.tmx' (Round 2)",
                                            "✅ Spawned 3 monsters for Round 2 (15% stronger than base)",
                                        }));

  // Ids are never handed out twice in a process.
  EXPECT_EQ(respawn(3).front().monster_id, 10003u);
}

TEST_F(MonsterRespawn, TheDetailLineNamesTheFirstMonsterActuallyRequested) {
  // The first point has an unknown type, so the detail line must wait for the second one, the
  // Wolf.
  world.spawn(map_with("a.tmx", {{7, {1, 1}}, {1, {2, 2}}}));
  respawn(1);
  EXPECT_EQ(logs.count(Level::Info, "📊 Wolf scaling - HP: 200 → 200, ATK: 10 → 10, XP: 50 → 50"), 1u);
}

TEST_F(MonsterRespawn, NothingRequestedWritesNoSummary) {
  world.spawn(map_with("a.tmx", {{7, {1, 1}}}));
  EXPECT_TRUE(respawn(8).empty());
  // The line of the map still says 1, because it is written before the type of the point is looked
  // up.
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"🔥 Round 8 - Monster scaling factor: 2.05x",
                                                                  "🐉 Spawning 1 monsters on map 'a.tmx' (Round 8)"}));
}

TEST_F(MonsterRespawn, WithoutDefinitionsNothingIsRequested) {
  world.spawn(map_with("a.tmx", {{0, {1, 1}}}));
  set_definitions({});
  EXPECT_TRUE(respawn(1).empty());
  EXPECT_EQ(logs.messages(Level::Error),
            (std::vector<std::string>{"No monster definitions loaded, can't spawn monsters for new round"}));
  // Not even the scaling factor is logged: the system gives up on missing definitions before it
  // writes its first info line.
  EXPECT_TRUE(logs.messages(Level::Info).empty());
}

TEST_F(MonsterRespawn, PracticePlacesOneSturdyMonsterOnTheGrassMap) {
  world.insert_resource(GameMode::Practice);
  // In practice the points of the maps are ignored. No map named bo_grass.tmx exists in this
  // world, so the name found below is set by the system and not taken from a map.
  world.spawn(map_with("a.tmx", {{0, {1, 1}}, {1, {2, 2}}}));

  // No request is sent in practice: the monster is placed in the world directly, which is why the
  // test looks for it among the entities.
  EXPECT_TRUE(respawn(4).empty());

  std::vector<engine::Entity> monsters;
  for (engine::Entity entity : world.entities()) {
    if (world.has<monster::Monster>(entity)) monsters.push_back(entity);
  }
  ASSERT_EQ(monsters.size(), 1u);
  const engine::Entity practice = monsters[0];
  EXPECT_EQ(*world.get<map::MapMarker>(practice), (map::MapMarker{"bo_grass.tmx"}));  // a real map: its players see it
  EXPECT_EQ(*world.get<monster::Monster>(practice), (monster::Monster{0}));
  EXPECT_EQ(*world.get<monster::MonsterDefId>(practice), (monster::MonsterDefId{0}));
  EXPECT_EQ(world.get<engine::Transform>(practice)->translation, (engine::Vec3{-94, -65, 0}));
  // The 999 replaces the first three values of the definition's pool; the 11 shows that the last
  // one is still copied from it.
  EXPECT_EQ(*world.get<common::Health>(practice), (common::Health{{999, 999, 999, 11}}));
  EXPECT_EQ(world.get<common::Stats>(practice)->physical_attack, 10u);  // no scaling
  // The capsule takes its two measures from the size of the definition, 12 and 20.
  EXPECT_EQ(*world.get<collisions::Collider>(practice),
            (collisions::Collider{collisions::ColliderShape::Capsule{12, 20}, 0x02, 0x1b, false}));
  // The practice monster has the fixed id 0, so the counter is not moved by it.
  EXPECT_EQ(world.resource<monster::NextMonsterId>().value, 10000u);
  EXPECT_TRUE(logs.records().empty());

  set_definitions({});
  EXPECT_TRUE(respawn(5).empty());  // nothing to build from: nothing placed
  std::size_t placed = 0;
  for (engine::Entity entity : world.entities()) placed += world.has<monster::Monster>(entity) ? 1 : 0;
  EXPECT_EQ(placed, 1u);  // only the one from before
}

}  // namespace
}  // namespace mechanics_core::state
