// Using items by key: the numbering of the keys, taking a unit, and what is refused.

#include "core/inventory/use.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/inventory/plugin.hpp"
#include "core/item/plugin.hpp"
#include "core/item/tests/item_test_support.hpp"
#include "core/player/plugin.hpp"
#include "core/state/app_state.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::inventory {
namespace {

using common::Inventory;
using common::InventorySlot;
using engine::Entity;
using engine::log::CaptureSink;
using engine::log::Level;
using namespace item::testing;

using Keys = std::array<std::optional<std::size_t>, kItemKeys>;

// One row of the numbering table: the slots go in, and the keys are the slot positions expected
// back, with nullopt for a key that has no slot.
struct Numbering {
  const char* what;
  std::vector<InventorySlot> slots;
  Keys keys;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the label of a failing
// case instead of its raw bytes.
void PrintTo(const Numbering& c, std::ostream* out) { *out << c.what; }

class ItemKeys : public ::testing::TestWithParam<Numbering> {};

// Runs once per row of the table below; the balance is 0 because item_keys reads only the slots.
TEST_P(ItemKeys, NumberTheFirstFourKnownSlotsThatHoldNoTreasure) {
  EXPECT_EQ(item_keys(Inventory{GetParam().slots, 0}, definitions()), GetParam().keys);
}

// Positions count the skipped slots too. In the last row the treasure at position 3 is passed
// over, so key 4 lands on position 4 and the potion at position 5 gets nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemKeys,
    ::testing::Values(
        Numbering{"empty", {}, Keys{}},
        Numbering{"a treasure takes no key", {{kPotion, 1}, {kSunstone, 1}, {kPotion, 2}}, Keys{0, 2, {}, {}}},
        Numbering{"an unknown item takes no key", {{kUnknown, 1}, {kRing, 1}}, Keys{1, {}, {}, {}}},
        Numbering{"a used-up slot keeps its key", {{kPotion, 0}, {kRing, 1}}, Keys{0, 1, {}, {}}},
        Numbering{"a fifth slot has no key",
                  {{kPotion, 1}, {kRing, 1}, {kFeather, 1}, {kSunstone, 1}, {kCoin, 1}, {kPotion, 3}},
                  Keys{0, 1, 2, 4}}));

// Covers both ends of the key range: 0 must be refused before 1 is subtracted from it, and 255 is
// the largest value a uint8_t key can carry. Key 3 is in range but has no slot here.
TEST(UsableSlot, OnlyKeysOneToFourOnSlotsThatAreNotUsedUp) {
  const Inventory inventory{{{kPotion, 0}, {kRing, 1}}, 0};
  const item::ItemDefinitions defs = definitions();
  EXPECT_EQ(usable_slot(inventory, defs, 0), std::nullopt);
  EXPECT_EQ(usable_slot(inventory, defs, 1), std::nullopt);  // used up
  EXPECT_EQ(usable_slot(inventory, defs, 2), 1u);
  EXPECT_EQ(usable_slot(inventory, defs, 3), std::nullopt);
  EXPECT_EQ(usable_slot(inventory, defs, 5), std::nullopt);
  EXPECT_EQ(usable_slot(inventory, defs, 255), std::nullopt);
}

// The plugin as the server runs it: one fixed step per update.
class InventoryUse : public ::testing::Test {
 protected:
  // Builds a server with the item, player and inventory plugins, then uses up the first frame so
  // that a test can count one fixed step for each later update.
  InventoryUse() {
    app.add_plugins(engine::StatesPlugin{},
                    engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                    engine::asset::AssetPlugin{"."}, item::plugin::Plugin{}, player::plugin::Plugin{},
                    InventoryPlugin{});
    app.add_event<collisions::CollisionEvent>();  // the pickup's, registered by the collision plugin
    // The use system is registered with a run condition on this state, so without it no request
    // would be read.
    app.insert_state(state::ServerState::Connected);
    // A manual clock makes the steps independent of real time: each update advances it by
    // 7,812,500 ns, which is 1/128 of a second.
    app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    app.world().insert_resource(definitions());
    app.update();  // the clock starts: from the next frame on, each frame runs one fixed step
    // Drops what the start-up logged, so that tests can compare the whole list of messages.
    logs.clear();
  }

  // Spawns a living player for the client; a test makes it dead by inserting player::Dead
  // afterwards.
  Entity player(uint64_t client, std::vector<InventorySlot> slots) {
    return app.world().spawn(player::Player{client}, Inventory{std::move(slots), 0},
                             common::Health{{10, 1, 100, 0}}, common::Mana{{10, 1, 100, 0}},
                             common::Stamina{{10, 1, 100, 0}});
  }
  // The keys pressed, as the uses arrive in one step.
  std::vector<item::ItemUseEvent> press(uint64_t client, std::vector<uint8_t> keys) {
    // All the requests are queued before the single update, so several keys in one call are
    // handled within the same step.
    auto& events = *app.world().resource_mut<engine::Events<network::FromClient<player::InventoryUse>>>();
    for (uint8_t key : keys) events.send({client, player::InventoryUse{key}});
    // Remembers where the event ids end before the update, so that uses from earlier presses are
    // not returned again.
    const uint64_t from = app.world().resource<engine::Events<item::ItemUseEvent>>().end_id();
    app.update();
    const auto& uses = app.world().resource<engine::Events<item::ItemUseEvent>>();
    std::vector<item::ItemUseEvent> out;
    // Ids run from first_id up to but not including end_id. Starting at the larger of the two ids
    // avoids asking for events that the buffer no longer holds.
    for (uint64_t id = std::max(from, uses.first_id()); id < uses.end_id(); ++id) out.push_back(uses.at(id));
    return out;
  }
  // The entity must have an Inventory, as the result of get is dereferenced unchecked. The slots
  // are copied, so a later update does not change them.
  std::vector<InventorySlot> slots_of(Entity e) { return app.world().get<Inventory>(e)->items; }
  std::vector<std::string> info() { return logs.messages(Level::Info, "mechanics_core::inventory"); }

  engine::App app;
  CaptureSink logs;
};

// Key 1 empties position 0 but stays on it, so key 2 keeps meaning position 2 while that goes from
// 2 units to 1 to 0. A successful use logs two lines and a refused one logs one, hence the seven
// messages.
TEST_F(InventoryUse, KeysFollowTheSlotsAsTheyEmpty) {
  const Entity p = player(7, {{kPotion, 1}, {kSunstone, 1}, {kPotion, 2}});
  EXPECT_EQ(press(7, {1}), (std::vector<item::ItemUseEvent>{{p, kPotion, 7}}));
  EXPECT_EQ(slots_of(p), (std::vector<InventorySlot>{{kPotion, 0}, {kSunstone, 1}, {kPotion, 2}}));
  EXPECT_EQ(press(7, {2}).size(), 1u);
  EXPECT_EQ(slots_of(p), (std::vector<InventorySlot>{{kPotion, 0}, {kSunstone, 1}, {kPotion, 1}}));
  EXPECT_TRUE(press(7, {1}).empty());
  EXPECT_EQ(press(7, {2}).size(), 1u);
  EXPECT_EQ(info(), (std::vector<std::string>{
                        "Player 7 using item 1 from UI slot 1 (actual inventory slot 0)", "Consumed 1x item 1 (remaining: 0)",
                        "Player 7 using item 1 from UI slot 2 (actual inventory slot 2)", "Consumed 1x item 1 (remaining: 1)",
                        "No usable item in UI slot 1 for player 7",
                        "Player 7 using item 1 from UI slot 2 (actual inventory slot 2)", "Consumed 1x item 1 (remaining: 0)"}));
}

TEST_F(InventoryUse, EachOfTheFourKeysUsesItsOwnSlot) {
  // The treasure in the middle takes no key: key 4 is the fifth slot.
  const Entity p = player(7, {{kPotion, 1}, {kRing, 1}, {kSunstone, 1}, {kFeather, 1}, {kPotion, 2}});
  struct Case {
    uint8_t key;
    uint32_t item;
  };
  // Keys 4 and 1 both yield a potion, so the events alone cannot tell the two slots apart; the
  // final slot check does, with one unit gone from each.
  for (const Case c : {Case{4, kPotion}, Case{3, kFeather}, Case{2, kRing}, Case{1, kPotion}}) {
    EXPECT_EQ(press(7, {c.key}), (std::vector<item::ItemUseEvent>{{p, c.item, 7}})) << "key " << int{c.key};
  }
  EXPECT_EQ(slots_of(p), (std::vector<InventorySlot>{{kPotion, 0}, {kRing, 1}, {kSunstone, 1}, {kFeather, 1}, {kPotion, 1}}));
}

// The second request looks the slot up again after the first has taken the unit, so it finds
// quantity 0 and is refused instead of wrapping the count.
TEST_F(InventoryUse, TwoUsesOfTheLastUnitInOneStepUseItOnce) {
  const Entity p = player(7, {{kPotion, 1}});
  EXPECT_EQ(press(7, {1, 1}).size(), 1u);
  EXPECT_EQ(slots_of(p), (std::vector<InventorySlot>{{kPotion, 0}}));
  EXPECT_EQ(info().back(), "No usable item in UI slot 1 for player 7");
}

// The event is written for a ring as well; the item's kind decides only whether a unit is taken.
TEST_F(InventoryUse, AnItemThatIsNotConsumableStaysButIsStillUsed) {
  const Entity p = player(7, {{kRing, 1}});
  EXPECT_EQ(press(7, {1}), (std::vector<item::ItemUseEvent>{{p, kRing, 7}}));
  EXPECT_EQ(slots_of(p), (std::vector<InventorySlot>{{kRing, 1}}));
  EXPECT_EQ(info().back(), "Item 2 is not consumable, keeping in inventory");
}

// Separates two refusals. A dead player (7) and a client without a player (9) are both reported as
// not found, while a living player (8) with a key outside 1 to 4 gets the no-usable-item message.
TEST_F(InventoryUse, OnlyTheLivingSendersOwnPlayerUsesItems) {
  const Entity dead = player(7, {{kPotion, 3}});
  // The use system's query excludes entities with Dead, so this hides the player although its
  // potions are still there.
  app.world().insert(dead, player::Dead{});
  const Entity other = player(8, {{kPotion, 3}});
  EXPECT_TRUE(press(7, {1}).empty());
  EXPECT_TRUE(press(9, {1}).empty());
  EXPECT_TRUE(press(8, {0, 5}).empty());
  EXPECT_EQ(slots_of(dead), (std::vector<InventorySlot>{{kPotion, 3}}));
  EXPECT_EQ(slots_of(other), (std::vector<InventorySlot>{{kPotion, 3}}));
  EXPECT_EQ(logs.messages(Level::Warn),
            (std::vector<std::string>{"Player with client_id 7 not found", "Player with client_id 9 not found"}));
  EXPECT_EQ(info(), (std::vector<std::string>{"No usable item in UI slot 0 for player 8",
                                              "No usable item in UI slot 5 for player 8"}));
}

TEST_F(InventoryUse, AUsedPotionHealsInTheSameOrTheNextStep) {
  const Entity p = player(7, {{kPotion, 1}});
  press(7, {1});
  // One more step is run because the test does not fix whether the heal is applied in the step of
  // the use or in the following one.
  app.update();
  EXPECT_EQ(app.world().get<common::Health>(p)->current, 60u);
}

}  // namespace
}  // namespace mechanics_core::inventory
