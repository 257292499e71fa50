// The kill feed: lines for player kills, their fade, the five-line cap and the sample key.

#include "game/ui/killfeed/killfeed.hpp"

#include <gtest/gtest.h>

#include "game/ui/hud/state.hpp"
#include "game/ui/screen/tests/overlay_app.hpp"

namespace game::ui::killfeed {
namespace {

using mechanics_core::common::PlayerKillEvent;
using testing::OverlayApp;

// The feed reads the two names only, so the transform and the last field get neutral values.
PlayerKillEvent kill(std::string killer, std::string target) {
  return PlayerKillEvent{std::move(killer), std::move(target), engine::Transform::identity(), {}};
}

// One inner vector for each row, holding its texts, so a test can compare order and wording at
// once.
std::vector<std::vector<std::string>> lines(OverlayApp& o) {
  std::vector<std::vector<std::string>> out;
  for (engine::Entity line : o.all<engine::With<KillfeedEntry>>()) out.push_back(o.texts_below(line));
  return out;
}

TEST(Killfeed, ListsKillsButNotThoseOfAnUnknownKiller) {
  OverlayApp o;
  o.send(kill("Ann", "Bo"));
  o.send(kill("Unknown", "Cy"));
  o.send(kill("Dee", "Unknown"));
  o.run();
  EXPECT_EQ(lines(o), (std::vector<std::vector<std::string>>{{"Ann", " killed ", "Bo"}, {"Dee", " killed ", "Unknown"}}));
  // The lines hang from the list node, the root's only child.
  auto roots = o.all<engine::With<KillfeedUI>>();
  // Stops the test here if there is no root, before roots[0] is read.
  ASSERT_EQ(roots.size(), 1u);
  const engine::Entity list = o.world().get<engine::Children>(roots[0])->first();
  EXPECT_EQ(o.world().get<engine::Children>(list)->size(), 2u);
}

TEST(Killfeed, ALineIsOpaqueForThreeSecondsHalfFadedAtFourAndGoneAfterFive) {
  OverlayApp o;
  o.send(kill("Ann", "Bo"));
  o.run();
  const engine::Entity line = o.all<engine::With<KillfeedEntry>>()[0];
  // Ages count from the row's own spawn time, so the test does not depend on what the clock showed
  // at the start.
  const float born = o.world().get<KillfeedEntry>(line)->spawned_at;
  auto age = [&] { return o.world().resource<engine::Time<>>().elapsed_secs() - born; };
  // The order is background, border, then the three texts; the checks below index by it.
  auto alphas = [&] {
    std::vector<float> out{o.world().get<engine::ui::BackgroundColor>(line)->color.alpha,
                           o.world().get<engine::ui::BorderColor>(line)->color.alpha};
    for (engine::Entity text : *o.world().get<engine::Children>(line)) {
      out.push_back(o.world().get<engine::ui::TextColor>(text)->color.alpha);
    }
    return out;
  };
  while (age() < 2.99f) o.run();
  // Exact comparison works because no alpha is written up to 3 s. It needs frames short enough
  // that the loop above does not step past 3 s.
  EXPECT_EQ(alphas(), (std::vector<float>{0.85f, 0.3f, 1.0f, 1.0f, 1.0f}));
  while (age() < 4.0f) o.run();
  // A frame rarely ends at exactly 4 s, so the expected factor comes from the age really reached.
  // The next check then limits that age to about 4.02 s.
  const float f = 1.0f - 0.5f * (age() - 3.0f);
  ASSERT_NEAR(f, 0.5f, 0.01f);
  const auto half = alphas();
  EXPECT_NEAR(half[0], 0.85f * f, 1e-5f);
  EXPECT_NEAR(half[1], 0.3f * f, 1e-5f);
  for (std::size_t i = 2; i < half.size(); ++i) EXPECT_NEAR(half[i], f, 1e-5f);
  // The row is checked before each step, so it must exist at every age up to 5 s. The step that
  // passes 5 s ends the loop, and the row must be gone by then.
  while (age() <= 5.0f) {
    ASSERT_TRUE(o.world().contains(line)) << age();
    o.run();
  }
  EXPECT_FALSE(o.world().contains(line)) << "the frame it passes 5 s removes it";
}

TEST(Killfeed, KeepsTheLastFiveLines) {
  OverlayApp o;
  for (int i = 1; i <= 6; ++i) o.send(kill("K" + std::to_string(i), "V"));
  o.run();
  // The rows spawned in this frame were not yet there for the cap to count; the next run removes
  // the surplus one, K1.
  EXPECT_EQ(lines(o).size(), 6u) << "added this frame";
  o.run();
  const auto kept = lines(o);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept.front()[0], "K2");
  EXPECT_EQ(kept.back()[0], "K6");
}

// The feed's systems carry no app state condition, and this test holds them to that.
TEST(Killfeed, RunsInTheMenusToo) {
  OverlayApp o;
  o.go(mechanics_core::state::AppState::Menu);
  o.send(kill("Ann", "Bo"));
  o.run();
  EXPECT_EQ(lines(o).size(), 1u);
}

#ifndef NDEBUG
TEST(Killfeed, TheSampleKeyAddsALineUnlessTheChatIsBeingTyped) {
  OverlayApp o;
  // The key is held for two frames but is just pressed in the first one only, hence a single line.
  o.press(engine::input::KeyCode::K);
  o.run(2);
  o.release(engine::input::KeyCode::K);
  o.run();
  EXPECT_EQ(lines(o), (std::vector<std::vector<std::string>>{{"Player1", " killed ", "Player2"}}));

  // The chat asks for Typing in every frame its line is open.
  o.app().add_systems(engine::Update, [](engine::NextState<hud::HudState>& next) { next.set(hud::HudState::Typing); });
  // Lets the Typing state take effect before the key goes down.
  o.run();
  o.press(engine::input::KeyCode::K);
  o.run(2);
  // The one line left is the sample from before, still younger than 5 s.
  EXPECT_EQ(lines(o).size(), 1u) << "K typed into the chat adds nothing";
}
#endif

}  // namespace
}  // namespace game::ui::killfeed
