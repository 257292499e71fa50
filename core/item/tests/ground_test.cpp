// Ground items: laid out from the maps, spawned on request, picked up by the living.

#include "core/item/ground.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/item/tests/item_test_support.hpp"
#include "core/map/membership.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::item {
namespace {

using common::Inventory;
using common::InventorySlot;
using engine::Entity;
using engine::log::CaptureSink;
using engine::log::Level;
using namespace testing;

// Sets up a world where the pickup and its clearing are the only scheduled systems; tests of the
// spawning systems run those directly. Collisions are sent by hand, so nothing has to move or
// overlap to produce them.
class GroundItems : public ::testing::Test {
 protected:
  GroundItems() {
    engine::add_event<SpawnItemEvent>(world);
    engine::add_event<collisions::CollisionEvent>(world);
    world.insert_resource(definitions());
    world.insert_resource(plugin::ProcessedPickups{});
    // The clearing is ordered behind the pickup so that a step ends with an empty
    // ProcessedPickups, which the pickup cases check.
    schedule.add(engine::group(plugin::handle_item_pickup,
                               engine::system(plugin::clear_processed_pickups).after(plugin::handle_item_pickup)));
  }

  Entity player(Inventory inventory = {}) { return world.spawn(player::Player{7}, std::move(inventory)); }
  Entity ground_item(uint32_t id) { return world.spawn(Item{id}, engine::Transform::from_xyz(1, 2, 0)); }
  // Only queues the collision; nothing happens until step() runs the schedule. Several touches
  // before one step are handled in that step, in sending order.
  void touch(Entity a, Entity b) {
    world.resource_mut<engine::Events<collisions::CollisionEvent>>()->send({a, b, {}, {}, 0.0f});
  }
  // One fixed step of the pickup: the pickup, then the clearing.
  void step() {
    schedule.run(world);
  }
  // The entity must still exist and own an Inventory, because the pointer is dereferenced without
  // a check.
  const Inventory& inventory_of(Entity e) { return *world.get<Inventory>(e); }

  engine::World world;
  engine::Schedule schedule{"pickup"};  // one instance: the pickup remembers its refusals
  CaptureSink logs;
};

struct Pickup {
  const char* what;
  std::vector<InventorySlot> before;
  uint32_t item;
  std::vector<InventorySlot> after;
  bool taken;
  std::vector<std::string> info;  // the pickup's INFO lines
};

void PrintTo(const Pickup& c, std::ostream* out) { *out << c.what; }

// GroundItems already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in Test a second time.
class PickupRules : public GroundItems, public ::testing::WithParamInterface<Pickup> {};

// Eight used slots, the maximum, with both potion stacks at their limit of 5. There is no stack
// with room, no slot at quantity 0 and no place for a ninth slot, so each of the three ways to
// place a piece fails.
const std::vector<InventorySlot> kFull = {{kRing, 1}, {kRing, 1}, {kPotion, 5}, {kRing, 1},
                                          {kRing, 1}, {kRing, 1}, {kRing, 1},   {kPotion, 5}};

TEST_P(PickupRules, PlaceThePieceOrLeaveItOnTheGround) {
  const Pickup& c = GetParam();
  const Entity taker = player(Inventory{c.before, 5});
  const Entity item = ground_item(c.item);
  touch(item, taker);
  step();
  EXPECT_EQ(inventory_of(taker).items, c.after);
  // The balance starts at 5, so a coin must give 5 + 10 = 15 and another item must leave 5, taken
  // or refused.
  EXPECT_EQ(inventory_of(taker).balance, c.item == kCoin ? 15u : 5u);
  EXPECT_EQ(world.contains(item), !c.taken);
  EXPECT_EQ(logs.messages(Level::Info, "mechanics_core::item"), c.info);
  EXPECT_TRUE(world.resource<plugin::ProcessedPickups>().items.empty());
}

// The rules are tried in the order stack, empty slot, new slot. With a ring slot at 0, a potion
// stack at 5 and a potion to place, the full stack at index 1 is passed over and index 0 is
// overwritten with one potion. A potion slot at quantity 0 counts as empty and not as a stack, as
// its log line shows. The unknown item expects no INFO line; its warning has its own test.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickupRules,
    ::testing::Values(
        Pickup{"a coin adds 10 to the balance, full slots or not", kFull, kCoin, kFull, true,
               {"Player picked up coin, balance now: 15"}},
        Pickup{"onto a stack with room", {{kRing, 1}, {kPotion, 2}}, kPotion, {{kRing, 1}, {kPotion, 3}}, true,
               {"Added Health Potion to existing stack (now 3)"}},
        Pickup{"a full stack: a new one", {{kPotion, 5}}, kPotion, {{kPotion, 5}, {kPotion, 1}}, true,
               {"Created new stack for Health Potion"}},
        Pickup{"a full stack: the first empty slot, even before it, whatever it named",
               {{kRing, 0}, {kPotion, 5}}, kPotion, {{kPotion, 1}, {kPotion, 5}}, true,
               {"Reused empty slot for Health Potion"}},
        Pickup{"an empty slot of the same item is refilled, not stacked onto",
               {{kPotion, 0}}, kPotion, {{kPotion, 1}}, true, {"Reused empty slot for Health Potion"}},
        Pickup{"non-stackable: a new slot", {{kRing, 1}}, kRing, {{kRing, 1}, {kRing, 1}}, true,
               {"Added non-stackable item: Iron Ring"}},
        Pickup{"non-stackable: an empty slot", {{kPotion, 1}, {kPotion, 0}}, kRing, {{kPotion, 1}, {kRing, 1}}, true,
               {"Reused empty slot for non-stackable Iron Ring"}},
        Pickup{"a stack of one never grows", {{kFeather, 1}}, kFeather, {{kFeather, 1}, {kFeather, 1}}, true,
               {"Created new stack for Feather"}},
        Pickup{"the treasure is taken like any item", {}, kSunstone, {{kSunstone, 1}}, true,
               {"Added non-stackable item: Sunstone"}},
        Pickup{"no room: the item stays on the ground", kFull, kRing, kFull, false,
               {"Cannot pickup Iron Ring: inventory full"}},
        Pickup{"no room for a stackable item either", kFull, kFeather, kFull, false,
               {"Cannot pickup Feather: inventory full"}},
        Pickup{"an unknown item is one non-stackable piece", {{kPotion, 1}}, kUnknown, {{kPotion, 1}, {kUnknown, 1}},
               true, {}},
        Pickup{"an unknown item with no room stays", kFull, kUnknown, kFull, false, {}}));

TEST_F(GroundItems, AnUnknownItemIsTakenWithAWarning) {
  const Entity taker = player();
  touch(ground_item(kUnknown), taker);
  step();
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Could not find item definition for item ID 9"}));
}

TEST_F(GroundItems, OfTwoPlayersTouchingOneItemTheFirstCollisionTakesIt) {
  const Entity first = player();
  const Entity second = player();
  const Entity potion = ground_item(kPotion);
  // Sent first, so the player named second wins; a pickup that went by spawn order would give the
  // potion to the other one.
  touch(second, potion);  // the item second in the pair
  touch(potion, first);
  step();
  EXPECT_EQ(inventory_of(second).items, (std::vector<InventorySlot>{{kPotion, 1}}));
  EXPECT_TRUE(inventory_of(first).items.empty());
  EXPECT_FALSE(world.contains(potion));
}

TEST_F(GroundItems, AnItemThatFindsNoRoomIsLeftForTheNextPlayerOfTheStep) {
  const Entity full = player(Inventory{kFull, 0});
  const Entity other = player();
  const Entity ring = ground_item(kRing);
  // The full player's collision comes first: its refusal must not mark the ring as processed, or
  // the next collision would be skipped.
  touch(ring, full);
  touch(ring, other);
  step();
  EXPECT_EQ(inventory_of(full).items, kFull);
  EXPECT_EQ(inventory_of(other).items, (std::vector<InventorySlot>{{kRing, 1}}));
}

TEST_F(GroundItems, AFullInventoryIsReportedOncePerTouch) {
  const Entity full = player(Inventory{kFull, 0});
  const Entity ring = ground_item(kRing);
  // Three steps of unbroken contact make one report, because each later run finds the pair among
  // the refusals of the run before.
  for (int i = 0; i < 3; ++i) {
    touch(ring, full);
    step();
  }
  // A step without the collision lets the pair be forgotten, so the touch after it counts as new:
  // 2 messages in all, not 4.
  step();  // the player steps off
  touch(full, ring);
  step();  // and on again
  EXPECT_EQ(logs.count(Level::Info, "Cannot pickup Iron Ring: inventory full"), 2u);
  EXPECT_TRUE(world.contains(ring));
}

// None of the three pairs joins a ground item to a living entity with an Inventory: one has a dead
// player, one a wall, one a second item. Such pairs are passed over without a log line.
TEST_F(GroundItems, OnlyLivingEntitiesWithAnInventoryTakeItems) {
  const Entity dead = world.spawn(player::Player{3}, Inventory{}, player::Dead{});
  const Entity wall = world.spawn(collisions::Static{});
  const Entity potion = ground_item(kPotion);
  const Entity other_item = ground_item(kRing);
  touch(potion, dead);
  touch(wall, potion);
  touch(potion, other_item);
  step();
  EXPECT_TRUE(world.contains(potion));
  EXPECT_TRUE(world.contains(other_item));
  EXPECT_TRUE(inventory_of(dead).items.empty());
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(GroundItems, AnItemTakenAlreadyIsNotTakenAgainNextStep) {
  const Entity taker = player();
  const Entity potion = ground_item(kPotion);
  touch(potion, taker);
  step();
  // ProcessedPickups was cleared at the end of the first step, so it can't stop this touch; what
  // does is that the potion is no longer an entity in the world.
  touch(potion, taker);  // a late report of the same touch
  step();
  EXPECT_EQ(inventory_of(taker).items, (std::vector<InventorySlot>{{kPotion, 1}}));
}

TEST_F(GroundItems, SpawnRequestsBecomeGroundItemsThatClientsReceiveWhole) {
  auto& spawns = *world.resource_mut<engine::Events<SpawnItemEvent>>();
  spawns.send({kPotion, {10, 20}, "bo_grass.tmx", {10, 20}, false});   // laid out by the map
  // Start and end differ here: the ring is dropped from {30, 30} and lands at {40, 45}, and its
  // Transform is at the landing point from the start.
  spawns.send({kRing, {40, 45}, "bo_snow.tmx", {30, 30}, true});       // dropped
  spawns.send({5, {0, 0}, "bo_grass.tmx", {0, 0}, false});             // past the definitions
  run(world, plugin::handle_item_spawns);

  // Gathers the components of one spawned item, so that a single comparison covers their values,
  // their number and their order.
  struct Seen {
    uint32_t id;
    ItemKind kind;
    engine::Vec3 at;
    std::string map;
    engine::Vec2 from, to;
    collisions::Collider collider;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (Entity e : world.entities()) {
    // The loop takes each entity in the world for a ground item, and the lines below dereference
    // its components without a check.
    ASSERT_NE(world.get<network::Replicated>(e), nullptr);
    seen.push_back({world.get<Item>(e)->value, *world.get<ItemKind>(e), world.get<engine::Transform>(e)->translation,
                    world.get<map::MapMarker>(e)->value, world.get<ItemDropStart>(e)->value,
                    world.get<ItemDropEnd>(e)->value, *world.get<collisions::Collider>(e)});
  }
  // Only the radius varies between the two items, 11 for the potion and 12 for the ring.
  const auto sensor = [](float radius) {
    return collisions::Collider{collisions::ColliderShape::Circle{radius}, 0x100, 0x119, true};
  };
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {kPotion, ItemKind::Consumable, {10, 20, 0}, "bo_grass.tmx", {10, 20}, {10, 20}, sensor(11)},
                      {kRing, ItemKind::Equipment, {40, 45, 0}, "bo_snow.tmx", {30, 30}, {40, 45}, sensor(12)}}));
}

TEST_F(GroundItems, EveryMapLaysOutItsItemsOnce) {
  map::Map grass;
  grass.name = "bo_grass.tmx";
  // The unknown id still gets its request, as ids are not checked at this stage. The item point
  // serves as both position and drop_from.
  grass.items = {{kCoin, {1, 2}}, {kUnknown, {3, 4}}};
  map::Map snow;
  snow.name = "bo_snow.tmx";
  world.spawn(grass);
  world.spawn(snow);
  run(world, plugin::spawn_initial_items);
  EXPECT_EQ(events_in<SpawnItemEvent>(world),
            (std::vector<SpawnItemEvent>{{kCoin, {1, 2}, "bo_grass.tmx", {1, 2}, false},
                                         {kUnknown, {3, 4}, "bo_grass.tmx", {3, 4}, false}}));
  EXPECT_EQ(logs.messages(Level::Info), (std::vector<std::string>{"Spawning 2 items from map 'bo_grass.tmx'",
                                                                  "Spawning 0 items from map 'bo_snow.tmx'"}));
}

}  // namespace
}  // namespace mechanics_core::item
