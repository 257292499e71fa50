#pragma once
// The match's screen texts: the status line at the top (team A's score, the match or round state
// or the phase clock, team B's score), the announcements in the middle when the match or the
// round changes state (a title and a subtitle fading in and out over 4 s), the red respawn
// countdown below the centre while the local player waits to respawn, and the two clocks that
// mirror the server's timers. The status line and the countdown are built anew every frame; an
// announcement lives until its texts have faded or the next one replaces it.
//
// FloatingText's fade step (handle_announcements) is shared by every floating text but the
// stamina warning: announcement texts fade in and out, damage numbers fade out.

#include <cstdint>
#include <string>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/render/color.hpp"
#include "engine/time/clock.hpp"
#include "engine/ui/node.hpp"
#include "game/ui/plugin.hpp"
#include "game/ui/screen/screen.hpp"

namespace game::ui::screen {

using engine::render::Color;

// Seconds as a whole number: truncated (or, for `whole_seconds_up`, rounded up); not-a-number and
// negative values give 0, values beyond the range the largest value.
uint32_t whole_seconds(float seconds);
uint32_t whole_seconds_up(float seconds);

// "MM:SS" of a phase clock: minutes and the remaining seconds, each truncated and at least two
// digits (65.5 s gives "01:05", 75 minutes "75:00", a negative or not-a-number time "00:00").
std::string format_clock(float seconds);

// The alpha of a floating text at fraction p of its life.
float floating_alpha(const FloatingStyle& style, float p);

// Each frame: the last RoundTimeUpdate of the frame into UiRoundTime.
void handle_round_time_updates(engine::EventReader<mechanics_core::state::RoundTimeUpdate> updates,
                               engine::ResMut<UiRoundTime> round_time);

// Each frame: the respawn countdown from RespawnTimerUpdate; none while the local player lives.
void handle_respawn_time_updates(
    engine::EventReader<mechanics_core::state::RespawnTimerUpdate> updates, engine::ResMut<UiRespawnTime> respawn,
    engine::Query<engine::Entity, engine::With<mechanics_core::network::LocalPlayer>,
                  engine::Without<mechanics_core::player::Dead>>
        living);

// Each frame: the status line, rebuilt.
void display_hud(engine::Commands commands, const engine::State<mechanics_core::state::GameState>& game,
                 const engine::State<mechanics_core::state::RoundState>& round, engine::Res<UiRoundTime> round_time,
                 engine::Res<UiFonts> fonts, engine::Query<engine::Entity, engine::With<Hud>> old,
                 engine::Res<engine::fluent::Localization> l10n);

// Each frame: the respawn countdown, rebuilt ("respawning-in" with the seconds rounded up).
void display_respawn_timer(engine::Commands commands, engine::Res<UiFonts> fonts, engine::Res<UiRespawnTime> respawn,
                           engine::Query<engine::Entity, engine::With<AnnouncementContainer>, engine::With<RespawnTimerMarker>>
                               old,
                           engine::Res<engine::fluent::Localization> l10n);

// Each frame: fades the floating texts (and removes finished ones), then announces the match's
// and the round's new states.
void handle_announcements(
    engine::Commands commands, engine::Res<UiFonts> fonts,
    engine::EventReader<mechanics_core::state::GameStateEvent> game_states,
    engine::EventReader<mechanics_core::state::RoundStateEvent> round_states, engine::Res<engine::Time<>> time,
    engine::Query<engine::Entity, FloatingText&, engine::ui::TextColor&, engine::Without<StaminaFeedbackMarker>> texts,
    engine::Query<engine::Entity, const AnnouncementContainer&> containers, engine::Res<engine::fluent::Localization> l10n);

// A centred title and subtitle that fade in and out over 4 s.
void spawn_announcement(engine::Commands& commands, const UiFonts& fonts, std::string title, std::string subtitle,
                        Color title_colour);
// Removes every announcement (not the respawn countdown).
void despawn_announcements_of_type(engine::Commands& commands,
                                   engine::Query<engine::Entity, const AnnouncementContainer&>& containers);
// The status line's row under `parent`: score A, the status text, score B.
void spawn_hud_content(engine::Commands& commands, engine::Entity parent, const UiFonts& fonts, uint32_t score_a,
                       uint32_t score_b, std::string status, Color status_colour);
// One boxed text of the status line.
void spawn_hud_section(engine::Commands& commands, engine::Entity parent, const UiFonts& fonts, std::string text,
                       Color colour, float min_width);

}  // namespace game::ui::screen
