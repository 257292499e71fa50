// Item effects: heals up to the pool's maximum; the other effect kinds only say so.

#include "core/item/use.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/item/tests/item_test_support.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::item {
namespace {

using common::PoolKind;
using engine::Entity;
using engine::log::CaptureSink;
using engine::log::Level;
using namespace testing;
namespace effect = item_effect_kind;

// The cases sit on each side of the uint32_t range: 3.9 loses its fraction, -20 and NaN give 0,
// and 1e10 and infinity give 4294967295, the largest value.
TEST(HealAmount, TruncatesAndSaturates) {
  EXPECT_EQ(heal_amount(50.0f), 50u);
  EXPECT_EQ(heal_amount(3.9f), 3u);
  EXPECT_EQ(heal_amount(-20.0f), 0u);
  EXPECT_EQ(heal_amount(std::nanf("")), 0u);
  EXPECT_EQ(heal_amount(1e10f), 4294967295u);
  EXPECT_EQ(heal_amount(std::numeric_limits<float>::infinity()), 4294967295u);
}

// Continues after the ids 0 to 4 of the shared definitions. Id 9 is kUnknown and must stay without
// a definition, because a test below relies on the lookup failing.
enum : uint32_t { kElixir = 5, kCharm = 6, kBigHeal = 7, kNegative = 8 };

// Each test gets a fresh world, the shared definitions plus four more consumables, and a schedule
// that runs the handler and then counts the changed pools. Tests create a player first and then
// call use, which does one run per event.
class ItemUse : public ::testing::Test {
 protected:
  ItemUse() {
    engine::add_event<ItemUseEvent>(world);
    ItemDefinitions list = definitions();
    list.list.push_back(definition(kElixir, "Elixir", ItemKind::Consumable, true, 5, 0.0f,
                                   {heal(PoolKind::Health, 30.0f), heal(PoolKind::Mana, 15.0f)}));
    // One item holds the three effect kinds that are not heals, so a single use goes through each
    // of those branches. Only the buff has a duration, 2.5.
    list.list.push_back(definition(
        kCharm, "Charm", ItemKind::Consumable, true, 5, 0.0f,
        {ItemEffect{ItemEffectKind{effect::Buff{common::Stat{common::stat::Speed{5}}}}, 5.0f, 2.5f},
         ItemEffect{ItemEffectKind{effect::Constant{common::Stat{common::stat::Evasion{3}}}}, 3.0f, std::nullopt},
         ItemEffect{ItemEffectKind{effect::Antidote{}}, 0.0f, std::nullopt}}));
    // 1e12 is far beyond uint32_t, so the amount saturates at 4294967295 and the pool's own
    // maximum has to limit the result.
    list.list.push_back(definition(kBigHeal, "Stamina Draught", ItemKind::Consumable, true, 5, 0.0f,
                                   {heal(PoolKind::Stamina, 1e12f)}));
    list.list.push_back(definition(kNegative, "Spoiled Potion", ItemKind::Consumable, true, 5, 0.0f,
                                   {heal(PoolKind::Health, -40.0f)}));
    world.insert_resource(std::move(list));
    // The counter is chained after the handler so that it sees the changes made in the same run.
    schedule.add(engine::chain(plugin::handle_item_use, [this](engine::Query<Entity, engine::Changed<common::Health>> h,
                                                               engine::Query<Entity, engine::Changed<common::Mana>> m) {
      // Assigned, not added up: after several uses the counts describe the last run only.
      health_changed = h.count();
      mana_changed = m.count();
    }));
  }

  // Maximums are 100 health, 50 mana and 80 stamina; the arguments set the current values. The
  // spawn itself marks the pools as changed, which is why one run is spent here before a test
  // starts counting.
  Entity player(uint32_t health, uint32_t mana = 10, uint32_t stamina = 10) {
    const Entity p = world.spawn(player::Player{7}, common::Health{{health, 1, 100, 0}}, common::Mana{{mana, 1, 50, 0}},
                                 common::Stamina{{stamina, 1, 80, 0}});
    schedule.run(world);  // from now on, only the uses change the pools
    return p;
  }
  // The player id in the event is 7 for any entity; the handler finds the player by the entity
  // alone.
  void use(Entity e, uint32_t item) {
    world.resource_mut<engine::Events<ItemUseEvent>>()->send({e, item, 7});
    schedule.run(world);
  }
  uint32_t health(Entity e) { return world.get<common::Health>(e)->current; }
  std::vector<std::string> info() { return logs.messages(Level::Info, "mechanics_core::item"); }

  engine::World world;
  engine::Schedule schedule{"use"};
  std::size_t health_changed = 0, mana_changed = 0;
  CaptureSink logs;
};

// 80 + 50 would be 130, so the pool stops at 100 and the log reports the 20 gained, not the 50
// offered. The potion has no mana effect, so the mana count stays 0.
TEST_F(ItemUse, AHealStopsAtTheMaximum) {
  const Entity p = player(80);
  use(p, kPotion);
  EXPECT_EQ(health(p), 100u);
  EXPECT_EQ(health_changed, 1u);
  EXPECT_EQ(mana_changed, 0u);
  EXPECT_EQ(info(), (std::vector<std::string>{
                        "Processing item use event: ItemUseEvent { player_entity: " + engine::debug_string(p) +
                            ", item_id: 1, player_id: 7 }",
                        "Found item definition: Health Potion", "Applying effects for item 'Health Potion' to player 7",
                        "Healed player 7 for 20 health (was 80, now 100)"}));
}

// The handler takes mutable access before it knows whether the value will move, and that access is
// what marks the pool as changed.
TEST_F(ItemUse, AHealOfAFullPoolChangesNothingButStillCountsAsAChange) {
  const Entity p = player(100);
  use(p, kPotion);
  EXPECT_EQ(health(p), 100u);
  EXPECT_EQ(health_changed, 1u);
  EXPECT_EQ(info().back(), "Healed player 7 for 0 health (was 100, now 100)");
}

// Health goes from 10 to 40, mana from 40 to 50 because only 10 of the 15 fit, and stamina from 10
// to 80. The log keeps the lines of all three uses, hence the searches.
TEST_F(ItemUse, HealsOfEveryPoolInListOrder) {
  const Entity p = player(10, 40);
  use(p, kElixir);
  use(p, kBigHeal);
  use(p, kNegative);
  EXPECT_EQ(health(p), 40u);
  EXPECT_EQ(world.get<common::Mana>(p)->current, 50u);
  EXPECT_EQ(world.get<common::Stamina>(p)->current, 80u);
  const auto lines = info();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Healed player 7 for 30 health (was 10, now 40)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Restored 10 mana to player 7 (was 40, now 50)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Restored 70 stamina to player 7 (was 10, now 80)"), lines.end());
  EXPECT_EQ(lines.back(), "Healed player 7 for 0 health (was 40, now 40)");  // a negative heal heals nothing
}

// Both pools start below their maximum, so an accidental restore would show in the values.
TEST_F(ItemUse, EffectsWithoutARuleOnlySaySo) {
  const Entity p = player(50, 20);
  use(p, kCharm);
  EXPECT_EQ(health(p), 50u);
  EXPECT_EQ(world.get<common::Mana>(p)->current, 20u);
  const auto lines = info();
  // The last three info lines are one per effect, in list order; those before them tell of the
  // event, the definition and the start of the effects.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Buffs not implemented yet. below logs are placeholders",
                                      "Constant effect Evasion(3) - should be handled by equipment system",
                                      "Antidote effect applied to player 7 (poison removal not yet implemented)"}));
  EXPECT_EQ(logs.messages(Level::Warn), (std::vector<std::string>{"Timed item buffs not yet implemented (duration: 2.5s)"}));
}

// Each use leaves the handler at a different check: kind, definition, then player. Health starts
// at 50 of 100, so a wrongly applied potion would be visible.
TEST_F(ItemUse, WhatCannotBeAppliedIsSkipped) {
  const Entity p = player(50);
  const Entity gone = world.spawn(player::Player{8});
  world.despawn(gone);
  use(p, kRing);        // equipment
  use(p, kUnknown);     // no definition
  use(gone, kPotion);   // the player left
  EXPECT_EQ(health(p), 50u);
  EXPECT_EQ(health_changed, 0u);
  const auto lines = info();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Item Iron Ring is not consumable, skipping"), lines.end());
  // The ring adds no warning, since a non-consumable is reported at info level.
  EXPECT_EQ(logs.messages(Level::Warn),
            (std::vector<std::string>{"Could not find item definition for item ID 9",
                                      "Could not find player entity " + engine::debug_string(gone) +
                                          " to apply item effects"}));
}

// The handler's query does not filter on Dead, so 0 + 50 gives 50. The marker is not removed by
// the handler.
TEST_F(ItemUse, ADeadPlayerIsHealedToo) {
  const Entity p = player(0);
  world.insert(p, player::Dead{});
  use(p, kPotion);
  EXPECT_EQ(health(p), 50u);
}

}  // namespace
}  // namespace mechanics_core::item
