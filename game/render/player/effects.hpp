#pragma once
// Shapes painted around every living player in every frame: pulsing gold rings around whoever
// holds the treasure in the Hold phase, five white arcs sweeping behind a dashing player, and a
// translucent blue capsule with rising light-blue lines around a meditating one. A treasure holder's
// dash and meditation are drawn behind the sprites (depth -7.0), everyone else's in front (-6.0).

#include <optional>

#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/item/definition.hpp"
#include "core/player/components.hpp"
#include "core/state/game_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/painter.hpp"
#include "engine/time/clock.hpp"

namespace game::render::player {

inline constexpr float kEffectDepth = -6.0f;
inline constexpr float kTreasureDepth = -7.0f;

// Whether an inventory holds a treasure: the first slot whose item's definition is of kind
// Treasure (ids without a definition are passed over).
bool holds_treasure(const mechanics_core::common::Inventory& inventory, const mechanics_core::item::ItemDefinitions& items);

// The phases of the effects at t seconds since start-up.
struct EffectClock {
  float pulse = 1.0f;         // 0.7 + 0.3 sin 2t
  float dash[5] = {};         // the five arcs' places in their half-second sweep
  float meditation = 0.0f;    // c: the place in the 4-second cycle, 0..1
  float lines[5] = {};        // the five rising lines' places in their cycle
  float capsule_height = 0;   // H: the height of the capsule's middle (negative while its circles overlap)
  static EffectClock at(float t);
};

void paint_treasure(engine::render::ShapePainter& painter, engine::Vec2 at, const EffectClock& clock);
void paint_dash(engine::render::ShapePainter& painter, engine::Vec2 at, float z, float angle, const EffectClock& clock);
void paint_meditation(engine::render::ShapePainter& painter, engine::Vec2 at, float z, const EffectClock& clock);

void draw_alive_players(
    engine::render::ShapePainter painter, engine::Res<engine::Time<>> time,
    std::optional<engine::Res<engine::State<mechanics_core::state::RoundState>>> round,
    std::optional<engine::Res<mechanics_core::item::ItemDefinitions>> items,
    engine::Query<const engine::Transform&, const mechanics_core::common::Angle&, const mechanics_core::player::PlayerState&,
                  const mechanics_core::player::Player&, const mechanics_core::common::Inventory*,
                  engine::Without<mechanics_core::player::Dead>>
        players);

}  // namespace game::render::player
