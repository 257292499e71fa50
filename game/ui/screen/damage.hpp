#pragma once
// Damage numbers and the stamina warning: short-lived texts in the world.
//
// Every hit the server reports with damage above 0 shows its damage near the hit, rising 50 units
// and fading out within about half a second (critical melee hits red and larger); spell hits are
// never critical. When the local player asks to dash or swing with 9 stamina or less, "no-stamina"
// appears beside him, follows him and fades over 1.5 s (one at a time; a new one replaces it).
//
// The scatter of damage numbers comes from DamageNumberRandom, which tests replace.

#include <cstdint>
#include <functional>

#include "core/common/pool.hpp"
#include "core/network/local_player.hpp"
#include "core/player/events.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"
#include "engine/ui/node.hpp"
#include "game/ui/plugin.hpp"
#include "game/ui/screen/screen.hpp"

namespace game::ui::screen {

// Resource: 32-bit random words for the damage numbers' offsets (the thread's generator by
// default).
struct DamageNumberRandom {
  std::function<uint32_t()> next_u32;
  static DamageNumberRandom system();
};

// Each frame: a number for every spell and melee hit of the frame with damage above 0.
void spawn_damage_numbers(engine::Commands commands,
                          engine::EventReader<mechanics_core::spell::SpellCollisionEvent> spell_hits,
                          engine::EventReader<mechanics_core::spell::MeleeCollisionEvent> melee_hits,
                          engine::Res<UiFonts> fonts, engine::ResMut<DamageNumberRandom> random);

// One damage number at (x, y), scattered by two draws: x − 30 … x + 10, y − 5 … y + 45.
void spawn_damage_text(engine::Commands& commands, const UiFonts& fonts, DamageNumberRandom& random, uint32_t damage,
                       bool critical, float x, float y);

// Each frame: rising texts move from their origin by their travel over their life.
void update_damage_numbers(engine::Res<engine::Time<>> time,
                           engine::Query<engine::Entity, FloatingText&, engine::Transform&, engine::With<engine::ui::Text2d>>
                               texts);

// Each frame: the warning when the local player dashed or swung with 9 stamina or less.
void spawn_stamina_feedback(
    engine::Commands commands, engine::EventReader<mechanics_core::player::DashDirection> dashes,
    engine::EventReader<mechanics_core::player::Melee> melees,
    engine::Query<const engine::Transform&, const mechanics_core::common::Stamina&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Query<engine::Entity, engine::With<StaminaFeedbackMarker>> old, engine::Res<UiFonts> fonts,
    engine::Res<engine::fluent::Localization> l10n);

// Each frame: the warning follows the local player, rises and fades; removed when its time is up.
void update_stamina_feedback(
    engine::Commands commands, engine::Res<engine::Time<>> time,
    engine::Query<const engine::Transform&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Query<engine::Entity, engine::Transform&, FloatingText&, engine::ui::TextColor&,
                  engine::With<StaminaFeedbackMarker>, engine::Without<mechanics_core::network::LocalPlayer>>
        warnings);

}  // namespace game::ui::screen
