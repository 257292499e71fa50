// Spell learning: learn (at most four), upgrade to the highest upgrade level, reset for the points
// back; every request of a known player answered to its client alone.

#include "core/spell/learning.hpp"

#include <gtest/gtest.h>

#include "core/spell/tests/spell_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::spell {
namespace {

using testing::bolt;

// Five spells: learn 2 and upgrade 1 each; spell 1 can reach level 3, spell 2 has no upgrades.
SpellDefinitions book_shelf() {
  SpellDefinitions definitions;
  // The ids run from 0 to 4, so an id such as 9 in the cases below matches no definition.
  for (uint32_t id = 0; id < 5; ++id) {
    SpellDefinition d = bolt(id);
    d.learn = 2;
    d.upgrade = 1;
    // The keys are the levels a spell can be raised to. Level 3 has an empty modifier list and
    // still counts as reachable, because the cap comes from the highest key and not from what that
    // level changes. Spell 2 gets no map at all, so it stays capped at level 1.
    if (id != 2) d.upgrades = std::map<uint32_t, std::vector<SpellModifier>>{{2, {spell_modifier::Cost{-5}}}, {3, {}}};
    definitions.list.push_back(d);
  }
  return definitions;
}

// Builds a book from (id, level) pairs with default timers. It makes both the input and the
// expected book, so the two can be compared whole.
common::Spellbook known(std::vector<std::pair<uint32_t, uint32_t>> spells) {
  common::Spellbook book;
  for (auto [id, lvl] : spells) book.list.push_back({id, lvl, engine::Timer{}, false});
  return book;
}

TEST(SpellLearning, DecisionsInTheirOrder) {
  struct Case {
    const char* what;
    SpellLearnRequest request;
    std::vector<std::pair<uint32_t, uint32_t>> spells;
    uint32_t points;
    bool success;
    const char* message;
    std::vector<std::pair<uint32_t, uint32_t>> spells_after;
    uint32_t points_after;
  };
  using enum SpellLearnAction;
  // Several cases break more than one rule at once to pin which check comes first: the fifth spell
  // has a full book, an unknown id and no points, and the slot message wins. The reset refund adds
  // up what was spent: spell 0 at level 1 gives 2, spell 1 at level 3 gives 2 + 1 + 1 = 4, so 6
  // come back and 1 point becomes 7.
  const Case cases[] = {
      {"learn", {3, Learn}, {}, 5, true, "Learned Bolt 3", {{3, 1}}, 3},
      {"a fifth spell, unknown and unaffordable", {9, Learn}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 0, false,
       "Maximum spell slots reached", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 0},
      {"an unknown spell", {9, Learn}, {}, 5, false, "Invalid spell ID", {}, 5},
      {"points are checked before knowledge", {1, Learn}, {{1, 1}}, 1, false, "Not enough skill points", {{1, 1}}, 1},
      {"a known spell", {1, Learn}, {{1, 1}}, 5, false, "You already know this spell", {{1, 1}}, 5},
      {"upgrade", {1, Upgrade}, {{0, 1}, {1, 2}}, 1, true, "Upgraded Bolt 1 to level 3", {{0, 1}, {1, 3}}, 0},
      {"upgrade an unknown", {4, Upgrade}, {{1, 1}}, 5, false, "You don't know this spell", {{1, 1}}, 5},
      {"past the last upgrade", {1, Upgrade}, {{1, 3}}, 5, false, "Spell already at maximum level (3)", {{1, 3}}, 5},
      {"a spell without upgrades", {2, Upgrade}, {{2, 1}}, 5, false, "Spell already at maximum level (1)", {{2, 1}}, 5},
      {"upgrade without points", {1, Upgrade}, {{1, 1}}, 0, false, "Not enough points", {{1, 1}}, 0},
      {"reset", {0, Reset}, {{0, 1}, {1, 3}}, 1, true, "Reset spellbook, refunded 6 skill points", {}, 7},
      {"reset of nothing", {0, Reset}, {}, 1, true, "Reset spellbook, refunded 0 skill points", {}, 1},
  };
  const SpellDefinitions definitions = book_shelf();
  for (const Case& c : cases) {
    common::Spellbook book = known(c.spells);
    // Slot 3 lies past the end of most of these books, so a change that clamps or clears the
    // selection would show up.
    book.selected = 3;
    // learn_spell changes the points in place, so each case works on its own copy and the table
    // stays constant.
    uint32_t points = c.points;
    const SpellLearnResponse reply = learn_spell(c.request, book, points, definitions);
    EXPECT_EQ(reply.success, c.success) << c.what;
    EXPECT_EQ(reply.message, c.message) << c.what;
    common::Spellbook expected = known(c.spells_after);
    // A learned spell goes to the back of the list with a finished-length-zero Once timer, which
    // differs from the default timer that known() gives. An upgrade keeps the timer the entry
    // already had.
    if (c.request.action == Learn && c.success) expected.list.back().cd = engine::Timer{engine::Duration{}, engine::TimerMode::Once};
    expected.selected = 3;  // never moved, even past an emptied list
    EXPECT_EQ(book, expected) << c.what;
    EXPECT_EQ(points, c.points_after) << c.what;
    // The reply carries the book and points as they stand after the call, on refusals as well as
    // on success.
    EXPECT_EQ(reply.updated_spellbook, book) << c.what;
    EXPECT_EQ(reply.remaining_points, points) << c.what;
  }
}

// The log compares the base definition with the sum of all levels up to the one asked for, not
// with the level before it. Level 3 only adds an effect here, yet the cost reads 30 → 25 because
// level 2's -5 is included; likewise 3.0 - 0.5 = 2.5 s and 400 + 25 = 425.
TEST(SpellLearning, AnUpgradeLogsItsNumbersAndTheEffectsItAdds) {
  engine::log::CaptureSink logs;
  SpellDefinition d = bolt(6);
  d.upgrades = std::map<uint32_t, std::vector<SpellModifier>>{
      {2, {spell_modifier::Cost{-5}, spell_modifier::Cooldown{-0.5f}, spell_modifier::Range{25.0f}}},
      {3, {spell_modifier::AddEffect{testing::effect_of(effect_kind::Debuff{common::stat::Speed{30}},
                                                        effect_type::Timed{{2.0f, 0.0f}})}}}};
  debug_spell_upgrade(d, 3);
  // Values that stay the same, such as cast time and speed, are still logged. Among the effects
  // only the added one appears, as index 1, because the bolt's own Damage holds index 0.
  EXPECT_EQ(logs.messages(engine::log::Level::Info, "mechanics_core::spell"),
            (std::vector<std::string>{"=== Bolt 6 Level 3 ===", "Cost: 30 → 25", "Cooldown: 3.0s → 2.5s",
                                      "Cast Time: 2.0s → 2.0s", "Range: 400 → 425", "Speed: 128 → 128",
                                      "Effect[1] NEW: Debuff(Speed(30))"}));
}

TEST(SpellLearning, RequestsAreAnsweredToTheirClientOnlyWhileLearning) {
  testing::SpellApp game({bolt(0), bolt(1)});
  const engine::Entity ann = game.player(7, 0, 0, {});
  // One point is exactly the learning price set by bolt(), so a success must leave 0.
  game.at<player::SkillPoints>(ann).value = 1;
  game.send(7, SpellLearnRequest{1, SpellLearnAction::Learn});
  // Three steps let the unread request expire. If it lived on into the Learn phase below, it would
  // be answered too and the count of one reply would fail.
  game.step(3);
  EXPECT_TRUE(game.sent<SpellLearnResponse>().empty());  // not read outside the Learn phase, and gone
  EXPECT_TRUE(game.of<common::Spellbook>(ann)->list.empty());

  // This only queues the phase; the step that follows applies it before the new requests are sent.
  game.world().resource_mut<engine::NextState<state::RoundState>>()->set(state::RoundState{state::round_state::Learn{}});
  game.step();
  game.send(7, SpellLearnRequest{1, SpellLearnAction::Learn});
  game.send(8, SpellLearnRequest{0, SpellLearnAction::Learn});  // no player of that client: no answer
  game.step();
  const auto replies = game.sent<SpellLearnResponse>();
  // ASSERT stops the test here on a wrong count, since the next lines index the first reply.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].mode, network::SendMode::direct(7));
  EXPECT_EQ(replies[0].event.message, "Learned Bolt 1");
  EXPECT_EQ(game.of<common::Spellbook>(ann)->list.size(), 1u);
  EXPECT_EQ(game.of<player::SkillPoints>(ann)->value, 0u);
}

}  // namespace
}  // namespace mechanics_core::spell
