/*
 * Turns the match's state and timers into screen texts, in two ways. The status line and the
 * respawn countdown are rebuilt on each run: two handlers copy timer events into UiRoundTime and
 * UiRespawnTime, and the display functions read these, remove their former nodes and spawn new
 * ones. Announcements start from state-change events instead and live across frames, each text
 * carrying its own FloatingText timer, which handle_announcements advances. The small number
 * helpers clamp odd times, so the formatting code can take the raw floats.
 */
#include "game/ui/screen/status.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "game/locales/locales.hpp"

namespace game::ui::screen {

namespace {

namespace gs = mechanics_core::state::game_state;
namespace rs = mechanics_core::state::round_state;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::PositionType;
using engine::ui::UiRect;
using engine::ui::Val;
using locales::L10nBuilder;

// Converting a float outside the target's range is undefined in C++, so both ends are cut off
// before the cast. The first test is written as a negation because every comparison with
// not-a-number is false. The upper bound is 2^32, which a float holds exactly, while the largest
// uint32_t, one less, has no exact float.
uint32_t saturate(float value) {
  if (!(value > 0.0f)) return 0;  // negative, zero and not-a-number
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

std::string team_letter(mechanics_core::team::TeamId team) { return std::string(mechanics_core::team::letter(team)); }

struct Status {
  std::string text;
  Color colour;
};

// Picks the middle text of the status line. The match state decides first, and the round state
// counts only when the match is in none of the four states tested before it; a round state left
// over from earlier therefore can't show through while the match is loading or finished.
Status status_of(const mechanics_core::state::GameState& game, const mechanics_core::state::RoundState& round,
                 float time_remaining, const engine::fluent::Localization& l10n) {
  // Built before the tests because four states share it: Ready, Learn, Hunt and Hold differ only
  // in colour.
  const std::string clock = format_clock(time_remaining);
  if (game.is<gs::Loading>()) return {l10n.format("loading"), Color::srgb(128 / 255.0f, 128 / 255.0f, 128 / 255.0f)};
  if (game.is<gs::Waiting>()) {
    // The count is the constant 2, not a number taken from the match state.
    return {L10nBuilder(l10n, "waiting-for-players").arg("count", uint32_t{2}).build(), Color::srgb(0.8f, 0.8f, 0.2f)};
  }
  if (game.is<gs::Ready>()) return {clock, Color::srgb(0.2f, 0.8f, 0.2f)};
  if (const auto* finished = game.get_if<gs::Finished>()) {
    return {L10nBuilder(l10n, "team-wins-match").arg("team", team_letter(finished->winner)).build(),
            Color::srgb(1.0f, 0.843f, 0.0f)};
  }
  // Live: by the round.
  if (round.is<rs::Waiting>()) return {l10n.format("waiting"), Color::srgb(1.0f, 1.0f, 0.0f)};
  if (round.is<rs::Learn>()) return {clock, Color::srgb(1.0f, 0.6f, 0.6f)};
  if (round.is<rs::Hunt>()) return {clock, Color::srgb(1.0f, 1.0f, 1.0f)};
  if (round.is<rs::Hold>()) return {clock, Color::srgb(1.0f, 1.0f, 0.0f)};
  if (round.is<rs::Tie>()) return {l10n.format("round-draw"), Color::srgb(1.0f, 0.843f, 0.0f)};
  if (const auto* winner = round.get_if<rs::Winner>()) {
    return {L10nBuilder(l10n, "team-wins-round").arg("team", team_letter(winner->team)).build(),
            Color::srgb(1.0f, 0.843f, 0.0f)};
  }
  if (round.is<rs::Timeout>()) return {l10n.format("timeout"), Color::srgb(1.0f, 0.647f, 0.0f)};
  // Reached by any round state not tested above, so a newly added one would read as paused until
  // it gets its own line.
  return {l10n.format("paused"), Color::srgb(1.0f, 1.0f, 0.0f)};
}

// Over the 4 s life the fractions mean 0.6 s of fading in (0.15), 2.6 s at full strength and 0.8 s
// of fading out (0.2). Origin and travel stay zero, as the layout of the parent column places
// these texts.
FloatingText fade_in_out() {
  return FloatingText{*engine::Timer::from_seconds(4.0f, engine::TimerMode::Once), {}, {},
                      FloatingStyle{FloatingStyle::Kind::FadeInOut, 0.15f, 0.2f}};
}

// A centred column across the window at `top` percent.
Node centred_column(float top) {
  // Absolute placement keeps columns from pushing each other, so an announcement at 40 percent and
  // the countdown at 60 can show together. Zero left with full width makes the centred alignment
  // refer to the whole window.
  return Node{.position_type = PositionType::Absolute,
              .left = Val::percent(0),
              .top = Val::percent(top),
              .width = Val::percent(100),
              .margin = UiRect::horizontal(Val::autov()),
              .padding = UiRect::all(Val::px(10)),
              .flex_direction = FlexDirection::Column,
              .justify_content = JustifyContent::Center,
              .align_items = AlignItems::Center};
}

}  // namespace

uint32_t whole_seconds(float seconds) { return saturate(std::trunc(seconds)); }
// Rounding up keeps a running countdown at 1 or more: 4.1 s reads 5, and 0.2 s still reads 1.
uint32_t whole_seconds_up(float seconds) { return saturate(std::ceil(seconds)); }

// 125.9 s gives 2.098 minutes, cut to 2, and a rest of 5.9, cut to 5: "02:05". As the rest is cut
// and not rounded, it can't reach 60, and the clock reads "00:00" during the last second. fmod
// keeps the sign of its input, so a negative time has two negative parts, which both become 0.
std::string format_clock(float seconds) {
  const uint32_t minutes = whole_seconds(seconds / 60.0f);
  const uint32_t rest = whole_seconds(std::fmod(seconds, 60.0f));
  return fmt::format("{:02}:{:02}", minutes, rest);
}

// For FadeInOut alpha climbs, holds at 1 and falls: with 0.15 and 0.2, p = 0.075 gives 0.5, p =
// 0.5 gives 1 and p = 0.9 gives 1 - 0.1 / 0.2 = 0.5. A fade length of 0 never reaches its division
// while p stays within 0 to 1. The other kinds fall evenly from 1 to 0.
float floating_alpha(const FloatingStyle& style, float p) {
  if (style.kind == FloatingStyle::Kind::FadeInOut) {
    if (p < style.fade_in) return p / style.fade_in;
    if (p > 1.0f - style.fade_out) return 1.0f - (p - (1.0f - style.fade_out)) / style.fade_out;
    return 1.0f;
  }
  return 1.0f - p;
}

void handle_round_time_updates(engine::EventReader<mechanics_core::state::RoundTimeUpdate> updates,
                               engine::ResMut<UiRoundTime> round_time) {
  // Later events overwrite earlier ones. Without an event the old values stay, and nothing is
  // counted down here, so the clock moves only when an update arrives.
  for (const auto& update : updates.read()) {
    round_time->time_remaining = update.time_remaining;
    round_time->total_time = update.total_time;
    round_time->phase = update.phase;
  }
}

void handle_respawn_time_updates(
    engine::EventReader<mechanics_core::state::RespawnTimerUpdate> updates, engine::ResMut<UiRespawnTime> respawn,
    engine::Query<engine::Entity, engine::With<mechanics_core::network::LocalPlayer>,
                  engine::Without<mechanics_core::player::Dead>>
        living) {
  for (const auto& update : updates.read()) {
    respawn->remaining = update.seconds_left;
    respawn->active = update.seconds_left > 0.0f;
  }
  // Must come after the events: a living local player clears the countdown even if an update with
  // time left arrived in the same run.
  if (living.single()) {
    respawn->active = false;
    respawn->remaining = 0.0f;
  }
}

void display_hud(engine::Commands commands, const engine::State<mechanics_core::state::GameState>& game,
                 const engine::State<mechanics_core::state::RoundState>& round, engine::Res<UiRoundTime> round_time,
                 engine::Res<UiFonts> fonts, engine::Query<engine::Entity, engine::With<Hud>> old,
                 engine::Res<engine::fluent::Localization> l10n) {
  // The Hud marker is on the root alone; removing it recursively takes the row, the boxes and
  // their texts along.
  for (engine::Entity e : old) commands.entity(e).despawn_recursive();
  const Status status = status_of(game.get(), round.get(), round_time->time_remaining, *l10n);
  // Only the Live state is asked for scores, so in every other match state the line shows 0 and 0.
  uint32_t a = 0, b = 0;
  if (const auto* live = game.get().get_if<gs::Live>()) {
    a = live->a;
    b = live->b;
  }
  const engine::Entity root =
      commands
          .spawn(Node{.position_type = PositionType::Absolute, .width = Val::percent(100), .height = Val::percent(100)},
                 Hud{})
          .id();
  spawn_hud_content(commands, root, *fonts, a, b, status.text, status.colour);
}

void spawn_hud_content(engine::Commands& commands, engine::Entity parent, const UiFonts& fonts, uint32_t score_a,
                       uint32_t score_b, std::string status, Color status_colour) {
  const engine::Entity row = commands
                                 .spawn(Node{.position_type = PositionType::Absolute,
                                             .left = Val::percent(0),
                                             .top = Val::px(1),
                                             .margin = UiRect::horizontal(Val::autov()),
                                             .flex_direction = FlexDirection::Row,
                                             .justify_content = JustifyContent::Center,
                                             .align_items = AlignItems::Center,
                                             .column_gap = Val::px(8)})
                                 .set_parent(parent)
                                 .id();
  // The row lays out its children in the order they are attached, so these three calls fix the
  // order from left to right.
  spawn_hud_section(commands, row, fonts, std::to_string(score_a), Color::srgb(0.3f, 0.6f, 1.0f), 60.0f);
  spawn_hud_section(commands, row, fonts, std::move(status), status_colour, 120.0f);
  spawn_hud_section(commands, row, fonts, std::to_string(score_b), Color::srgb(1.0f, 0.3f, 0.3f), 60.0f);
}

void spawn_hud_section(engine::Commands& commands, engine::Entity parent, const UiFonts& fonts, std::string text,
                       Color colour, float min_width) {
  // The minimum width also selects the style: the 120 px status box gets 10 px padding and size 32
  // text, the 60 px score boxes 8 px and size 36.
  const bool wide = min_width > 60.0f;
  const engine::Entity section =
      commands
          .spawn(Node{.min_width = Val::px(min_width),
                      .padding = UiRect::all(Val::px(wide ? 10.0f : 8.0f)),
                      .flex_direction = FlexDirection::Row,
                      .justify_content = JustifyContent::Center,
                      .align_items = AlignItems::Center},
                 engine::ui::BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, 0.8f)})
          .set_parent(parent)
          .id();
  commands.spawn(engine::ui::text_node(std::move(text), fonts.title, wide ? 32.0f : 36.0f, colour)).set_parent(section);
}

void display_respawn_timer(engine::Commands commands, engine::Res<UiFonts> fonts, engine::Res<UiRespawnTime> respawn,
                           engine::Query<engine::Entity, engine::With<AnnouncementContainer>, engine::With<RespawnTimerMarker>>
                               old,
                           engine::Res<engine::fluent::Localization> l10n) {
  // Removal comes before the early return; otherwise the last countdown would stay on screen once
  // the timer stops.
  for (engine::Entity e : old) commands.entity(e).despawn_recursive();
  // The negated comparison also turns away a remaining time that is not a number.
  if (!respawn->active || !(respawn->remaining > 0.0f)) return;
  const uint32_t seconds = whole_seconds_up(respawn->remaining);
  // The RespawnCountdown type keeps despawn_announcements_of_type from taking this container, and
  // RespawnTimerMarker lets the next run find it. Its text gets no FloatingText, so the fade step
  // leaves its alpha alone.
  const engine::Entity container =
      commands
          .spawn(centred_column(60.0f), AnnouncementContainer{AnnouncementType::RespawnCountdown}, RespawnTimerMarker{})
          .id();
  commands
      .spawn(engine::ui::text_node(L10nBuilder(*l10n, "respawning-in").arg("seconds", seconds).build(), fonts->main,
                                   32.0f, Color::srgb(1.0f, 0.3f, 0.3f)))
      .set_parent(container);
}

void handle_announcements(
    engine::Commands commands, engine::Res<UiFonts> fonts,
    engine::EventReader<mechanics_core::state::GameStateEvent> game_states,
    engine::EventReader<mechanics_core::state::RoundStateEvent> round_states, engine::Res<engine::Time<>> time,
    engine::Query<engine::Entity, FloatingText&, engine::ui::TextColor&, engine::Without<StaminaFeedbackMarker>> texts,
    engine::Query<engine::Entity, const AnnouncementContainer&> containers, engine::Res<engine::fluent::Localization> l10n) {
  // One step serves announcement texts and damage numbers alike; floating_alpha tells them apart
  // by style. A second system ticking the same timers would make the texts fade too fast.
  for (auto [entity, floating, colour] : texts) {
    floating->timer.tick(time->delta());
    const float p = floating->timer.fraction();
    colour->color = colour->color.with_alpha(floating_alpha(floating->style, p));
    // This removes the text alone. An announcement's container has no timer and stays, empty,
    // until the next announcement clears it.
    if (floating->timer.finished()) commands.entity(entity).despawn_recursive();
  }

  struct Announcement {
    std::string title, subtitle;
    Color colour;
  };
  // Gathered first and shown afterwards, with match events ahead of round events whatever order
  // they came in between the two readers.
  std::vector<Announcement> announcements;
  for (const auto& event : game_states.read()) {
    // Only Ready and Finished are announced; other match states pass without a text.
    if (event.state.is<gs::Ready>()) {
      announcements.push_back({l10n->format("match-starting"), l10n->format("get-ready"), Color::srgb(0.2f, 0.8f, 0.2f)});
    } else if (const auto* finished = event.state.get_if<gs::Finished>()) {
      announcements.push_back({l10n->format("match-finished"),
                               L10nBuilder(*l10n, "team-wins-match").arg("team", team_letter(finished->winner)).build(),
                               Color::srgb(1.0f, 0.8f, 0.2f)});
    }
  }
  for (const auto& event : round_states.read()) {
    // Round states without a branch here, such as Waiting and Timeout, appear in the status line
    // but raise no announcement.
    const auto& state = event.state;
    if (state.is<rs::Learn>()) {
      announcements.push_back({l10n->format("learn-phase"), l10n->format("learn-phase-desc"), Color::srgb(0.0f, 0.6f, 0.6f)});
    } else if (state.is<rs::Hunt>()) {
      announcements.push_back({l10n->format("hunt-phase"), l10n->format("hunt-phase-desc"), Color::srgb(0.8f, 0.8f, 0.8f)});
    } else if (state.is<rs::Hold>()) {
      announcements.push_back({l10n->format("stay-alive"), l10n->format("protect-treasure"), Color::srgb(1.0f, 1.0f, 0.2f)});
    } else if (state.is<rs::Tie>()) {
      announcements.push_back({l10n->format("round-draw"), l10n->format("no-team-captured"), Color::srgb(0.8f, 0.8f, 0.8f)});
    } else if (const auto* winner = state.get_if<rs::Winner>()) {
      announcements.push_back({L10nBuilder(*l10n, "team-wins-round").arg("team", team_letter(winner->team)).build(),
                               l10n->format("round-complete"), Color::srgb(1.0f, 0.8f, 0.2f)});
    }
  }
  for (Announcement& a : announcements) {
    // Old announcements go first, since both would sit at the same 40 percent height and overlap.
    despawn_announcements_of_type(commands, containers);
    spawn_announcement(commands, *fonts, std::move(a.title), std::move(a.subtitle), a.colour);
  }
}

void spawn_announcement(engine::Commands& commands, const UiFonts& fonts, std::string title, std::string subtitle,
                        Color title_colour) {
  const engine::Entity container =
      commands.spawn(centred_column(40.0f), AnnouncementContainer{AnnouncementType::Announcement}).id();
  // Both texts start with alpha 0, matching floating_alpha at p = 0. The fade step for this run is
  // already over, so an opaque start would flash before the fade-in. Title and subtitle have
  // separate timers of equal length, started together.
  commands.spawn(engine::ui::text_node(std::move(title), fonts.title, 48.0f, title_colour.with_alpha(0.0f)), fade_in_out())
      .set_parent(container);
  commands
      .spawn(engine::ui::text_node(std::move(subtitle), fonts.main, 24.0f, Color::srgba(0.8f, 0.8f, 0.8f, 0.0f)),
             fade_in_out())
      .set_parent(container);
}

void despawn_announcements_of_type(engine::Commands& commands,
                                   engine::Query<engine::Entity, const AnnouncementContainer&>& containers) {
  for (auto [entity, container] : containers) {
    // The respawn countdown carries the same component, so without this test each announcement
    // would also remove it.
    if (container.announcement_type == AnnouncementType::Announcement) commands.entity(entity).despawn_recursive();
  }
}

}  // namespace game::ui::screen
