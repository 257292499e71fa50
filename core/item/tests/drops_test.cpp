// Drops on death: a dead player's whole inventory, a dead monster's slots by chance, never coins.

#include "core/item/drops.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/item/tests/item_test_support.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::item {
namespace {

using common::Inventory;
using common::InventorySlot;
using engine::Entity;
using engine::log::CaptureSink;
using engine::log::Level;
using namespace testing;

// A random word that makes a draw on [0, b) give `fraction` × b.
constexpr uint32_t word(double fraction) { return static_cast<uint32_t>(fraction * 16777216.0) << 8; }

// Runs handle_death alone on a world with one map and the test definitions. Nothing scheduled here
// consumes the spawn requests, so a test reads them as they were sent.
class Drops : public ::testing::Test {
 protected:
  Drops() {
    engine::add_event<DropItemsEvent>(world);
    engine::add_event<SpawnItemEvent>(world);
    world.insert_resource(definitions());
    map::Map grass;  // x in [0, 100], y in [0, 200]
    grass.name = "bo_grass.tmx";
    grass.width = 100;
    grass.height = 200;
    world.spawn(grass);
    schedule.add(plugin::handle_death);
  }

  // Sends one death and runs the schedule once, so each call is a separate run of the system.
  void drop(DropItemsEvent event) {
    world.resource_mut<engine::Events<DropItemsEvent>>()->send(std::move(event));
    schedule.run(world);
  }
  std::vector<SpawnItemEvent> spawned() { return events_in<SpawnItemEvent>(world); }
  std::vector<std::string> info() { return logs.messages(Level::Info, "mechanics_core::item"); }

  engine::World world;
  engine::Schedule schedule{"drops"};
  CaptureSink logs;
};

TEST_F(Drops, ADeadPlayerDropsEveryPieceButNoCoins) {
  const std::vector<InventorySlot> slots = {{kPotion, 2}, {kSunstone, 1}, {kRing, 0}};
  const Entity player = world.spawn(player::Player{7}, Inventory{slots, 50}, map::MapMarker{"bo_grass.tmx"});
  // Each piece takes two draws, right then up, scaled by 50 and added to the death point: 0 and
  // 0.5 give (100, 225), 0.25 and 0.75 give (112.5, 237.5). Two potions and one sunstone use all
  // six; the ring slot with quantity 0 takes none.
  engine::random::ScriptedDraws draws({word(0), word(0.5), word(0.25), word(0.75), word(0.125), word(0)});
  // Died at the map's top-right corner: the pieces land outside it and still belong to it.
  drop({{}, 50, player, {100, 200, 3}});

  EXPECT_EQ(spawned(), (std::vector<SpawnItemEvent>{{kPotion, {100, 225}, "bo_grass.tmx", {100, 200}, true},
                                                    {kPotion, {112.5f, 237.5f}, "bo_grass.tmx", {100, 200}, true},
                                                    {kSunstone, {106.25f, 200}, "bo_grass.tmx", {100, 200}, true}}));
  // Nothing left over and nothing lacking: a player's slots cost no draw for a drop chance.
  EXPECT_EQ(draws.remaining(), 0u);
  EXPECT_TRUE(world.get<Inventory>(player)->items.empty());
  EXPECT_EQ(world.get<Inventory>(player)->balance, 50u);
  // The 3 counts slots, not pieces, and so includes the empty ring slot.
  EXPECT_EQ(info(), (std::vector<std::string>{"Player death - dropping all 3 items",
                                              "Dropping items: InventorySlot { item_id: 1, quantity: 2 }",
                                              "Dropping items: InventorySlot { item_id: 4, quantity: 1 }",
                                              "Dropping items: InventorySlot { item_id: 2, quantity: 0 }"}));
}

TEST_F(Drops, APlayersOwnInventoryCountsNotTheCopyInTheEvent) {
  const Entity player = world.spawn(player::Player{7}, Inventory{{}, 9});
  // The event lists three potions while the player's own inventory is empty, and the empty one
  // decides.
  drop({{{kPotion, 3}}, 9, player, {10, 10, 0}});
  EXPECT_TRUE(spawned().empty());
  EXPECT_EQ(info(), (std::vector<std::string>{"Player death - dropping all 0 items"}));
}

TEST_F(Drops, AMonsterDropsEachSlotByItsChanceAndSkipsUnknownItems) {
  const Entity monster = world.spawn(Inventory{});  // no Player: its event's slots count
  const std::vector<InventorySlot> carried = {{kPotion, 1}, {kRing, 2}, {kFeather, 1}, {kUnknown, 1}, {kCoin, 3}};
  // Chances are drawn first, one per slot that has a definition: four here, as the unknown item
  // gets none. The ten zeros then place five pieces, two draws each.
  engine::random::ScriptedDraws draws({
      word(0.3499),  // potion, 35 %: dropped
      word(0.5),     // ring, 10 %: kept
      word(0),       // feather, 0 %: dropped only by a draw of exactly 0
      word(0.999),   // coin item, 100 %: dropped
      word(0), word(0), word(0), word(0), word(0), word(0), word(0), word(0), word(0), word(0)});
  drop({carried, 1000, monster, {50, 50, 0}});

  std::vector<uint32_t> ids;
  for (const SpawnItemEvent& s : spawned()) ids.push_back(s.item_id);
  // One draw decides for a whole slot: the coin slot of quantity 3 passes once and yields three
  // requests, while the event's balance of 1000 yields none.
  EXPECT_EQ(ids, (std::vector<uint32_t>{kPotion, kFeather, kCoin, kCoin, kCoin}));  // never the balance
  EXPECT_EQ(draws.remaining(), 0u);
  EXPECT_EQ(logs.messages(Level::Warn),
            (std::vector<std::string>{"Could not find item definition for item ID 9, not dropping it"}));
  EXPECT_EQ(info().front(),
            "Items before drop: [InventorySlot { item_id: 1, quantity: 1 }, InventorySlot { item_id: 2, quantity: 2 }, "
            "InventorySlot { item_id: 3, quantity: 1 }, InventorySlot { item_id: 9, quantity: 1 }, "
            "InventorySlot { item_id: 0, quantity: 3 }]");
}

TEST_F(Drops, PiecesLandIndependentlyWithinFiftyUnitsRightAndAbove) {
  // A fixed seed keeps the draws the same from run to run.
  engine::random::FixedSeed seed(42);
  const Entity player = world.spawn(player::Player{7}, Inventory{{{kPotion, 5}, {kRing, 1}, {kPotion, 5}}, 0});
  drop({{}, 0, player, {10, 20, 0}});
  const auto pieces = spawned();
  // 5 + 1 + 5: both potion stacks count, and each piece is its own request.
  ASSERT_EQ(pieces.size(), 11u);
  for (const SpawnItemEvent& piece : pieces) {
    EXPECT_GE(piece.position.x, 10.0f);
    EXPECT_LT(piece.position.x, 60.0f);
    EXPECT_GE(piece.position.y, 20.0f);
    EXPECT_LT(piece.position.y, 70.0f);
    EXPECT_EQ(piece.drop_from, (engine::Vec2{10, 20}));
  }
  // These two come from the same stack, so different positions show that the offset is drawn per
  // piece and not per slot.
  EXPECT_NE(pieces[0].position, pieces[1].position);
}

TEST_F(Drops, APlayerWhoDiesOutsideEveryMapDropsOnItsOwnMap) {
  const Entity player =
      world.spawn(player::Player{7}, Inventory{{{kPotion, 1}}, 0}, map::MapMarker{"bo_snow.tmx"});
  // Zero draws leave the piece exactly at the death point. That point lies on no map, so the map
  // name has to come from the player's MapMarker.
  engine::random::ScriptedDraws draws({word(0), word(0)});
  drop({{}, 0, player, {5000, -5000, 0}});
  EXPECT_EQ(spawned(), (std::vector<SpawnItemEvent>{{kPotion, {5000, -5000}, "bo_snow.tmx", {5000, -5000}, true}}));
  EXPECT_TRUE(world.get<Inventory>(player)->items.empty());
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{
                                            "Player died outside every map at Vec2(5000.0, -5000.0): dropping items on "
                                            "map 'bo_snow.tmx'"}));
}

TEST_F(Drops, WithNoMapToDropInNothingIsDropped) {
  const Entity monster = world.spawn(Inventory{});
  const Entity unplaced = world.spawn(player::Player{8}, Inventory{{{kPotion, 1}}, 0});  // no map marker
  // An x of -1 is left of the only map, and neither entity has a MapMarker to fall back on.
  drop({{{kCoin, 1}}, 0, monster, {-1, 0, 0}});
  drop({{}, 0, unplaced, {-1, 0, 0}});
  EXPECT_TRUE(spawned().empty());
  // The inventory is emptied only once there is a map to drop on; here the potion is kept.
  EXPECT_EQ(world.get<Inventory>(unplaced)->items, (std::vector<InventorySlot>{{kPotion, 1}}));
  EXPECT_EQ(logs.messages(Level::Error),
            (std::vector<std::string>{"Can't find map to drop items", "Can't find map to drop items"}));
}

}  // namespace
}  // namespace mechanics_core::item
