// The NPC plugin: its part of the protocol, in its order, and the NPCs of the maps.

#include "core/npc/plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/map/membership.hpp"
#include "core/network/registration.hpp"
#include "core/npc/components.hpp"
#include "core/npc/definition.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::npc {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;
using Names = std::vector<std::string_view>;

TEST(NpcPlugin, RegistersTheNpcGroupThenItsSingleRules) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  // Each rule becomes a list of its component names, so one comparison checks the grouping as well
  // as the order of registration: a group is a list of two names here, a single rule a list of
  // one.
  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  EXPECT_EQ(rules, (std::vector<Names>{{"Npc", "Transform"}, {"NpcName"}, {"NpcAngle"}, {"NpcState"}}));
  EXPECT_TRUE(protocol.client_events.size() == 0u);
  EXPECT_TRUE(protocol.server_events.size() == 0u);
  EXPECT_EQ(app.world().resource<NextNpcId>().value, 0u);
  EXPECT_TRUE(app.world().resource<NpcDefinitions>().empty());
}

// A world with two definitions, each at the index equal to its id, and a fresh id counter. No
// plugin is added, so the tests spawn their maps by hand and run the spawning system directly.
class MapNpcs : public ::testing::Test {
 protected:
  MapNpcs() {
    NpcDefinitions definitions;
    definitions.list = {{0, "Elder Maren", true, {20.0f, 15.0f}}, {1, "Watchman Tarl", false, {22.0f, 16.0f}}};
    world.insert_resource(definitions);
    world.insert_resource(NextNpcId{});
  }

  // Runs the system alone, without the state change or the authority condition that the plugin
  // puts before it. The system only queues its spawns, so the checks that follow rely on the
  // commands being applied by the time run returns.
  void spawn() {
    engine::Schedule schedule("npcs");
    schedule.add(plugin::spawn_npcs_from_map);
    schedule.run(world);
  }

  // A flat copy of what an NPC carries, map marker and collider included, so that the defaulted
  // equality compares a whole spawn at once.
  struct Seen {
    uint64_t id;
    std::string name;
    std::pair<float, float> size;
    float angle;
    NpcState state;
    engine::Vec3 at;
    std::string map;
    collisions::Collider collider;
    bool replicated;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> npcs() {
    std::vector<Seen> out;
    for (engine::Entity e : world.entities()) {
      // The maps are entities of the same world and must be passed over. The reads below
      // dereference directly and rely on every NPC having the full bundle, a marker and a
      // collider.
      if (!world.has<Npc>(e)) continue;
      out.push_back({world.get<Npc>(e)->value, world.get<NpcName>(e)->value, world.get<NpcSize>(e)->value,
                     world.get<NpcAngle>(e)->value, *world.get<NpcState>(e),
                     world.get<engine::Transform>(e)->translation, world.get<map::MapMarker>(e)->value,
                     *world.get<collisions::Collider>(e), world.has<network::Replicated>(e)});
    }
    return out;
  }

  engine::World world;
  CaptureSink logs;
};

// The expected numbers are written out instead of taken from npc_collider, so a change to either
// one there fails the test.
collisions::Collider capsule(float radius, float half_length) {
  return {collisions::ColliderShape::Capsule{radius, half_length}, 0x40, 0x1b, false};
}

TEST_F(MapNpcs, EveryValidPlacementBecomesAnNpcWithTheNextId) {
  map::Map forest;
  forest.name = "bo_forest.tmx";
  forest.npcs = {{0, {10, 20}}, {7, {0, 0}}, {1, {30, -40}}};  // 7 names no definition
  map::Map desert;
  desert.name = "bo_desert.tmx";
  world.spawn(forest);
  world.spawn(desert);
  world.resource_mut<NextNpcId>()->value = 0;
  spawn();

  EXPECT_EQ(npcs(), (std::vector<Seen>{
                        {0, "Elder Maren", {20, 15}, 0.0f, NpcState::Idle, {10, 20, 0}, "bo_forest.tmx", capsule(20, 15), true},
                        {1, "Watchman Tarl", {22, 16}, 0.0f, NpcState::Idle, {30, -40, 0}, "bo_forest.tmx", capsule(22, 16),
                         true}}));
  // Two of the three placements were spawned; the skipped one took no number.
  EXPECT_EQ(world.resource<NextNpcId>().value, 2u);
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Invalid npc definition ID 7 in map 'bo_forest.tmx'"}));
  const auto info = logs.messages(Level::Info, "mechanics_core::npc");
  // One line for the forest, two for each of its two NPCs and one for the desert, which is
  // announced although it has no placements: 1 + 4 + 1.
  ASSERT_EQ(info.size(), 6u);
  EXPECT_EQ(info[0], "Spawning 3 npcs from map 'bo_forest.tmx'");
  // Searching backwards from position 0 tests for a prefix. The rest of the line is the entity's
  // debug text, which the test leaves open, as it does for the second such line at index 3.
  EXPECT_EQ(info[1].rfind("Spawned npc entity ", 0), 0u);
  EXPECT_EQ(info[2], "Spawned npc 0 (type 0) at Vec2(10.0, 20.0) on map bo_forest.tmx");
  EXPECT_EQ(info[4], "Spawned npc 1 (type 1) at Vec2(30.0, -40.0) on map bo_forest.tmx");
  EXPECT_EQ(info[5], "Spawning 0 npcs from map 'bo_desert.tmx'");
}

TEST_F(MapNpcs, IdsCountOnOverTheServersLifetime) {
  map::Map grass;
  grass.name = "bo_grass.tmx";
  grass.npcs = {{1, {0, 0}}};
  world.spawn(grass);
  // A counter already at 5 stands for earlier spawns: the system must go on from the stored value,
  // not restart at 0.
  world.resource_mut<NextNpcId>()->value = 5;
  spawn();
  ASSERT_EQ(npcs().size(), 1u);
  EXPECT_EQ(npcs()[0].id, 5u);
  EXPECT_EQ(world.resource<NextNpcId>().value, 6u);
}

TEST_F(MapNpcs, WithoutDefinitionsNoMapIsVisited) {
  world.insert_resource(NpcDefinitions{});
  map::Map grass;
  grass.name = "bo_grass.tmx";
  grass.npcs = {{0, {0, 0}}};
  world.spawn(grass);
  spawn();
  EXPECT_TRUE(npcs().empty());
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"No npc definitions loaded, can't spawn map npcs"}));
  // The map loop logs an info line before it looks at any placement, so the absence of one shows
  // that the system returned before the loop.
  EXPECT_TRUE(logs.messages(Level::Info).empty());
}

}  // namespace
}  // namespace mechanics_core::npc
