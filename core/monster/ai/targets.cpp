/*
 * Once per run, each monster that is not casting gets its target re-checked: keep it, replace it
 * with the nearest player, or hand it to the last attacker. Components are added and removed
 * through commands, while MonsterState and MonsterAI are written in place, so later steps pass the
 * decision along in locals (chosen, current, lost). The small systems at the end tick the decision
 * pause and forget attackers who are no longer living players.
 */
#include "core/monster/ai/targets.hpp"

#include <limits>

#include "engine/log/log.hpp"

namespace mechanics_core::monster::ai {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::ai"};

}  // namespace

// Without a RoundState resource the answer is false, so monsters hunt as usual.
bool in_learn(const RoundStateRes& round) { return round && (*round)->get().is<state::round_state::Learn>(); }

// A dead player, a vanished entity, a non-player and a player on another map all give the same
// nullopt.
std::optional<engine::Vec3> living_player_in(const LivingPlayers& players, engine::Entity target, std::string_view map) {
  auto found = players.get(target);
  if (!found) return std::nullopt;
  auto [entity, player, transform, marker] = *found;
  if (marker.value != map) return std::nullopt;
  return transform.translation;
}

void update_monster_targets(
    engine::Commands commands, engine::Local<ChaseCandidates> candidates, RoundStateRes round, LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, MonsterAI&, const engine::Transform&, const MonsterAggroRange&,
                  MonsterState&, const map::MapMarker&, const common::LastAttacker*, const common::AttackTimer&,
                  const MonsterTarget*, const common::Casting*, engine::Without<player::Player>>
        monsters) {
  const bool learn = in_learn(round);
  // The players are walked once, for the first monster that searches; nothing moves them during
  // this system (its changes to the world wait in the commands).
  std::vector<ChaseCandidates::Candidate>& searchable = candidates->players;
  // The Local outlives the run, and its entries point at map names inside components, so last
  // run's pointers must go before anything reads them.
  searchable.clear();
  bool walked = false;
  for (auto [entity, monster, ai, transform, aggro, state, marker, last_attacker, attack_timer, target, casting] :
       monsters) {
    // 1. A casting monster keeps what it has.
    if (casting || state.get() == MonsterState::Casting) continue;

    // 2. Nobody is chased while spells are learned.
    if (learn) {
      // Only monsters holding a target are touched here. The id is reset on the spot because the
      // continue skips the update at the end of the loop.
      if (target) {
        commands.entity(entity).remove<MonsterTarget>();
        state.set_if_neq(MonsterState::Idle);
        ai->target_id.reset();
      }
      continue;
    }

    const engine::Vec3 here = transform.translation;
    const std::string& map = marker.value;

    // 3. The effective range.
    float range = aggro.value;
    // Being attacked outranks having a target. With an aggro value of 100 the range is 200 after
    // an attack, 150 with just a target, and 100 otherwise.
    if (last_attacker) {
      range = aggro.value * 2.0f;
    } else if (target) {
      range = aggro.value * 1.5f;
    }
    const bool had_target = target != nullptr;
    // What this run settles on: the target, and whether it changed.
    std::optional<engine::Entity> chosen = target ? std::optional{target->value} : std::nullopt;
    float current = std::numeric_limits<float>::max();

    // 4. Keep the target while it is a living player of this map within reach.
    bool lost = !had_target;
    if (had_target) {
      const std::optional<engine::Vec3> at = living_player_in(players, target->value, map);
      const float d = at ? (*at - here).length() : 0.0f;
      // The extra 30% keeps a target at the edge from being dropped and found again: at range 150
      // it is held up to 195, while a search reaches less than 150.
      if (!at || d > range * 1.3f) {
        lost = true;
      } else {
        current = d;
        if (d <= kAttackRange) {
          // While the melee cooldown runs, the state stays as it was.
          if (attack_timer.cooldown.finished()) state.set_if_neq(MonsterState::Attacking);
        } else {
          state.set_if_neq(MonsterState::Chasing);
        }
      }
    }

    // 5. Search the nearest living player of this map strictly within range.
    if (lost) {
      commands.entity(entity).remove<MonsterTarget>();
      chosen.reset();
      std::optional<engine::Entity> best;
      float best_distance = range;
      // A flag rather than a test for an empty list, so that a world without living players is
      // also walked just once.
      if (!walked) {
        for (auto [player_entity, player, player_transform, player_marker] : players) {
          searchable.push_back({player_entity, player_transform.translation, &player_marker.value});
        }
        walked = true;
      }
      for (const ChaseCandidates::Candidate& candidate : searchable) {
        if (*candidate.map != map) continue;
        const float d = (candidate.translation - here).length();
        // Strictly nearer wins, so of two players equally far the first one walked is kept.
        if (d < best_distance) {
          best_distance = d;
          best = candidate.entity;
        }
      }
      if (best) {
        commands.entity(entity).insert(MonsterTarget{*best});
        chosen = best;
        state.set_if_neq(MonsterState::Chasing);
        logger.info("Monster {} acquiring new target entity: {:?}", monster.value, *best);
      } else {
        state.set_if_neq(MonsterState::Idle);
      }
    }

    // 6. The last attacker.
    if (last_attacker) {
      const engine::Entity attacker = last_attacker->value;
      // An attacker on another map is still a living player, so he is remembered but not chased.
      if (!players.contains(attacker)) {
        commands.entity(entity).remove<common::LastAttacker>();
      } else {
        const std::optional<engine::Vec3> at = living_player_in(players, attacker, map);
        // The attacker is taken at any distance here and overrides what the search just found.
        if (!had_target) {
          if (at) {
            commands.entity(entity).insert(MonsterTarget{attacker});
            chosen = attacker;
            state.set_if_neq(MonsterState::Chasing);
            logger.info("Monster {} targeting attacker entity: {:?}", monster.value, attacker);
          }
        } else if (at && attacker != target->value) {
          const float a = (*at - here).length();
          // With range 200, a target beyond 150 yields to an attacker nearer than 200; a target at
          // 100 yields only to one nearer than 80. A target lost in this run left current at its
          // maximum, so it counts as far.
          if (a < range && (current > 0.75f * range || a < 0.8f * current)) {
            commands.entity(entity).insert(MonsterTarget{attacker});
            chosen = attacker;
            state.set_if_neq(MonsterState::Chasing);
            logger.info("Monster {} switching to attacker entity: {:?}", monster.value, attacker);
          }
        }
      }
    }

    // The path planner chases by player id.
    std::optional<uint64_t> target_id;
    if (chosen) {
      if (auto found = players.get(*chosen)) target_id = std::get<1>(*found).value;
    }
    // Compared first, so the component is written only when the id differs.
    if (ai.get().target_id != target_id) ai->target_id = target_id;
  }
}

void tick_monster_cooldowns(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<MonsterAI&> monsters) {
  for (engine::Mut<MonsterAI> ai : monsters) ai->decision_cooldown.tick(time->delta());
}

// Also reaches casting monsters and the Learn phase, which update_monster_targets leaves before
// its own check of the attacker.
void cleanup_invalid_last_attackers(engine::Commands commands,
                                    engine::Query<engine::Entity, const common::LastAttacker&, engine::With<Monster>> monsters,
                                    LivingPlayers players) {
  for (auto [entity, attacker] : monsters) {
    if (!players.contains(attacker.value)) commands.entity(entity).remove<common::LastAttacker>();
  }
}

}  // namespace mechanics_core::monster::ai
