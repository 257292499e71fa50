/*
 * Runs the swings of monsters that the chase has left in the Attacking state. Each one first waits
 * out its cooldown, then its target is checked again, since the player may have moved, died or
 * changed map since the chase succeeded. The damage is rolled here and travels on the spawned
 * sensor, so the later hit needs no roll of its own.
 */
#include "core/monster/ai/melee.hpp"

#include <algorithm>

#include "core/collisions/collider.hpp"
#include "core/network/replication.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::monster::ai {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::ai"};

}  // namespace

float monster_melee_cooldown_secs(uint32_t attack_speed) {
  // The floor of 1 keeps the divisor above zero: speed 0 waits 10 s, speed 20 waits 0.5 s.
  return 10.0f / engine::to_f32(std::max<uint32_t>(attack_speed, 1));
}

uint32_t monster_melee_damage(uint32_t physical_attack, int32_t variance, bool critical) {
  // 64 bits hold the sum and its double without wrapping. Attack 5 with variance -10 gives -5,
  // raised to 1, and a critical makes it 2; results past the uint32_t maximum stop there.
  const int64_t rolled = std::max<int64_t>(int64_t{physical_attack} + variance, 1);
  const int64_t damage = critical ? rolled * 2 : rolled;
  return damage > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(damage);
}

void melee_attack_system(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time, RoundStateRes round,
    LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, const engine::Transform&, const MonsterState&, const MonsterSize&,
                  const map::MapMarker&, const MonsterTarget*, const common::Stats&, const common::Angle&,
                  common::AttackTimer&>
        monsters,
    network::ServerEventWriter<common::MeleeSwingEvent> clients, engine::Res<map::MapMarkerDB> markers) {
  if (in_learn(round)) return;
  for (auto [entity, monster, transform, state, size, marker, target, stats, angle, timers] : monsters) {
    if (state != MonsterState::Attacking) continue;
    if (!timers.get().cooldown.finished()) {
      // Time counts only while the monster is Attacking, and the step that finishes the cooldown
      // does not swing yet; the next one does.
      timers->cooldown.tick(time->delta());
      continue;
    }
    if (!target) continue;
    const std::optional<engine::Vec3> at = living_player_in(players, target->value, marker.value);
    if (!at || (*at - transform.translation).length() > kAttackRange) continue;

    // Restarted only once the target has passed the checks, so a missed chance costs no cooldown.
    timers->cooldown = *engine::Timer::from_seconds(monster_melee_cooldown_secs(stats.attack_speed), engine::TimerMode::Once);
    const engine::Vec3 here = transform.translation;
    const float a = angle.value;
    const engine::Vec3 hit{here.x + kMeleeReach * engine::f32::cos(a), here.y + kMeleeReach * engine::f32::sin(a), 0.0f};

    const int32_t variance = engine::random::range<int32_t>(-10, 11);
    const uint32_t roll = engine::random::range<uint32_t>(0, 100);
    // The roll is 0 to 99, so a chance of 0 is raised to 5 and rolls 0 to 4 are critical.
    const bool critical = roll < std::max(stats.crit_chance, kMinCritChance);
    const uint32_t damage = monster_melee_damage(stats.physical_attack, variance, critical);
    logger.info("Monster {} attacking: base {}, variance {}, crit {}, final damage {}", monster.value,
                stats.physical_attack, variance, critical, damage);

    network::send_event_in_map(marker.value, common::MeleeSwingEvent{monster.value, {here.x, here.y}}, clients, *markers);
    namespace l = collisions::layers;
    commands
        .spawn(engine::Transform::from_translation(hit), common::MeleeAttack{entity, damage, critical},
               map::MapMarker{marker.value},
               common::MeleeAttackTimer{*engine::Timer::from_seconds(kMeleeSensorSecs, engine::TimerMode::Once)},
               network::Replicated{})
        .insert(collisions::Collider{collisions::ColliderShape::Capsule{size.value.first, size.value.second}, l::kAttack,
                                     0x1b, true});
  }
}

}  // namespace mechanics_core::monster::ai
