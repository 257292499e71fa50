/*
 * Shows short-lived floating texts in the world: damage numbers for hits and a warning when the
 * local player dashes or strikes with too little stamina. Both kinds carry a FloatingText with a
 * timer, an origin and a travel, and the style's kind decides which update system moves them.
 * Numbers rise from the fixed point where they were spawned, while the warning is placed anew each
 * frame relative to the player. Positions are computed from the timer's fraction and not added up,
 * so the frame rate doesn't change the path.
 */
#include "game/ui/screen/damage.hpp"

#include "engine/random/random.hpp"
#include "engine/render/transform.hpp"

namespace game::ui::screen {

namespace {

using engine::render::Color;

// A word's top 24 bits as a fraction in [0, 1).
float unit_of(uint32_t word) { return static_cast<float>(word >> 8) * (1.0f / 16777216.0f); }

}  // namespace

// The source is a callable held in a resource, so another one can be put in its place, for
// instance a fixed sequence that makes the offsets repeatable.
DamageNumberRandom DamageNumberRandom::system() { return {[] { return engine::random::next_u32(); }}; }

void spawn_damage_numbers(engine::Commands commands,
                          engine::EventReader<mechanics_core::spell::SpellCollisionEvent> spell_hits,
                          engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> melee_hits,
                          engine::Res<UiFonts> fonts, engine::ResMut<DamageNumberRandom> random) {
  for (const auto& hit : spell_hits.read()) {
    // Hits without damage show no number. Spell hits are always drawn in the plain style, as only
    // melee hits pass on a critical flag.
    if (hit.damage > 0) spawn_damage_text(commands, *fonts, *random, hit.damage, false, hit.pos.x, hit.pos.y);
  }
  for (const auto& hit : melee_hits.read()) {
    if (hit.damage > 0) spawn_damage_text(commands, *fonts, *random, hit.damage, hit.critical, hit.pos.x, hit.pos.y);
  }
}

void spawn_damage_text(engine::Commands& commands, const UiFonts& fonts, DamageNumberRandom& random, uint32_t damage,
                       bool critical, float x, float y) {
  // Two words are drawn per number, x before y; swapping them would change the result for a given
  // sequence.
  const float u1 = unit_of(random.next_u32());
  const float u2 = unit_of(random.next_u32());
  // The offsets scatter numbers so that hits on one spot don't cover each other: x from -30 up to
  // 10, y from -5 up to 45. Fractions of 0.5 give -10 and 20.
  const float ox = -30.0f + 40.0f * u1;
  const float oy = -5.0f + 50.0f * u2;
  const engine::Transform at = engine::Transform::from_xyz(x + ox, y + oy, 10.0f);
  const Color colour = critical ? Color::srgb(1.0f, 0.2f, 0.2f) : Color::srgb(0.9f, 0.9f, 0.9f);
  commands.spawn(engine::ui::text_2d(std::to_string(damage), fonts.pixel, critical ? 28.0f : 20.0f, colour, at,
                                     engine::render::Visibility::Visible),
                 FloatingText{*engine::Timer::from_seconds(1.0f, engine::TimerMode::Once),
                              {at.translation.x, at.translation.y, at.translation.z},
                              {0.0f, 50.0f, 0.0f},
                              FloatingStyle{FloatingStyle::Kind::Rise}});
}

void update_damage_numbers(engine::Res<engine::Time<>> time,
                           engine::Query<engine::Entity, FloatingText&, engine::Transform&, engine::With<engine::ui::Text2d>>
                               texts) {
  for (auto [entity, floating, transform] : texts) {
    // The stamina warning also has a FloatingText and a Text2d; without this test its timer would
    // be ticked here as well and it would run out too early.
    if (floating->style.kind != FloatingStyle::Kind::Rise) continue;
    floating->timer.tick(time->delta());
    const float p = floating->timer.fraction();
    const auto& o = floating->origin;
    const auto& t = floating->travel;
    // With a travel of 50 over one second, a number stands 25 units above its origin after half a
    // second.
    transform->translation = {o[0] + t[0] * p, o[1] + t[1] * p, o[2] + t[2] * p};
  }
}

void spawn_stamina_feedback(
    engine::Commands commands, engine::EventReader<mechanics_core::player::DashDirection> dashes,
    engine::EventReader<mechanics_core::player::Melee> melees,
    engine::Query<const engine::Transform&, const mechanics_core::common::Stamina&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Query<engine::Entity, engine::With<StaminaFeedbackMarker>> old, engine::Res<UiFonts> fonts,
    engine::Res<engine::fluent::Localization> l10n) {
  auto player = players.single();
  if (!player) return;
  const auto [transform, stamina] = *player;
  // Counted before the readers are cleared, since clearing leaves nothing to count. Several
  // requests in one frame still give one warning.
  const std::size_t asked = dashes.len() + melees.len();
  dashes.clear();
  melees.clear();
  // The warning needs a request and a stamina of 9 or less. The readers are already cleared by
  // now, so a request made with enough stamina can't raise a warning later.
  if (asked == 0 || stamina.current > 9) return;
  // Earlier warnings go first, so a repeated attempt restarts the message instead of stacking a
  // second one on it.
  for (engine::Entity e : old) commands.entity(e).despawn_recursive();
  const engine::Vec3 p = transform.translation;
  const engine::Transform at = engine::Transform::from_xyz(p.x - 70.0f, p.y, p.z + 10.0f);
  commands.spawn(engine::ui::text_2d(l10n->format("no-stamina"), fonts->main, 25.0f, Color::srgb(1.0f, 0.5f, 0.0f), at,
                                     engine::render::Visibility::Visible),
                 FloatingText{*engine::Timer::from_seconds(1.5f, engine::TimerMode::Once),
                              {at.translation.x, at.translation.y, at.translation.z},
                              {0.0f, 30.0f, 0.0f},
                              FloatingStyle{FloatingStyle::Kind::FollowPlayer}},
                 StaminaFeedbackMarker{});
}

void update_stamina_feedback(
    engine::Commands commands, engine::Res<engine::Time<>> time,
    engine::Query<const engine::Transform&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Query<engine::Entity, engine::Transform&, FloatingText&, engine::ui::TextColor&,
                  engine::With<StaminaFeedbackMarker>, engine::Without<mechanics_core::network::LocalPlayer>>
        warnings) {
  auto player = players.single();
  // Without a single local player there is nothing to follow, and the warnings' timers stand
  // still.
  if (!player) return;
  const engine::Vec3 p = player->translation;
  for (auto [entity, transform, floating, colour] : warnings) {
    floating->timer.tick(time->delta());
    const float f = floating->timer.fraction();
    const auto& t = floating->travel;
    // Uses the player's position of this frame, so the text moves along with them. Halfway, at
    // 0.75 seconds, it has risen 15 units and its alpha is 0.5.
    transform->translation = {p.x - 60.0f + t[0] * f, p.y + t[1] * f, p.z + 10.0f + t[2] * f};
    colour->color = colour->color.with_alpha(1.0f - f);
    if (floating->timer.finished()) commands.entity(entity).despawn_recursive();
  }
}

}  // namespace game::ui::screen
