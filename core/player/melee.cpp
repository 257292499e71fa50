/*
 * Turns melee requests into short-lived sensor entities and runs the timers around them. Damage
 * and critical hit are settled when the swing starts and travel on the sensor, so later changes to
 * the attacker's stats do not alter them. AttackTimer holds two independent timers: the cooldown,
 * restarted by each swing, decides when the next may start, while attack_state decides how long
 * the player stays Attacking.
 */
#include "core/player/melee.hpp"

#include <cmath>

#include "core/player/colliders.hpp"
#include "engine/math/numeric.hpp"
#include "engine/math/quat.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::player {

float melee_cooldown_secs(uint32_t attack_speed) {
  // The conversion to float comes before the division, so that an attack speed of 50 adds 0.5
  // instead of 0, giving 0.8 / 1.5, about 0.53 s.
  return 0.8f / (1.0f + static_cast<float>(attack_speed) / 100.0f);
}

void handle_melee(engine::Commands commands, engine::EventReader<network::FromClient<Melee>> swings,
                  engine::Query<engine::Entity, const Player&, PlayerState&, common::AttackTimer&, common::Stamina&,
                                const common::Stats&, const engine::Transform&, const common::Angle&,
                                const map::MapMarker&, engine::Without<Dead>>
                      players,
                  network::ServerEventWriter<common::MeleeSwingEvent> clients, engine::Res<map::MapMarkerDB> markers) {
  for (const auto& swing : swings.read()) {
    for (auto [entity, player, state, timers, stamina, stats, transform, angle, marker] : players) {
      if (player.value != swing.client_id) continue;
      const PlayerState now = state.get();
      if (now == PlayerState::Casting || now == PlayerState::Meditating) continue;
      if (!timers.get().cooldown.finished()) continue;
      // Comes last among the checks because it also takes the stamina: a swing refused for its
      // state or cooldown must cost nothing.
      if (!stamina->try_spend(kSwingCost)) continue;

      if (now != PlayerState::Paralized) state.set_if_neq(PlayerState::Attacking);
      timers->cooldown = engine::Timer::from_seconds(melee_cooldown_secs(stats.attack_speed), engine::TimerMode::Once)
                             .value_or(engine::Timer());

      const float a = angle.value;
      const engine::Vec3 at = transform.translation;
      // The angle is in radians from the x axis. A player at (100, 200) facing angle 0 puts the
      // sensor at (150, 200).
      const engine::Vec3 point{at.x + kSwingReach * std::cos(a), at.y + kSwingReach * std::sin(a), 0.0f};
      const uint32_t roll = engine::random::range<uint32_t>(0, 100);
      // The comparison is strict, so a chance of 0 is never critical and a chance of 30 is
      // critical on rolls 0 to 29.
      const bool critical = stats.crit_chance > roll;
      uint32_t damage = engine::saturating_add(stats.physical_attack, kSwingBaseDamage);
      // A critical hit doubles the sum, base damage included: physical_attack 15 gives 40, or 80
      // when critical. Saturation holds extreme values at the maximum instead of wrapping to a
      // small hit.
      if (critical) damage = engine::saturating_add(damage, damage);

      network::send_event_in_map(marker.value, common::MeleeSwingEvent{player.value, {at.x, at.y}}, clients, *markers);

      commands
          .spawn(common::MeleeAttackTimer{*engine::Timer::from_seconds(kSensorSecs, engine::TimerMode::Once)},
                 common::MeleeAttack{entity, damage, critical},
                 engine::Transform::from_translation(point).with_rotation(engine::Quat::from_rotation_z(a)),
                 map::MapMarker{marker.value})
          .insert(melee_sensor_collider());
    }
  }
}

void tick_attack_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<common::AttackTimer&> cooldowns,
                        engine::Query<engine::Entity, common::MeleeAttackTimer&> sensors) {
  const engine::Duration dt = time->delta();
  for (engine::Mut<common::AttackTimer> timers : cooldowns) timers->cooldown.tick(dt);
  for (auto [sensor, lifetime] : sensors) {
    if (lifetime->value.tick(dt).finished()) commands.entity(sensor).despawn_recursive();
  }
}

void reset_attack_state(engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<PlayerState&, common::AttackTimer&, engine::With<Player>, engine::Without<Dead>>
                            players) {
  const engine::Duration dt = time->delta();
  for (auto [state, timers] : players) {
    if (state.get() != PlayerState::Attacking) continue;
    // Advances only while the player is Attacking; if another state interrupts, the progress stays
    // in the timer.
    if (!timers->attack_state.tick(dt).finished()) continue;
    *state = PlayerState::Idle;
    // The same timer serves every attack, so it is rewound here to give the next one its full
    // time.
    timers->attack_state.reset();
  }
}

}  // namespace mechanics_core::player
