#pragma once
// Two pictures of the spell renderer painted anew every frame:
//
// - Slows: a hit that lowers its target's speed shows around the slowed player (or, if no player
//   is within 50 units of the hit, monster) for 3 seconds after the last such hit: light-blue
//   streaks spiralling outwards with up to three orbiting dots, fading over the last 30 %; a strong
//   slow (80 or more) is an ice block with spikes and drifting snowflakes instead.
// - The range preview: while the own player holds the ability button with one of his spells
//   charging, 31 faint grey lines show the band the selected spell will sweep, as wide as its
//   diameter and growing to its full range over its cast time (at once for a spell without one).

#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/character.hpp"
#include "core/monster/components.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/painter.hpp"
#include "engine/time/clock.hpp"
#include "game/input/keybindings.hpp"
#include "game/ui/hud/center/spell_bar.hpp"

namespace game::render::spell {

inline constexpr float kSlowDepth = -1.0f;
inline constexpr float kSlowSeconds = 3.0f;
inline constexpr uint32_t kStrongSlow = 80;

struct SlowEffect {
  engine::Entity entity;       // the slowed player or monster
  float started_at = 0.0f;     // app clock seconds of the first or latest hit
  float duration = kSlowSeconds;
  uint32_t amount = 0;         // the strongest slow since it began
};

struct SlowEffects {
  std::vector<SlowEffect> effects;  // in the order they began, one per entity
};

// The speed a hit lowers, if it is a slowing hit.
std::optional<uint32_t> slow_amount(const mechanics_core::spell::EffectKind& kind);

// The number of dots around an ordinary slow: amount / 20, at most 5.
uint32_t slow_dots(uint32_t amount);

// The charge of the preview after `held` seconds of a spell with that cast time: 0..1; a spell
// without a cast time (0, negative or not a number) is fully charged at once.
float range_charge(float held, float cast_time);

// The 31 lines of the range preview: each pair is a line's start and end.
std::vector<std::pair<engine::Vec2, engine::Vec2>> range_lines(engine::Vec2 player, float angle, float held, float range,
                                                               float cast_time, float radius);

void paint_ice_block(engine::render::ShapePainter& painter, engine::Vec2 at, float t);
void paint_slow_streaks(engine::render::ShapePainter& painter, engine::Vec2 at, float t, float progress, uint32_t amount);

using LocalPlayerAim =
    engine::Query<const mechanics_core::player::Player&, const engine::Transform&, const mechanics_core::common::Angle&,
                  const input::PlayerActionState&, engine::With<mechanics_core::network::LocalPlayer>>;

void draw_range(engine::ResMut<engine::render::WorldLines> lines, std::optional<engine::Res<ui::hud::center::SpellBar>> bar,
                engine::Query<const mechanics_core::spell::SpellCaster&, const mechanics_core::spell::SpellState&> spells,
                LocalPlayerAim local, engine::Res<engine::Time<>> time, engine::Local<std::optional<float>> pressed_since);

void draw_slow(engine::render::ShapePainter painter, engine::Res<SlowEffects> slows, engine::Res<engine::Time<>> time,
               engine::Query<const engine::Transform&> transforms);

void handle_slow_effects(engine::ResMut<SlowEffects> slows, engine::EventReader<mechanics_core::spell::SpellCollisionEvent> hits,
                         engine::Res<engine::Time<>> time,
                         engine::Query<engine::Entity, const mechanics_core::player::Player&, const engine::Transform&> players,
                         engine::Query<engine::Entity, const mechanics_core::monster::Monster&, const engine::Transform&> monsters);

}  // namespace game::render::spell
