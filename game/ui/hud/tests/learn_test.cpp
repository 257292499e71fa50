// The spell learning window, driven through the GUI: it follows the round's Learn phase and the L
// key, offers only what the points and the four slots allow, sends one request per click, and
// follows the server's answers and the replicated points.

#include "game/ui/hud/learn/learn.hpp"

#include <gtest/gtest.h>

#include "core/state/game_state.hpp"
#include "engine/input/plugin.hpp"
#include "game/ui/hud/chat/chat.hpp"
#include "game/ui/hud/state.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::learn {
namespace {

using mechanics_core::common::Spellbook;
using mechanics_core::player::SkillPoints;
using mechanics_core::spell::SpellLearnAction;
using mechanics_core::spell::SpellLearnRequest;
using mechanics_core::spell::SpellLearnResponse;
using mechanics_core::state::RoundState;
namespace rs = mechanics_core::state::round_state;

// Plays both sides of spell learning around the window: a test stages the round phase, spellbook
// and points, clicks or presses a key, and then reads the requests the window sent or the state it
// holds. LearnDriver's helpers change the world and run frames, so the window has reacted by the
// time they return. Requests are collected through a cursor that moves forward with each read,
// while server answers are injected as events. The spell costs are chosen against the points in
// each case, so that a refusal has a single cause.
mechanics_core::common::Spell known(uint32_t id, uint32_t level) {
  mechanics_core::common::Spell s;
  s.id = id;
  s.lvl = level;
  return s;
}

class LearnDriver : public testing::HudDriver {
 public:
  LearnDriver() {
    app().add_plugins(engine::input::InputPlugin{});
    // Starts outside the Learn phase, so the window is closed until a test opens it or changes the
    // phase.
    app().insert_state(RoundState{rs::Waiting{}});
    // Five spells: learning costs 1, 1, 2, 3, 9; every upgrade 1.
    std::vector<mechanics_core::spell::SpellDefinition> list;
    const char* names[] = {"Fireball", "Frostbolt", "Heal", "Starfall", "Mend"};
    // With the 2 points given below, the first three spells are affordable one at a time and the
    // last two are not.
    const uint32_t costs[] = {1, 1, 2, 3, 9};
    for (uint32_t i = 0; i < 5; ++i) {
      auto d = spell(i, names[i], "fireball");
      d.learn = costs[i];
      d.upgrade = 1;
      list.push_back(d);
    }
    spell_definitions(std::move(list));
    me = local_player();
    // local_player() adds no SkillPoints, and points() needs the component to be there.
    world().insert(me, SkillPoints{2});
    enter_match();
  }
  void phase(RoundState state) {
    world().resource_ptr<engine::NextState<RoundState>>()->set(std::move(state));
    run(2);
  }
  // Sets the flag directly, so a test of the window's contents does not depend on the key, the
  // button or the phase.
  void open() {
    world().resource_ptr<SpellLearnUI>()->is_open = true;
    run(2);
  }
  // Takes pairs of spell id and level and replaces the whole book, keeping the order given.
  void book(std::vector<std::pair<uint32_t, uint32_t>> spells) {
    Spellbook b;
    for (auto [id, level] : spells) b.list.push_back(known(id, level));
    *world().get_mut<Spellbook>(me) = b;
    run(2);
  }
  void points(uint32_t n) {
    world().get_mut<SkillPoints>(me)->value = n;
    run(2);
  }
  SpellLearnUI& ui() { return *world().resource_ptr<SpellLearnUI>(); }
  // Returns the requests sent since the previous call. Starting at the larger of read_ and
  // first_id() skips events the queue no longer holds. With one event of id 0, the first call
  // returns it and sets read_ to 1, so a second call returns nothing.
  std::vector<SpellLearnRequest> sent() {
    std::vector<SpellLearnRequest> out;
    auto& events = *world().resource_ptr<engine::Events<SpellLearnRequest>>();
    for (uint64_t id = std::max(read_, events.first_id()); id < events.end_id(); ++id) out.push_back(events.at(id));
    read_ = events.end_id();
    return out;
  }

  engine::Entity me;

 private:
  // Id of the first event the next sent() call has yet to look at.
  uint64_t read_ = 0;
};

TEST(SpellLearn, OpensWithTheLearnPhaseAndClosesWhenItEnds) {
  LearnDriver d;
  EXPECT_FALSE(d.item("spell-learning"));
  d.phase(RoundState{rs::Learn{}});
  EXPECT_TRUE(d.ui().is_open);
  EXPECT_TRUE(d.item("spell-learning"));
  // Spell 4 costs 9 and the player has 2 points, yet it is listed: the price does not hide a
  // spell.
  EXPECT_TRUE(d.item("learn-0") && d.item("learn-4")) << "every spell not known yet";
  d.phase(RoundState{rs::Hunt{}});
  EXPECT_FALSE(d.ui().is_open);
  EXPECT_FALSE(d.item("spell-learning"));
}

TEST(SpellLearn, EachClickAsksForWhatThePointsAndSlotsAllow) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> book;
    uint32_t points;
    const char* button;
    std::vector<SpellLearnRequest> expected;
  };
  // Each refusal isolates one rule. An upgrade costs 1, so with 3 points only level 5 can stop it.
  // The fifth spell costs 9 and there are 9 points, so only the four full slots can stop it.
  const std::vector<Case> cases{
      {"learn within the points", {}, 2, "learn-2", {{2, SpellLearnAction::Learn}}},
      {"learn beyond the points", {}, 2, "learn-3", {}},
      {"upgrade", {{0, 2}}, 1, "upgrade-0", {{0, SpellLearnAction::Upgrade}}},
      {"upgrade without points", {{0, 2}}, 0, "upgrade-0", {}},
      {"upgrade at level 5", {{0, 5}}, 3, "upgrade-0", {}},
      {"learn a fifth spell", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 9, "learn-4", {}},
      {"reset", {{0, 1}}, 0, "reset-spellbook", {{0, SpellLearnAction::Reset}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh driver for each case, so no request or open window carries over.
    LearnDriver d;
    d.book(c.book);
    d.points(c.points);
    d.open();
    // The button must be found even where no request is expected; otherwise a missing button would
    // pass for a refusal.
    ASSERT_TRUE(d.click(c.button));
    d.run();
    EXPECT_EQ(d.sent(), c.expected);
    EXPECT_EQ(d.item("max-spells-reached").has_value(), c.book.size() == 4);
  }
}

TEST(SpellLearn, ListsFollowTheSpellbookAndThePointsAlone) {
  LearnDriver d;
  d.book({{3, 2}, {1, 1}});
  // Stops here on a wrong size, since the next checks index into the list.
  ASSERT_EQ(d.ui().known_spells.size(), 2u);
  // The book lists spell 3 before spell 1, but the window lists 1 and then 3, so index 1 below is
  // spell 3 at level 2.
  EXPECT_EQ(d.ui().known_spells[0].first.id, 1u) << "in the definitions' order";
  EXPECT_EQ(d.ui().known_spells[1].second, 2u) << "with the spellbook's level";
  EXPECT_EQ(d.ui().available_spells.size(), 3u);
  d.points(7);  // only the points change
  EXPECT_EQ(d.ui().available_points, 7u);
}

TEST(SpellLearn, ListsFillWhicheverArrivesLast) {
  {
    SCOPED_TRACE("the player is marked as the local one after his spellbook arrived");
    LearnDriver d;
    d.world().remove<mechanics_core::network::LocalPlayer>(d.me);
    d.world().get_mut<SkillPoints>(d.me)->value = 4;
    d.run(2);
    // Wipes what earlier frames filled in, so the values checked below can only come from marking
    // the player again.
    d.ui() = SpellLearnUI{};
    d.world().insert(d.me, mechanics_core::network::LocalPlayer{});
    d.run();
    EXPECT_EQ(d.ui().available_spells.size(), 5u);
    EXPECT_EQ(d.ui().available_points, 4u);
  }
  {
    SCOPED_TRACE("the definitions arrive after the player");
    LearnDriver d;
    // Replaces the driver's five definitions with two, so the count must fall from 5 to 2.
    d.spell_definitions({testing::HudDriver::spell(0, "Fireball", "fireball"), testing::HudDriver::spell(1, "Heal", "fireball")});
    d.run();
    EXPECT_EQ(d.ui().available_spells.size(), 2u);
  }
}

TEST(SpellLearn, AnswersFromTheServer) {
  LearnDriver d;
  Spellbook learned;
  learned.list.push_back(known(2, 1));
  auto answer = [&](SpellLearnResponse r) {
    d.world().resource_ptr<engine::Events<SpellLearnResponse>>()->send(std::move(r));
    d.run();
  };
  // The refusal carries a changed spellbook and 0 points on purpose: if either were applied, the
  // book would not be empty or the points would not still be 2.
  answer(SpellLearnResponse{false, "Not enough skill points", learned, 0});
  EXPECT_TRUE(d.world().get<Spellbook>(d.me)->list.empty()) << "a refusal changes nothing";
  EXPECT_EQ(d.ui().available_points, 2u);
  // The same payload with the success flag set, so the flag alone makes the difference.
  answer(SpellLearnResponse{true, "Learned Heal", learned, 0});
  EXPECT_EQ(*d.world().get<Spellbook>(d.me), learned);
  EXPECT_EQ(d.ui().available_points, 0u);
}

TEST(SpellLearn, TheKeyFlipsTheWindowUnlessTheChatIsBeingTyped) {
  LearnDriver d;
  d.scancode(engine::input::KeyCode::L);
  d.run(2);
  EXPECT_TRUE(d.ui().is_open);
  d.scancode(engine::input::KeyCode::L);
  d.run(2);
  EXPECT_FALSE(d.ui().is_open);
  d.world().resource_ptr<engine::NextState<HudState>>()->set(HudState::Typing);
  d.run();
  // Requested again right before the key, so that Typing is the pending state when the frame with
  // the press begins.
  d.world().resource_ptr<engine::NextState<HudState>>()->set(HudState::Typing);
  d.scancode(engine::input::KeyCode::L);
  d.run();
  EXPECT_FALSE(d.ui().is_open);
}

TEST(SpellLearn, TheCornerButtonFlipsTheWindow) {
  LearnDriver d;
  d.run(2);  // an area takes its place in its second frame
  ASSERT_TRUE(d.click("spellbook-button"));
  EXPECT_TRUE(d.ui().is_open);
  // The click has already set the flag, but the window can only be looked up once a frame has
  // drawn it.
  d.run();
  EXPECT_TRUE(d.item("spell-learning"));
  ASSERT_TRUE(d.click("learn-close"));
  EXPECT_FALSE(d.ui().is_open);
}

}  // namespace
}  // namespace game::ui::hud::learn
