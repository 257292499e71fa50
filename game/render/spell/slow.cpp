/*
 * Draws the range preview of a spell being charged and the look of slowed players and monsters.
 * For slows, handle_slow_effects turns collision events into timed records, one per entity, in
 * SlowEffects; draw_slow reads them, looks up where each entity is now and paints an ice block or
 * streaks by strength. The motion is computed from the clock, so the records hold no animation
 * state. The preview is independent of this and remembers only when the ability was first pressed.
 */
#include "game/render/spell/slow.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/log/log.hpp"
#include "engine/math/float.hpp"

namespace game::render::spell {

namespace {
inline constexpr engine::log::Logger logger{"game::render::spell"};

using engine::render::Color;
using engine::Vec2;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kIce = Color::srgb(0.878f, 1.0f, 1.0f);
constexpr Color kStreak = Color::srgb(0.678f, 0.847f, 0.902f);
constexpr Color kPreview = Color::srgba(0.5f, 0.5f, 0.5f, 0.1f);

// Squared distance below 50².
bool near(const engine::Transform& transform, Vec2 point) {
  const float dx = transform.translation.x - point.x;
  const float dy = transform.translation.y - point.y;
  // Depth is ignored and the bound is strict: offsets of (30, 39) give 2421 and count as near,
  // (30, 40) give exactly 2500 and do not.
  return dx * dx + dy * dy < 2500.0f;
}

}  // namespace

// Looks through two nested variants, first for a debuff, then for one on speed. Nothing means "not
// a slow"; a slow of amount 0 still returns a value and is recorded by handle_slow_effects.
std::optional<uint32_t> slow_amount(const mechanics_core::spell::EffectKind& kind) {
  const auto* debuff = kind.get_if<mechanics_core::spell::effect_kind::Debuff>();
  if (debuff == nullptr) return std::nullopt;
  const auto* speed = debuff->value.get_if<mechanics_core::common::stat::Speed>();
  if (speed == nullptr) return std::nullopt;
  return speed->amount;
}

// Whole steps of 20, capped at five: 19 gives 0, 59 gives 2, 100 and above give 5.
uint32_t slow_dots(uint32_t amount) { return std::min<uint32_t>(amount / 20, 5); }

float range_charge(float held, float cast_time) {
  // A spell without a cast time is charged at once (0 / 0 would otherwise be no number at all).
  if (!(cast_time > 0.0f)) return 1.0f;
  // Held 0.5 s of a 2 s cast gives 0.25; the cap stops the preview growing once the cast time is
  // reached.
  return std::min(held / cast_time, 1.0f);
}

// Builds 31 parallel lines whose starts lie on a half circle facing the aim, so together they
// cover a band 2 * radius wide. At angle 0 with radius 10, range 100 and half charge, the middle
// line runs from 42 to 92 units ahead of the player: 32 + 10, then 50 more.
std::vector<std::pair<Vec2, Vec2>> range_lines(Vec2 player, float angle, float held, float range, float cast_time, float radius) {
  const Vec2 d{engine::f32::cos(angle), engine::f32::sin(angle)};
  const float length = range * range_charge(held, cast_time);
  const Vec2 start{player.x + 32.0f * d.x, player.y + 32.0f * d.y};
  std::vector<std::pair<Vec2, Vec2>> lines;
  lines.reserve(31);
  for (int h = 0; h <= 30; ++h) {
    // h = 0 is a quarter turn clockwise of the aim, h = 15 the aim itself, h = 30 a quarter turn
    // the other way.
    const float theta = angle + (static_cast<float>(h) / 30.0f - 0.5f) * kPi;
    const Vec2 from{start.x + radius * engine::f32::cos(theta), start.y + radius * engine::f32::sin(theta)};
    lines.emplace_back(from, Vec2{from.x + length * d.x, from.y + length * d.y});
  }
  return lines;
}

void draw_range(engine::ResMut<engine::render::WorldLines> lines, std::optional<engine::Res<ui::hud::center::SpellBar>> bar,
                engine::Query<const mechanics_core::spell::SpellCaster&, const mechanics_core::spell::SpellState&> spells,
                LocalPlayerAim local, engine::Res<engine::Time<>> time, engine::Local<std::optional<float>> pressed_since) {
  auto own = local.single();
  const bool pressed = own && std::get<3>(*own).frame_pressed(input::mapping::PlayerAction::ability());
  // How long the ability has been held: from the first frame that saw it pressed.
  if (!pressed) {
    pressed_since->reset();
    return;
  }
  const float now = time->elapsed_secs();
  // Set before the charging check, so time held before the spell reaches Charging also counts
  // towards the length. Only a release, or having no local player, resets it.
  if (!pressed_since->has_value()) *pressed_since = now;
  const float held = now - **pressed_since;

  auto [player, transform, angle, actions] = *own;
  bool charging = false;
  for (auto [caster, state] : spells) {
    if (caster.id == player.value && state == mechanics_core::spell::SpellState::Charging) charging = true;
  }
  if (!charging || !bar) return;
  const auto& slots = (*bar)->slots;
  const std::size_t selected = (*bar)->selected;
  if (selected >= slots.size()) {
    logger.warn("Invalid spell selection index: {} (max: {})", selected, slots.size());
    return;
  }
  const auto& spell = slots[selected].definition;
  for (auto [from, to] : range_lines({transform.translation.x, transform.translation.y}, angle.value, held, spell.range,
                                     spell.cast_time, spell.radius)) {
    lines->line(engine::Vec3::from(from, 0.0f), engine::Vec3::from(to, 0.0f), kPreview);
  }
}

void paint_ice_block(engine::render::ShapePainter& painter, Vec2 at, float t) {
  const engine::Vec3 centre{at.x, at.y, kSlowDepth};
  painter.transform = engine::Transform::from_translation(centre);
  painter.hollow = false;
  painter.color = kIce.with_alpha(0.3f);
  painter.rect({60.0f, 80.0f});
  // Eight spikes; their bases lie along x whatever their direction.
  painter.color = Color::white().with_alpha(0.7f);
  for (int k = 0; k < 8; ++k) {
    const float theta = static_cast<float>(k) * kPi / 4.0f;
    const float c = engine::f32::cos(theta);
    const float s = engine::f32::sin(theta);
    // Each spike swings between 50 and 60 units; adding k shifts the phase so that they do not
    // pulse together.
    const float length = 55.0f + 5.0f * engine::f32::sin(2.0f * t + static_cast<float>(k));
    painter.triangle({25.0f * c - 5.0f, 25.0f * s}, {25.0f * c + 5.0f, 25.0f * s}, {length * c, length * s});
  }
  // Twelve snowflakes drifting around it, drawn with the thickness in force.
  painter.color = Color::white().with_alpha(0.8f);
  constexpr Vec2 kArms[] = {{4.0f, 0.0f}, {2.0f, 3.4641f}, {-2.0f, 3.4641f}, {-4.0f, 0.0f}, {-2.0f, -3.4641f}, {2.0f, -3.4641f}};
  for (int i = 0; i < 12; ++i) {
    const float a = 0.5f * static_cast<float>(i) + 0.5f * t;
    // The transform moves to each flake so that kArms can stay relative to its centre. The factor
    // 1.3 makes x and y run at different rates, so the path is not a circle.
    painter.transform.translation = {at.x + 40.0f * engine::f32::sin(a), at.y + 40.0f * engine::f32::cos(1.3f * a), kSlowDepth};
    for (Vec2 arm : kArms) painter.line({0.0f, 0.0f, 0.0f}, {arm.x, arm.y, 0.0f});
  }
  painter.transform.translation = centre;
  const float pulse = (0.8f + 0.2f * engine::f32::sin(4.0f * t)) * 0.2f;
  painter.color = kIce.with_alpha(pulse);
  painter.hollow = true;
  painter.thickness = 2.0f;
  painter.rect({65.0f, 85.0f});
}

void paint_slow_streaks(engine::render::ShapePainter& painter, Vec2 at, float t, float progress, uint32_t amount) {
  const float w = progress;
  // Full strength up to w = 0.7, then linear to 0 at the end: w = 0.85 gives 0.5.
  const float fade = w <= 0.7f ? 1.0f : (1.0f - w) / 0.3f;
  painter.transform = engine::Transform::from_xyz(at.x, at.y, kSlowDepth);
  painter.color = kStreak.with_alpha(0.6f * fade);
  painter.thickness = 2.0f * (1.0f - w / 2.0f);
  painter.cap = engine::render::Cap::Round;
  for (int i = 0; i < 6; ++i) {
    const float g = static_cast<float>(i) * kPi / 3.0f + 2.0f * t + static_cast<float>(i);
    Vec2 previous{};
    for (int j = 0; j <= 10; ++j) {
      const float s = static_cast<float>(j) / 10.0f;
      const float l = g + s / 2.0f;
      const float r = 35.0f + 15.0f * s + 5.0f * engine::f32::sin(2.0f * l);
      // Along a streak the angle advances half a radian, the radius grows by 15 with a ripple of
      // up to 5, and the tail sinks 20 units.
      const Vec2 point{r * engine::f32::cos(l), r * engine::f32::sin(l) - 20.0f * s};
      if (j > 0) painter.line({previous.x, previous.y, 0.0f}, {point.x, point.y, 0.0f});
      previous = point;
    }
  }
  const uint32_t dots = slow_dots(amount);
  if (dots == 0) return;
  // The orbit widens from 35 to 55 units in two seconds, then jumps back to 35.
  const float orbit = std::fmod(10.0f * t, 20.0f) + 35.0f;
  painter.color = kIce.with_alpha(0.4f * fade);
  painter.hollow = false;
  for (uint32_t k = 0; k < dots; ++k) {
    const float phi = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(dots) + t;
    painter.transform.translation = {at.x + orbit * engine::f32::cos(phi), at.y + orbit * engine::f32::sin(phi), kSlowDepth};
    painter.circle(3.0f * (1.0f - w));
  }
}

void draw_slow(engine::render::ShapePainter painter, engine::Res<SlowEffects> slows, engine::Res<engine::Time<>> time,
               engine::Query<const engine::Transform&> transforms) {
  if (slows->effects.empty()) return;
  const float t = time->elapsed_secs();
  for (const SlowEffect& slow : slows->effects) {
    auto transform = transforms.get(slow.entity);
    // An entity without a transform, such as one that has despawned, is skipped; its record stays
    // until handle_slow_effects expires it.
    if (!transform) continue;
    const float w = (t - slow.started_at) / slow.duration;
    // Written as a negation so that a NaN progress, from 0 / 0, is skipped too.
    if (!(w < 1.0f)) continue;
    const Vec2 at{transform->translation.x, transform->translation.y};
    // The block is given no progress and keeps its strength until it vanishes; only the streaks
    // fade out.
    if (slow.amount >= kStrongSlow) {
      paint_ice_block(painter, at, t);
    } else {
      paint_slow_streaks(painter, at, t, w, slow.amount);
    }
  }
}

void handle_slow_effects(engine::ResMut<SlowEffects> slows, engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                         engine::Res<engine::Time<>> time,
                         engine::Query<engine::Entity, const mechanics_core::player::Player&, const engine::Transform&> players,
                         engine::Query<engine::Entity, const mechanics_core::monster::Monster&, const engine::Transform&> monsters) {
  const float now = time->elapsed_secs();
  for (const auto& hit : hits.read()) {
    const std::optional<uint32_t> amount = slow_amount(hit.kind);
    if (!amount) continue;
    std::optional<engine::Entity> target;
    // The first player in range is taken, not the nearest, and monsters are searched only when no
    // player matched.
    for (auto [entity, player, transform] : players) {
      if (near(transform, hit.pos)) {
        target = entity;
        break;
      }
    }
    if (!target) {
      for (auto [entity, monster, transform] : monsters) {
        if (near(transform, hit.pos)) {
          target = entity;
          break;
        }
      }
    }
    if (!target) continue;
    auto known = std::find_if(slows->effects.begin(), slows->effects.end(), [&](const SlowEffect& s) { return s.entity == *target; });
    if (known != slows->effects.end()) {
      known->started_at = now;
      // A repeated hit restarts the time but never weakens the slow: 40 followed by 20 stays 40.
      known->amount = std::max(known->amount, *amount);
    } else {
      slows->effects.push_back(SlowEffect{*target, now, kSlowSeconds, *amount});
    }
  }
  // Expiry comes after the events, so a hit arriving just as a slow runs out renews the record
  // instead of starting a new one.
  std::erase_if(slows->effects, [&](const SlowEffect& s) { return !(now - s.started_at < s.duration); });
}

}  // namespace game::render::spell
