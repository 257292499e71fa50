/*
 * Takes a monster from zero health to removal in three systems linked by the Killed mark and
 * KillEvent. health_status marks and announces, handle_xp_distribution looks up the victim's
 * definition and pays the killer or his team, and handle_monster_death removes what is marked and
 * sends its drops. The victim's components must still exist when experience is handed out, so the
 * despawn may only take effect after that step.
 */
#include "core/monster/death.hpp"

#include <vector>

#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::monster {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster"};

// One team member due a share, copied out of the query because the amount is known only after all
// of them have been counted.
struct Receiver {
  engine::Entity entity;
  uint64_t id;
  uint32_t level;
};

// The sum wraps at 32 bits instead of saturating: 4294967295 plus 1 gives 0.
void add_xp(engine::Mut<player::PlayerXP> xp, uint32_t gain) { xp->value = engine::wrapping_add(xp.get().value, gain); }

}  // namespace

float level_modifier(uint32_t player_level, uint32_t monster_level) {
  // Each level the monster is ahead adds 5 %: player 5 against monster 9 gives 1 + 0.05 × 4 = 1.2,
  // and a lead of 10 reaches the cap.
  if (player_level < monster_level) {
    const float difference = engine::to_f32(monster_level) - engine::to_f32(player_level);
    return engine::min(1.0f + 0.05f * engine::min(difference, 10.0f), 1.5f);
  }
  // Equal levels already give 0.8, not 1. Player 10 against monster 5 has ratio 0.5 and gets about
  // 0.35.
  const float ratio = engine::to_f32(monster_level) / engine::to_f32(player_level);
  return engine::max(0.8f * engine::f32::pow(ratio, 1.2f), 0.2f);
}

// Four members give 1.12; the cap is reached at five.
float team_bonus(uint32_t members) { return 1.0f + engine::min(0.03f * engine::to_f32(members), 0.15f); }

uint32_t truncate_xp(float value) { return engine::saturating_cast<uint32_t>(value); }

void health_status(engine::Commands commands,
                   engine::Query<engine::Entity, const common::Health&, const common::LastAttacker*,
                                 const engine::Transform&, const common::Angle&, const MonsterName&,
                                 engine::With<Monster>, engine::Without<Killed>>
                       monsters,
                   engine::EventWriter<common::KillEvent> kills,
                   network::ServerEventWriter<MonsterKillEvent> clients) {
  for (auto [entity, health, attacker, transform, angle, name] : monsters) {
    if (health.current != 0) continue;
    // Once applied, the mark takes the monster out of this query, so its death is not announced
    // again.
    commands.entity(entity).insert(Killed{});
    logger.info("Sending kill event for monster {}", name.value);
    kills.send(common::KillEvent{attacker ? attacker->value : engine::Entity::null(), entity});
    clients.broadcast(MonsterKillEvent{transform, angle.value, name.value});
  }
}

void handle_xp_distribution(
    engine::EventReader<common::KillEvent> kills, engine::Res<MonsterDefinitions> definitions,
    std::optional<engine::Res<team::Teams>> teams,
    engine::Query<const Monster&, const MonsterDefId&, const map::MapMarker&> victims,
    engine::Query<engine::Entity, const player::Player&, player::PlayerXP&, const common::Level&, const map::MapMarker&,
                  engine::Without<player::Dead>>
        players) {
  for (const common::KillEvent& kill : kills.read()) {
    // 1. Only monster kills give experience.
    auto victim = victims.get(kill.target);
    if (!victim) continue;
    const uint32_t def_id = std::get<1>(*victim).value;
    // 2.
    const MonsterDefinition* definition = definitions->at(def_id);
    // Skips this kill only; the remaining events are still handled.
    if (!definition) {
      logger.error("Monster definition not found for ID: {}", def_id);
      continue;
    }
    const uint32_t xp = definition->xp;
    const uint32_t monster_level = definition->level;
    // 3. The killer must be a living player.
    auto killer = players.get(kill.killer);
    // A killer who has died meanwhile ends the matter here, before the team look-up, so his living
    // team mates get nothing either.
    if (!killer) continue;
    auto [killer_entity, killer_player, killer_xp, killer_level, killer_map] = *killer;

    // 4. Solo without a team.
    const team::Team* team = teams ? (*teams)->team_of(killer_player.value) : nullptr;
    // Null covers both a world without the Teams resource and a killer in no team.
    if (!team) {
      const float modifier = level_modifier(killer_level.value, monster_level);
      const uint32_t gain = truncate_xp(engine::to_f32(xp) * modifier);
      logger.debug("Adding {} exp to solo player {} (level {}, monster level {}, modifier {:.2})", gain,
                   killer_player.value, killer_level.value, monster_level, engine::display(modifier));
      add_xp(killer_xp, gain);
      continue;
    }

    // 6. Shared with the living team mates on the killer's map.
    const std::string killer_map_name = killer_map.value;
    // The killer has no special place here: he gets a share as one of the members and must pass
    // the same tests.
    std::vector<Receiver> eligible;
    for (const team::TeamMember& member : team->members) {
      if (!member.connected()) continue;
      for (auto [entity, player, player_xp, level, marker] : players) {
        if (player.value != member.client_id) continue;
        if (marker.value == killer_map_name) eligible.push_back({entity, player.value, level.value});
        // The first living player with this client id settles the member, even when his map
        // differs.
        break;
      }
    }
    // Also keeps the divisions by n below from meeting 0.
    if (eligible.empty()) continue;
    const auto n = static_cast<uint32_t>(eligible.size());
    uint32_t sum = 0;
    for (const Receiver& r : eligible) sum = engine::wrapping_add(sum, r.level);
    const float average = engine::to_f32(sum) / engine::to_f32(n);
    // The average is cut to a whole level: 4.5 counts as 4.
    const uint32_t team_level = truncate_xp(average);
    const uint32_t total =
        truncate_xp(engine::to_f32(xp) * level_modifier(team_level, monster_level) * team_bonus(n));
    // Rounded up, so the shares may exceed the total. For 100 xp, monster level 9 and members of
    // level 4 and 6, the total is 100 × 1.2 × 1.06, cut to 127, and each member gets 64.
    const uint32_t each = truncate_xp(engine::f32::ceil(engine::to_f32(total) / engine::to_f32(n)));
    logger.info("Team XP: {} members, avg lvl {:.1}, monster lvl {}, {} exp each", n, engine::display(average),
                monster_level, each);
    for (const Receiver& r : eligible) {
      // Dereferenced unchecked: the entity came from this same query and nothing in this function
      // removes it.
      auto receiver = players.get(r.entity);
      add_xp(std::get<2>(*receiver), each);
      logger.info("Added {} exp to team member {} (level {})", each, r.id, r.level);
    }
  }
}

void handle_monster_death(engine::Commands commands,
                          engine::Query<engine::Entity, const Monster&, const engine::Transform&,
                                        const common::Inventory&, const map::MapMarker&, const common::Casting*,
                                        engine::With<Killed>>
                              killed,
                          engine::Query<engine::Entity, engine::With<spell::Spell>,
                                        engine::Without<spell::SpellInitialPosition>>
                              unlaunched,
                          engine::EventWriter<item::DropItemsEvent> drops) {
  for (auto [entity, monster, transform, inventory, marker, casting] : killed) {
    if (casting && unlaunched.contains(casting->value)) commands.entity(casting->value).despawn_recursive();
    // The log line and the drop event still read the monster's components, which relies on the
    // despawn being queued rather than immediate.
    commands.entity(entity).despawn_recursive();
    logger.info("🪦 Monster {} cleaned up and despawned", monster.value);
    // The entity may be gone when this is read, so the event carries items, balance and position
    // itself.
    drops.send(item::DropItemsEvent{inventory.items, inventory.balance, entity, transform.translation});
  }
}

}  // namespace mechanics_core::monster
