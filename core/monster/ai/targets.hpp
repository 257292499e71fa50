#pragma once
// Which player each monster is after, and the coarse state that follows from it (Idle, Chasing,
// Attacking); the AI's decision pause; and last attackers that are no longer worth chasing.

#include <optional>
#include <string>
#include <vector>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/components.hpp"
#include "core/player/components.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/states.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::ai {

// Within this distance a monster swings instead of chasing (world units, inclusive).
inline constexpr float kAttackRange = 70.0f;

using RoundStateRes = std::optional<engine::Res<engine::State<state::RoundState>>>;
bool in_learn(const RoundStateRes& round);

// The players that can be chased: alive (no Dead).
using LivingPlayers = engine::Query<engine::Entity, const player::Player&, const engine::Transform&,
                                    const map::MapMarker&, engine::Without<player::Dead>>;

// A living player's translation, if `target` is one and stands in `map`.
std::optional<engine::Vec3> living_player_in(const LivingPlayers& players, engine::Entity target, std::string_view map);

// Fixed step, per monster that is not casting: in Learn targets are dropped; otherwise a kept
// target (a living player on the monster's map within 1.3 × the effective range) sets Attacking
// within 70 units (once the melee cooldown is over) or Chasing beyond; a lost or missing target
// is replaced by the nearest living player on the map strictly within the range, or the monster
// goes Idle; a living attacker on the map is taken at once by a monster without target, and
// replaces a target that is far or clearly farther. MonsterAI::target_id follows the target's
// player id (none without target), for the path planner.
// The living players as one step's target search walks them, in the query's order.
struct ChaseCandidates {
  struct Candidate {
    engine::Entity entity;
    engine::Vec3 translation;
    const std::string* map = nullptr;
  };
  std::vector<Candidate> players;
};

void update_monster_targets(
    engine::Commands commands, engine::Local<ChaseCandidates> candidates, RoundStateRes round, LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, MonsterAI&, const engine::Transform&, const MonsterAggroRange&,
                  MonsterState&, const map::MapMarker&, const common::LastAttacker*, const common::AttackTimer&,
                  const MonsterTarget*, const common::Casting*, engine::Without<player::Player>>
        monsters);

// Advances every monster's decision pause.
void tick_monster_cooldowns(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<MonsterAI&> monsters);

// Forgets a monster's last attacker once that is no living player (gone, dead, or no player).
void cleanup_invalid_last_attackers(engine::Commands commands,
                                    engine::Query<engine::Entity, const common::LastAttacker&, engine::With<Monster>> monsters,
                                    LivingPlayers players);

}  // namespace mechanics_core::monster::ai
