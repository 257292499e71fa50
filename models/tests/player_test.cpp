/*
 * Pins what a new player record holds, the order in which fields and states are stored, and the
 * hash over the whole record. The expected numbers are literals, so a change to a formula, a field
 * order or the hash input shows up as a failed comparison. The creation tests go through
 * `Player::create`, while the hash tests also share `saved_record`, which assigns all 14 fields; a
 * changed value there calls for a new hash literal.
 */
#include "models/player.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shared::models::player {
namespace {

struct DerivedCase {
  uint32_t attribute;
  Pool health, mana, stamina;
  Stats stats;
};

TEST(PlayerRecord, CreateDerivesPoolsAndStatsFromAttributes) {
  // Maximum health fits 100 + 15 × a in these rows: 100 at 0, 115 at 1, 400 at 20. The row for 1
  // catches rounding: the fifth stat loses 50 at 20, which is 2 × 20 + 20 / 2, but only 2 at 1,
  // where the half rounds down to 0.
  const std::vector<DerivedCase> cases = {
      {20, {400, 12, 400, 0}, {450, 22, 450, 0}, {475, 47, 475, 0}, {70, 90, 70, 86, 50, 50, 46, 46, 66, 150}},
      {0, {100, 3, 100, 0}, {50, 2, 50, 0}, {75, 7, 75, 0}, {0, 0, 0, 0, 100, 0, 0, 0, 0, 0}},
      {1, {115, 3, 115, 0}, {70, 3, 70, 0}, {95, 9, 95, 0}, {3, 4, 3, 4, 98, 2, 2, 2, 3, 7}},
  };
  for (const auto& c : cases) {
    // Names the attribute value in a failure, since the comparisons look alike for each row.
    SCOPED_TRACE(c.attribute);
    const Player p = Player::create(Attributes::all(c.attribute));
    EXPECT_EQ(p.health, c.health);
    EXPECT_EQ(p.mana, c.mana);
    EXPECT_EQ(p.stamina, c.stamina);
    EXPECT_EQ(p.stats, c.stats);
    EXPECT_EQ(p.attributes, Attributes::all(c.attribute));
  }
}

TEST(PlayerRecord, CreateStartsAFreshLevelOneCharacter) {
  const Player p = Player::create(Attributes::all(20));
  EXPECT_EQ(p.xp, 0u);
  EXPECT_EQ(p.level, 1u);
  EXPECT_EQ(p.points, 1u);
  EXPECT_EQ(p.att_points, 0u);
  EXPECT_EQ(p.team, "a");  // lower case: the assigned team comes from elsewhere
  EXPECT_EQ(p.position, (std::array<int32_t, 2>{-90, -240}));
  EXPECT_EQ(p.state, State::Idle);
  EXPECT_TRUE(p.spells.list.empty());
  EXPECT_EQ(p.spells.selected, 0u);
  EXPECT_TRUE(p.inventory.slots.empty());
  EXPECT_EQ(p.inventory.balance, 0u);
}

TEST(PlayerRecord, DerivedStatsStopAtTheirCaps) {
  struct Case {
    Attributes attributes;
    uint32_t cast_time, cooldown_reduction, crit_chance, evasion;
  };
  // Focus alone isolates one input: cast time is 100 - 2 × 50 = 0 and cooldown reduction still
  // reaches 50, while crit chance and evasion stay 0.
  Attributes focus50 = Attributes::all(0);
  focus50.focus = 50;
  const std::vector<Case> cases = {
      {Attributes::all(50), 0, 50, 75, 50},  // 2 × 50 + 25 exceeds 100
      {focus50, 0, 50, 0, 0},                // exactly 100 gives 0 as well
  };
  for (const auto& c : cases) {
    const Stats s = Player::create(c.attributes).stats;
    EXPECT_EQ(s.cast_time, c.cast_time);
    EXPECT_EQ(s.cooldown_reduction, c.cooldown_reduction);
    EXPECT_EQ(s.crit_chance, c.crit_chance);
    EXPECT_EQ(s.evasion, c.evasion);
  }
}

TEST(PlayerRecord, StoredOrdersDifferFromTheSimulation) {
  std::vector<std::string_view> names;
  engine::reflect::for_each_field<Attributes>([&](const auto& f) { names.push_back(f.name); });
  // The positional form carries no names, so another order here would put the values of stored
  // records into the wrong attributes.
  EXPECT_EQ(names, (std::vector<std::string_view>{"strength", "toughness", "focus", "agility", "precision",
                                                  "mental", "constitution", "intelligence"}));
  EXPECT_EQ(engine::reflect::enum_description<State>().index_of(State::Casting), 3u);
  EXPECT_EQ(engine::reflect::enum_description<State>().index_of(State::Attacking), 4u);
  EXPECT_EQ(engine::reflect::field_count<Player>(), 14u);
  EXPECT_EQ(engine::reflect::field_count<Pool>(), 3u);  // the accumulator is never stored
}

Player saved_record() {
  Player p;
  p.xp = 250;
  p.level = 3;
  p.points = 2;
  p.att_points = 6;
  p.health = {10, 3, 115, 7};
  p.mana = {70, 3, 70, 0};
  p.stamina = {95, 9, 95, 0};
  p.stats = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  p.team = "B";
  p.position = {12, -7};
  p.state = State::Attacking;
  // The second cooldown needs more than 64 bits, so both halves of the 128-bit value matter to the
  // hash.
  p.spells = {{{3, 2, 1500, true}, {5, 1, (engine::u128{1} << 64) + 5, false}}, 1};
  p.inventory = {{{7, 2}, {0, 0}}, 99};
  p.attributes = {1, 2, 3, 4, 5, 6, 7, 8};
  return p;
}

// Expected values computed independently over the byte stream of the record's hash input.
TEST(PlayerRecord, HashCoversTheWholeRecordByteForByte) {
  EXPECT_EQ(Player::create(Attributes::all(20)).calculate_hash(), 5737442024687844335ULL);
  EXPECT_EQ(saved_record().calculate_hash(), 7822043092526711887ULL);

  Player empty = Player::create(Attributes::all(0));
  empty.level = 0;
  empty.points = 0;
  empty.health = empty.mana = empty.stamina = Pool{};
  empty.stats = Stats{};
  empty.team.clear();  // still contributes its 0xFF terminator
  empty.position = {0, 0};
  EXPECT_EQ(empty.calculate_hash(), 6955938494362360324ULL);
}

TEST(PlayerRecord, HashSeesEveryChange) {
  const Player base = saved_record();
  Player accumulator = base;
  accumulator.mana.regen_accumulator = 1;  // not stored, but hashed
  Player cooldown = base;
  cooldown.spells.list[0].cd += 1;
  Player slot = base;
  // A slot of zeros still has to alter the hash, although it adds no non-zero value.
  slot.inventory.slots.push_back({0, 0});
  for (const Player* changed : {&accumulator, &cooldown, &slot}) {
    EXPECT_NE(changed->calculate_hash(), base.calculate_hash());
  }
  // The copy has its own string and vectors, so equal hashes show that addresses play no part.
  EXPECT_EQ(Player(base).calculate_hash(), base.calculate_hash());
}

}  // namespace
}  // namespace shared::models::player
