/*
 * Unit tests for the rules of the shared records: which field a selector addresses, how a pool
 * pays, gains and changes its maximum, and what reflection exposes. Each test builds its own
 * values and needs no app or world, so their order does not matter. Pool gains and maximum changes
 * are tables of rows run by one loop, so a new edge case is one more row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"

namespace mechanics_core::common {
namespace {

constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();

TEST(Attributes, ATypeAddressesTheFieldOfItsNameNotItsPosition) {
  const std::vector<std::pair<AttributeType, uint32_t Attributes::*>> cases = {
      {AttributeType::Strength, &Attributes::strength},   {AttributeType::Toughness, &Attributes::toughness},
      {AttributeType::Precision, &Attributes::precision}, {AttributeType::Agility, &Attributes::agility},
      {AttributeType::Focus, &Attributes::focus},         {AttributeType::Mental, &Attributes::mental},
      {AttributeType::Intelligence, &Attributes::intelligence},
      {AttributeType::Constitution, &Attributes::constitution},
  };
  for (const auto& [type, member] : cases) {
    Attributes a;
    field_of(a, type) += 1;
    // Comparing whole records also catches a selector that changes a second field.
    Attributes expected;
    expected.*member = 1;
    EXPECT_EQ(a, expected) << engine::reflect::variant_name(type);
  }
  // Precision is the third variant but the fourth field.
  EXPECT_EQ(engine::reflect::enum_description<AttributeType>().index_of(AttributeType::Precision), 2u);
}

TEST(Stats, AStatNamesTheFieldAtItsOwnPosition) {
  // Each field holds its position plus one, so the value read back identifies the field: CastTime,
  // variant 4, must read 5.
  Stats stats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::size_t index = 0;
  engine::reflect::for_each_alternative<Stat>([&](auto alternative, std::size_t i) {
    using Alternative = typename decltype(alternative)::type;
    const Stat stat{Alternative{100}};
    EXPECT_EQ(stat.amount(), 100u);
    EXPECT_EQ(field_of(std::as_const(stats), stat), i + 1) << stat.variant_name();
    index = i;
  });
  // The last position visited is 9, so the walk did reach the tenth alternative.
  EXPECT_EQ(index, 9u);

  // The amount inside the selector plays no part in the lookup; the write goes through the
  // returned reference and turns 8 into 80.
  field_of(stats, Stat{stat::Evasion{0}}) = 80;
  EXPECT_EQ(stats.evasion, 80u);
  EXPECT_EQ(Stat{stat::Evasion{3}}.variant_name(), "Evasion");
  EXPECT_EQ(Stat{stat::CooldownReduction{3}}.variant_name(), "CooldownReduction");
}

TEST(Pool, CostsAreCheckedBeforeTheyArePaid) {
  Pool stamina{.current = 9, .regen = 0, .max = 100};
  EXPECT_FALSE(stamina.try_spend(10));
  EXPECT_EQ(stamina.current, 9u);
  EXPECT_TRUE(stamina.try_spend(9));
  EXPECT_EQ(stamina.current, 0u);
}

TEST(Pool, GainsSaturateThenStopAtTheMaximum) {
  struct Case {
    Pool pool;
    uint32_t gain;
    uint32_t current;
  };
  const std::vector<Case> cases = {
      {{.current = 10, .max = 100}, 5, 15},
      {{.current = 98, .max = 100}, 5, 100},
      {{.current = kU32Max - 1, .max = kU32Max}, 5, kU32Max},  // no wrap to a small number
      {{.current = 150, .max = 100}, 0, 100},                   // a pool above its cap is brought back
  };
  // Each row is copied because `regenerate` changes the pool and the table is const.
  for (Case c : cases) {
    c.pool.regenerate(c.gain);
    EXPECT_EQ(c.pool.current, c.current);
  }
}

TEST(Pool, ARaisedMaximumRaisesCurrentByTheDifference) {
  struct Case {
    Pool pool;
    uint32_t new_max;
    uint32_t current;
  };
  // The first row gives 40 + (115 - 100) = 55. In the last, the rise of 10 saturates, and
  // `current` stays far above the new maximum because `set_max` does not cap it.
  const std::vector<Case> cases = {
      {{.current = 40, .max = 100}, 115, 55},
      {{.current = 40, .max = 100}, 90, 40},  // a lower maximum takes nothing away
      {{.current = kU32Max - 1, .max = 0}, 10, kU32Max},
  };
  for (Case c : cases) {
    c.pool.set_max(c.new_max);
    EXPECT_EQ(c.pool.current, c.current);
    EXPECT_EQ(c.pool.max, c.new_max);
  }
}

TEST(Records, EncodedFormsLeaveOutRunTimeState) {
  EXPECT_EQ(engine::reflect::field_count<Pool>(), 3u);
  EXPECT_EQ(engine::reflect::field_count<Health>(), 3u);
  EXPECT_EQ(engine::reflect::type_name_of<Mana>(), "Mana");
  Health health{{.current = 1, .regen = 2, .max = 3, .regen_accumulator = 4}};
  std::vector<uint32_t> values;
  // The walk follows the `fields()` that Health inherits from Pool, so the accumulator's 4 never
  // shows up.
  engine::reflect::for_each_member(health, [&](std::string_view, uint32_t v) { values.push_back(v); });
  EXPECT_EQ(values, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(engine::reflect::shape_of<Level>(), engine::reflect::Shape::Tuple);
  EXPECT_EQ(Inventory::kMaxSlots, 8u);
}

}  // namespace
}  // namespace mechanics_core::common
