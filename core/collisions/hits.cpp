/*
 * Turns collision events into melee damage. Each event is sorted into sensor and target, the swing
 * is spent, and the player and monster markers of both sides decide whether the hit counts. Only
 * then does melee_damage work out the amount, which is taken from the target's health and sent out
 * under the map marker of the sensor.
 */
#include "core/collisions/hits.hpp"

#include <optional>

#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::collisions {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::collisions"};

}  // namespace

uint32_t melee_damage(uint32_t damage, uint32_t physical_defense, bool friendly) {
  // Damage 10 against defence 5 loses 5 / 2 = 2 in integer division and leaves 8, or 4 for a team
  // mate.
  uint32_t base = engine::saturating_sub(damage, physical_defense / 2);
  if (base == 0) base = 1;
  // The halving comes after the floor of 1, so a friendly hit with base 1 ends at 0.
  return friendly ? base / 2 : base;
}

void melee_attack_collisions(
    engine::Commands commands,
    engine::Query<engine::Entity, const common::MeleeAttack&, const engine::Transform&, const map::MapMarker&> hits,
    engine::EventReader<CollisionEvent> events, network::ServerEventWriter<spell::MeleeCollisionEvent> clients,
    engine::Query<engine::Entity, common::Health&, const common::Stats&, const player::Player*,
                  const monster::Monster*, const player::PlayerTeam*>
        targets,
    engine::Res<map::MapMarkerDB> markers) {
  for (const CollisionEvent& event : events.read()) {
    engine::Entity target;
    engine::Entity sensor_entity;
    // The sensor may be on either side of the event; if both sides are swings, entity_a counts as
    // the sensor.
    if (hits.contains(event.entity_a)) {
      sensor_entity = event.entity_a;
      target = event.entity_b;
    } else if (hits.contains(event.entity_b)) {
      sensor_entity = event.entity_b;
      target = event.entity_a;
    } else {
      continue;
    }
    const auto hit = hits.get(sensor_entity);
    const auto& [sensor, attack, transform, marker] = *hit;
    if (target == attack.attacker) continue;
    // The swing is spent before the target is examined, so a target without health or one that may
    // not be hit uses it up too.
    commands.entity(sensor).despawn_recursive();

    bool attacker_is_player = false;
    bool attacker_is_monster = false;
    std::optional<team::TeamId> attacker_team;
    // An attacker that no longer matches the query leaves both flags false, and the hit is then
    // refused below.
    if (auto attacker = targets.get(attack.attacker)) {
      const auto& [entity, health, stats, player, monster, team] = *attacker;
      attacker_is_player = player != nullptr;
      attacker_is_monster = monster != nullptr;
      if (team) attacker_team = team->value;
    }

    auto victim = targets.get(target);
    if (!victim) continue;
    auto& [entity, health, stats, player, monster, team] = *victim;
    const bool target_is_player = player != nullptr;
    const bool target_is_monster = monster != nullptr;
    bool allowed = false;
    if (attacker_is_player && !attacker_is_monster) {
      allowed = target_is_player != target_is_monster;  // players hit players and monsters
    } else if (!attacker_is_player && attacker_is_monster) {
      allowed = target_is_player && !target_is_monster;  // monsters hit only players
    }
    if (!allowed) continue;

    // Both sides need a team for this: if either has none, the hit does full damage.
    const bool friendly = attacker_team && team && *attacker_team == team->value;
    const uint32_t damage = melee_damage(attack.damage, stats.physical_defense, friendly);
    if (friendly) {
      logger.info("Friendly fire melee: reduced damage from {} to {}", melee_damage(attack.damage, stats.physical_defense, false),
                  damage);
    }
    health->current = engine::saturating_sub(health.get().current, damage);
    commands.entity(target).insert(common::LastAttacker{attack.attacker});
    // The event carries the computed damage, not the health lost: 8 damage to a target with 3
    // health is still sent as 8.
    network::send_event_in_map(
        marker.value,
        spell::MeleeCollisionEvent{uint64_t{attack.attacker.index}, {transform.translation.x, transform.translation.y},
                                   0.0f, attack.critical, damage},
        clients, *markers);
  }
}

}  // namespace mechanics_core::collisions
