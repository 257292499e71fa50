/*
 * Paints status effects straight from the clock, with no state kept per player. draw_alive_players
 * works out one EffectClock per frame and hands it to the three painters, so all players showing
 * the same effect move in step. The painters share one ShapePainter whose settings persist between
 * calls, so each sets the transform, hollow flag and colour it needs before drawing.
 */
#include "game/render/player/effects.hpp"

#include <cmath>
#include <numbers>

#include "engine/math/float.hpp"

namespace game::render::player {

namespace {

using engine::render::Color;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kGold = Color::srgb(1.0f, 0.843f, 0.0f);
constexpr Color kCalmBlue = Color::srgba(0.0f, 0.0f, 1.0f, 0.1f);
constexpr Color kLightBlue = Color::srgb(0.678f, 0.847f, 0.902f);

float frac(float x) { return x - engine::f32::trunc(x); }

}  // namespace

bool holds_treasure(const mechanics_core::common::Inventory& inventory, const mechanics_core::item::ItemDefinitions& items) {
  for (const auto& slot : inventory.items) {
    const auto* definition = items.find(slot.item_id);
    if (definition != nullptr && definition->kind == mechanics_core::item::ItemKind::Treasure) return true;
  }
  return false;
}

EffectClock EffectClock::at(float t) {
  EffectClock clock;
  // Swings between 0.4 and 1.0, once in about 3.14 seconds; it scales the alpha of the treasure
  // shapes.
  clock.pulse = 0.7f + 0.3f * engine::f32::sin(2.0f * t);
  // m goes from 0 to 1 twice a second, and the arcs follow it a fifth apart. At t = 1.15, m is 0.3
  // and the places are 0.3, 0.5, 0.7, 0.9 and 0.1.
  const float m = 2.0f * std::fmod(t, 0.5f);
  for (int k = 0; k < 5; ++k) clock.dash[k] = frac(m + 0.2f * static_cast<float>(k));
  clock.meditation = std::fmod(t, 4.0f) / 4.0f;
  for (int i = 0; i < 5; ++i) clock.lines[i] = frac(clock.meditation + 0.2f * static_cast<float>(i));
  // Grows from -34 at the start of the cycle towards 16 at its end, passing zero at meditation
  // 0.68, where the two end circles coincide.
  clock.capsule_height = (0.5f * clock.meditation + 0.5f) * 100.0f - 84.0f;
  return clock;
}

void paint_treasure(engine::render::ShapePainter& painter, engine::Vec2 at, const EffectClock& clock) {
  struct Ring {
    float radius, thickness, alpha;
  };
  constexpr Ring kRings[] = {{40.0f, 3.0f, 0.6f}, {55.0f, 2.5f, 0.45f}, {70.0f, 2.0f, 0.3f}};
  painter.transform = engine::Transform::from_xyz(at.x, at.y, kTreasureDepth);
  painter.hollow = true;
  for (const Ring& ring : kRings) {
    painter.color = kGold.with_alpha(ring.alpha * clock.pulse);
    painter.thickness = ring.thickness;
    painter.circle(ring.radius);
  }
  painter.hollow = false;
  painter.color = kGold.with_alpha(0.2f * clock.pulse);
  painter.circle(35.0f);
}

void paint_dash(engine::render::ShapePainter& painter, engine::Vec2 at, float z, float angle, const EffectClock& clock) {
  painter.transform = engine::Transform::from_xyz(at.x, at.y, z);
  painter.hollow = true;
  painter.color = Color::white();
  painter.thickness = 2.0f;
  painter.cap = engine::render::Cap::Round;
  // A quarter turn centred on the way opposite the facing.
  const float a0 = angle + kPi - kPi / 4.0f;
  // The span is 90 degrees: a player facing angle 0 has arcs starting between 135 and 225 degrees.
  // Each arc is a fifth of that, 18 degrees, so one that starts near the end reaches a little
  // beyond the quarter turn.
  const float span = (angle + kPi + kPi / 4.0f) - a0;
  for (int k = 0; k < 5; ++k) {
    const float start = a0 + clock.dash[k] * span;
    painter.arc(30.0f + 10.0f * static_cast<float>(k), start, start + 0.2f * span);
  }
}

void paint_meditation(engine::render::ShapePainter& painter, engine::Vec2 at, float z, const EffectClock& clock) {
  const float h = clock.capsule_height;
  painter.transform = engine::Transform::from_xyz(at.x, at.y, z);
  painter.hollow = false;
  painter.color = kCalmBlue;
  painter.rect({84.0f, h});
  // The end circles are placed by moving the painter's origin, which is restored below because the
  // lines are given relative to the player.
  for (float y : {h / 2.0f, -h / 2.0f}) {
    painter.transform.translation = {at.x, at.y + y, z};
    painter.circle(42.0f);
  }
  painter.transform.translation = {at.x, at.y, z};
  // Each 30-unit line climbs from -50 towards 50 while it thins and fades to nothing, which hides
  // its jump back to the bottom. At phase 0.25 it spans y -25 to 5 with alpha 0.75.
  for (int i = 0; i < 5; ++i) {
    const float e = clock.lines[i];
    const float x = -56.0f + 28.0f * static_cast<float>(i);
    const float y = 100.0f * e - 50.0f;
    painter.color = kLightBlue.with_alpha(1.0f - e);
    painter.thickness = 2.0f * (1.0f - e);
    painter.line({x, y, 0.0f}, {x, y + 30.0f, 0.0f});
  }
}

void draw_alive_players(
    engine::render::ShapePainter painter, engine::Res<engine::Time<>> time,
    std::optional<engine::Res<engine::State<mechanics_core::state::RoundState>>> round,
    std::optional<engine::Res<mechanics_core::item::ItemDefinitions>> items,
    engine::Query<const engine::Transform&, const mechanics_core::common::Angle&, const mechanics_core::player::PlayerState&,
                  const mechanics_core::player::Player&, const mechanics_core::common::Inventory*,
                  engine::Without<mechanics_core::player::Dead>>
        players) {
  using mechanics_core::player::PlayerState;
  if (players.is_empty()) return;
  const EffectClock clock = EffectClock::at(time->elapsed_secs());
  // Without a round state this is false. Without item definitions no treasure can be recognised
  // either, and the player's other effects stay at the usual depth.
  const bool hold = round && (*round)->get().is<mechanics_core::state::round_state::Hold>();
  for (auto [transform, angle, state, player, inventory] : players) {
    const engine::Vec2 at{transform.translation.x, transform.translation.y};
    float z = kEffectDepth;
    if (hold && items && inventory && holds_treasure(*inventory, **items)) {
      paint_treasure(painter, at, clock);
      z = kTreasureDepth;
    }
    if (state == PlayerState::Dashing) paint_dash(painter, at, z, angle.value, clock);
    if (state == PlayerState::Meditating) paint_meditation(painter, at, z, clock);
  }
}

}  // namespace game::render::player
