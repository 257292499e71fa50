// The status line, announcements, respawn countdown and clocks of a match.

#include "game/ui/screen/status.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/player/components.hpp"
#include "game/ui/screen/tests/overlay_app.hpp"

namespace game::ui::screen {
namespace {

using namespace mechanics_core::state;
using engine::render::Color;
using testing::OverlayApp;

// The clock cuts fractions off and has no hours: 59.99 shows 00:59 and 4500 s shows 75:00. NaN and
// negative values show 00:00.
TEST(Clock, MinutesAndSecondsSaturateInsteadOfWrapping) {
  struct Case {
    float seconds;
    const char* shown;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Minutes stop at the largest uint32_t while seconds are still worked out from the full value.
  // The float nearest 1e12 is 999999995904, which leaves 24 after division by 60, hence the :24;
  // infinity has no remainder and shows :00.
  const Case cases[] = {{65.5f, "01:05"}, {0.0f, "00:00"},       {59.99f, "00:59"},           {60.0f, "01:00"},
                        {4500.0f, "75:00"}, {NAN, "00:00"},      {-3.0f, "00:00"},            {-0.5f, "00:00"},
                        {-inf, "00:00"},  {inf, "4294967295:00"}, {1e12f, "4294967295:24"}};
  for (const Case& c : cases) EXPECT_EQ(format_clock(c.seconds), c.shown) << c.seconds;

  // The countdown rounds up where the clock rounds down, so it reads 1 until the time is really
  // over. NaN and negatives give 0, and 1e10 is held at the largest uint32_t.
  EXPECT_EQ(whole_seconds_up(2.1f), 3u);
  EXPECT_EQ(whole_seconds_up(3.0f), 3u);
  EXPECT_EQ(whole_seconds_up(0.01f), 1u);
  EXPECT_EQ(whole_seconds_up(NAN), 0u);
  EXPECT_EQ(whole_seconds_up(-2.5f), 0u);
  EXPECT_EQ(whole_seconds_up(1e10f), std::numeric_limits<uint32_t>::max());
}

// The status line's three sections: their texts and the middle one's colour.
struct StatusLine {
  std::vector<std::string> texts;
  Color status_colour;
};
StatusLine status_line(OverlayApp& o) {
  auto roots = o.all<engine::With<Hud>>();
  // A fatal gtest assertion cannot be used in a function that returns a value, so this check only
  // records the failure and the next line returns early to avoid indexing an empty vector.
  EXPECT_EQ(roots.size(), 1u) << "one status line, rebuilt each frame";
  if (roots.empty()) return {};
  auto nodes = o.text_nodes_below(roots[0]);
  StatusLine line{o.texts_below(roots[0]), {}};
  // The sections are left score, status and right score, so index 1 is the middle. With another
  // number of nodes the colour keeps its default.
  if (nodes.size() == 3) line.status_colour = o.world().get<engine::ui::TextColor>(nodes[1])->color;
  return line;
}

TEST(StatusLine, ShowsScoresAndTheStateOrTheClock) {
  struct Case {
    GameState game;
    RoundState round;
    std::vector<std::string> texts;
    Color colour;
  };
  // Scores come from Live alone and read 0 elsewhere, even in Finished. The round state matters
  // only during Live: Loading and Finished are paired with Hunt to show that it is ignored. The
  // clock replaces the text in Ready and in the Learn, Hunt and Hold rounds.
  const Case cases[] = {
      {GameState{game_state::Loading{}}, RoundState{round_state::Hunt{}}, {"0", "Loading", "0"}, Color::srgb(128 / 255.0f, 128 / 255.0f, 128 / 255.0f)},
      {GameState{game_state::Waiting{}}, RoundState{}, {"0", "Waiting for 2 players", "0"}, Color::srgb(0.8f, 0.8f, 0.2f)},
      {GameState{game_state::Ready{}}, RoundState{}, {"0", "01:05", "0"}, Color::srgb(0.2f, 0.8f, 0.2f)},
      {GameState{game_state::Live{2, 1}}, RoundState{round_state::Waiting{}}, {"2", "Waiting", "1"}, Color::srgb(1, 1, 0)},
      {GameState{game_state::Live{2, 1}}, RoundState{round_state::Learn{}}, {"2", "01:05", "1"}, Color::srgb(1.0f, 0.6f, 0.6f)},
      {GameState{game_state::Live{0, 3}}, RoundState{round_state::Hunt{}}, {"0", "01:05", "3"}, Color::srgb(1, 1, 1)},
      {GameState{game_state::Live{0, 3}}, RoundState{round_state::Hold{}}, {"0", "01:05", "3"}, Color::srgb(1, 1, 0)},
      {GameState{game_state::Live{1, 1}}, RoundState{round_state::Tie{}}, {"1", "Draw", "1"}, Color::srgb(1.0f, 0.843f, 0.0f)},
      {GameState{game_state::Live{1, 1}}, RoundState{round_state::Winner{TeamId::B}}, {"1", "Team B wins the round", "1"}, Color::srgb(1.0f, 0.843f, 0.0f)},
      {GameState{game_state::Live{1, 1}}, RoundState{round_state::Timeout{}}, {"1", "Timeout", "1"}, Color::srgb(1.0f, 0.647f, 0.0f)},
      {GameState{game_state::Live{1, 1}}, RoundState{round_state::Pause{}}, {"1", "Paused", "1"}, Color::srgb(1, 1, 0)},
      {GameState{game_state::Finished{TeamId::A}}, RoundState{round_state::Hunt{}}, {"0", "Team A wins the match", "0"}, Color::srgb(1.0f, 0.843f, 0.0f)},
  };
  OverlayApp o;
  // Sent once before the loop. Later rows still read 01:05, so the time received has to be kept
  // from frame to frame and not just used in the frame of its event.
  o.send(RoundTimeUpdate{65.5f, 90.0f, TimerPhase::Learn});
  for (const Case& c : cases) {
    // Both states are requested before the single frame, so the line never gets built from one
    // row's match and another row's round. The app is shared, so each row also tests the change
    // from the row before.
    o.set_state(c.game);
    o.set_state(c.round);
    o.run();
    const StatusLine line = status_line(o);
    EXPECT_EQ(line.texts, c.texts) << c.game.variant_name() << " " << c.round.variant_name();
    // Channels are compared one by one, which leaves alpha out of the check.
    EXPECT_EQ(line.status_colour.red, c.colour.red) << c.game.variant_name() << " " << c.round.variant_name();
    EXPECT_EQ(line.status_colour.green, c.colour.green) << c.game.variant_name() << " " << c.round.variant_name();
    EXPECT_EQ(line.status_colour.blue, c.colour.blue) << c.game.variant_name() << " " << c.round.variant_name();
  }
  // The phase is the one the event carried. It is still Learn although the rounds have since moved
  // through Hunt and Hold.
  EXPECT_EQ(o.world().resource<UiRoundTime>().phase, TimerPhase::Learn);
}

TEST(StatusLine, TheLastClockOfAFrameWinsAndANegativeOneShowsZero) {
  OverlayApp o;
  o.set_state(GameState{game_state::Live{0, 0}});
  o.set_state(RoundState{round_state::Hunt{}});
  o.send(RoundTimeUpdate{30.0f, 90.0f, TimerPhase::Hunt});
  // The second update replaces both values of the first: the clock shows -1 as 00:00 instead of
  // 00:30, and the phase becomes Hold.
  o.send(RoundTimeUpdate{-1.0f, 90.0f, TimerPhase::Hold});
  o.run();
  EXPECT_EQ(status_line(o).texts[1], "00:00");
  EXPECT_EQ(o.world().resource<UiRoundTime>().phase, TimerPhase::Hold);
}

// The alpha of the first announcement's title (none when there is no announcement).
std::optional<float> title_alpha(OverlayApp& o) {
  for (engine::Entity container : o.all<engine::With<AnnouncementContainer>>()) {
    // Containers of other announcement types are passed over, so the result is about this one
    // kind.
    if (o.world().get<AnnouncementContainer>(container)->announcement_type != AnnouncementType::Announcement) continue;
    auto texts = o.text_nodes_below(container);
    // A container outlives its texts, so an empty one counts as no announcement.
    if (texts.empty()) continue;
    return o.world().get<engine::ui::TextColor>(texts[0])->color.alpha;
  }
  return std::nullopt;
}

TEST(Announcements, FadeInHoldAndFadeOutOverFourSeconds) {
  OverlayApp o;
  o.send(RoundStateEvent{RoundState{round_state::Learn{}}});
  o.run();
  auto containers = o.all<engine::With<AnnouncementContainer>>();
  ASSERT_EQ(containers.size(), 1u);
  EXPECT_EQ(o.texts_below(containers[0]), (std::vector<std::string>{"Learn", "Spend your points"}));
  const engine::Entity title = o.text_nodes_below(containers[0])[0];
  // The title appears with alpha 0 because the fade-in starts from the timer's zero; a visible
  // first frame would flash.
  EXPECT_EQ(*title_alpha(o), 0.0f) << "invisible when it appears";
  const Color teal = o.world().get<engine::ui::TextColor>(title)->color;
  EXPECT_FLOAT_EQ(teal.green, 0.6f);

  // Alpha at the timer's elapsed time, for the announcement's 4 s life with 0.15 in and 0.2 out.
  auto expected = [&](float elapsed) {
    // p is the share of the 4 s life: 0.3 s gives 0.075 and alpha 0.5, 1 s gives 0.25 and full
    // alpha, 3.6 s gives 0.9 and alpha 0.5 again, 3.9 s gives 0.975 and 0.125.
    const float p = elapsed / 4.0f;
    if (p < 0.15f) return p / 0.15f;
    if (p > 0.8f) return 1.0f - (p - 0.8f) / 0.2f;
    return 1.0f;
  };
  // Steps until the title's own timer reaches each moment, less a small margin for float rounding,
  // and then computes the expected alpha from the time really reached. The samples must rise,
  // since the timer cannot go back.
  for (float at : {0.3f, 1.0f, 3.0f, 3.6f, 3.9f}) {
    while (o.world().get<FloatingText>(title)->timer.elapsed_secs() < at - 0.001f) o.run();
    const float elapsed = o.world().get<FloatingText>(title)->timer.elapsed_secs();
    EXPECT_NEAR(*title_alpha(o), expected(elapsed), 1e-4f) << elapsed;
  }
  // Twelve frames from 3.9 s take the timer past 4 s, after which reading the title's components
  // would no longer be valid.
  o.run_for(0.2f);
  EXPECT_FALSE(o.world().contains(title)) << "gone at 4 s";
  EXPECT_EQ(o.all<engine::With<AnnouncementContainer>>().size(), 1u) << "the empty container stays";
  EXPECT_EQ(title_alpha(o), std::nullopt);
}

TEST(Announcements, MatchBeforeRoundAndANewOneReplacesTheOld) {
  OverlayApp o;
  // The round event is sent before the match event, yet the match announcement is expected first:
  // the order on screen comes from the kind of event and not from the order of sending.
  o.send(RoundStateEvent{RoundState{round_state::Winner{TeamId::A}}});
  o.send(GameStateEvent{GameState{game_state::Finished{TeamId::A}}});
  o.send(GameStateEvent{GameState{game_state::Live{1, 0}}});  // announces nothing
  o.run();
  // Two in one frame: both stay (the earlier one's removal saw only what the frame began with).
  auto containers = o.all<engine::With<AnnouncementContainer>>();
  ASSERT_EQ(containers.size(), 2u);
  EXPECT_EQ(o.texts_below(containers[0]), (std::vector<std::string>{"Match finished", "Team A wins the match"}));
  EXPECT_EQ(o.texts_below(containers[1]), (std::vector<std::string>{"Team A wins the round", "Round complete"}));

  // One frame later both older containers are there to be removed, so a single new one remains.
  // The Pause event after it neither adds an announcement nor clears the one for Hunt.
  o.send(RoundStateEvent{RoundState{round_state::Hunt{}}});
  o.send(RoundStateEvent{RoundState{round_state::Pause{}}});  // announces nothing
  o.run();
  containers = o.all<engine::With<AnnouncementContainer>>();
  ASSERT_EQ(containers.size(), 1u);
  EXPECT_EQ(o.texts_below(containers[0]), (std::vector<std::string>{"Hunt", "Find the treasure"}));
}

TEST(RespawnCountdown, CountsWholeSecondsUpAndEndsAtZeroOrWhileAlive) {
  OverlayApp o;
  // Gives the countdown's texts, or an empty list when there is none, and checks on each call that
  // rebuilding has not left two of them.
  auto countdown = [&] {
    auto found = o.all<engine::With<RespawnTimerMarker>>();
    EXPECT_LE(found.size(), 1u);
    return found.empty() ? std::vector<std::string>{} : o.texts_below(found[0]);
  };
  // The countdown needs a local player who is dead; the checks further down take the Dead
  // component away.
  const engine::Entity me = o.world().spawn(mechanics_core::network::LocalPlayer{}, mechanics_core::player::Dead{});
  o.send(RespawnTimerUpdate{2.1f});
  o.run();
  EXPECT_EQ(countdown(), (std::vector<std::string>{"Respawning in 3"}));
  // No new event arrives for this frame. The remaining time is about 2.08 s, which still rounds up
  // to 3.
  o.run();
  EXPECT_EQ(countdown(), (std::vector<std::string>{"Respawning in 3"})) << "rebuilt while it runs";
  // Zero ends the countdown in the frame it arrives, although more than 2 s were left. NaN, sent
  // next, is treated as nothing to show as well.
  o.send(RespawnTimerUpdate{0.0f});
  o.run();
  EXPECT_TRUE(countdown().empty());
  o.send(RespawnTimerUpdate{NAN});
  o.run();
  EXPECT_TRUE(countdown().empty());

  o.send(RespawnTimerUpdate{4.0f});
  o.run();
  EXPECT_EQ(countdown(), (std::vector<std::string>{"Respawning in 4"}));
  // Almost 4 s are left, so it is the missing Dead component that ends the countdown here and not
  // the timer.
  o.world().remove<mechanics_core::player::Dead>(me);  // alive again
  o.run();
  EXPECT_TRUE(countdown().empty());
  o.send(RespawnTimerUpdate{4.0f});  // late: the player lives
  o.run();
  EXPECT_TRUE(countdown().empty());
  // Being alive clears the stored countdown instead of merely hiding it, so it cannot come back by
  // itself at the player's next death.
  EXPECT_FALSE(o.world().resource<UiRespawnTime>().active);
}

TEST(Overlays, NothingOfTheMatchIsLeftAfterLeavingIt) {
  OverlayApp o;
  // Being dead lets the countdown appear. Together with the announcement and the melee number this
  // puts several kinds of overlay on screen at once.
  o.world().spawn(mechanics_core::network::LocalPlayer{}, mechanics_core::player::Dead{});
  o.send(RespawnTimerUpdate{5.0f});
  o.send(RoundStateEvent{RoundState{round_state::Learn{}}});
  o.send(mechanics_core::spell::MeleeCollisionEvent{1, {0, 0}, 0.0f, true, 12});
  o.run();
  // Checked before leaving, because the emptiness checks below would also pass if nothing had ever
  // been shown.
  EXPECT_FALSE(o.all<engine::With<Hud>>().empty());
  EXPECT_FALSE(o.all<engine::With<RespawnTimerMarker>>().empty());
  EXPECT_FALSE(o.all<engine::With<FloatingText>>().empty());
  // Leaves by way of Disconnecting, each go stepping a frame, and the extra frames after Menu
  // would expose a system that went on building overlays outside a match.
  o.go(AppState::Disconnecting);
  o.go(AppState::Menu);
  o.run(3);
  EXPECT_TRUE(o.all<engine::With<Hud>>().empty());
  EXPECT_TRUE(o.all<engine::With<AnnouncementContainer>>().empty());
  EXPECT_TRUE(o.all<engine::With<FloatingText>>().empty());
  EXPECT_TRUE(o.all<engine::With<NameTag>>().empty());
  EXPECT_TRUE(o.all<engine::With<engine::ui::Text2d>>().empty());
  // Only the kill feed's root and list remain of the overlay's nodes.
  EXPECT_EQ(o.all<engine::With<engine::ui::Node>>().size(), 2u);
}

}  // namespace
}  // namespace game::ui::screen
