#pragma once
// Pool regeneration and meditation. A living player's health, mana and stamina refill by a rate
// per step that depends on the pool's regen value and the attributes (mana ten and stamina twenty
// times as fast while meditating). Progress is counted in rate-milliseconds: each step adds
// rate × step_ms, and every 12,500 make one point. At the 1/128 s step, step_ms is 7.

#include <cstdint>

#include "core/common/attributes.hpp"
#include "core/common/pool.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::player {

inline constexpr uint32_t kRegenPerPoint = 12'500;

// The step's length in whole milliseconds, truncated: 7 at 1/128 s.
uint32_t step_millis(engine::Duration step);

// Rates per step (u32, product first, divided by 100 last).
uint32_t health_regen_rate(const common::Pool& health, const common::Attributes& attributes);
uint32_t mana_regen_rate(const common::Pool& mana, const common::Attributes& attributes, bool meditating);
uint32_t stamina_regen_rate(const common::Pool& stamina, const common::Attributes& attributes, bool meditating);

// One step of regeneration: nothing for a full pool; else the accumulator grows by rate × step_ms
// and whole points move from it into `current`, never past `max`. Returns whether it changed.
bool regenerate_step(common::Pool& pool, uint32_t rate, uint32_t step_ms);

void health_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                         engine::Query<common::Health&, const common::Attributes&, engine::With<Player>,
                                       engine::Without<Dead>>
                             players);
void mana_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                       engine::Query<common::Mana&, const common::Attributes&, const PlayerState&,
                                     engine::With<Player>, engine::Without<Dead>>
                           players);
void stamina_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<common::Stamina&, const common::Attributes&, const PlayerState&,
                                        engine::With<Player>, engine::Without<Dead>>
                              players);

// StateChange toggles meditation: Idle, Moving or Casting start it, Meditating ends it. A client
// cannot end Dashing, Attacking or Paralized this way (their timers end them), so a request from
// those states is ignored.
void apply_meditation(engine::EventReader<network::FromClient<StateChange>> requests,
                      engine::Query<const Player&, PlayerState&, engine::Without<Dead>> players);

}  // namespace mechanics_core::player
