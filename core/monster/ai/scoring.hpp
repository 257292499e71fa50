#pragma once
// The monsters' thinker and its scorer: casting comes first whenever a ready spell reaches the
// target in sight (or the target is within arm's reach in sight, or a cast is on), chasing second
// while the target is a living player of the monster's map.

#include <cstdint>
#include <string>

#include "core/common/spellbook.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/ai/sight.hpp"
#include "core/monster/ai/targets.hpp"
#include "core/monster/components.hpp"
#include "core/spell/definition.hpp"
#include "engine/ai/ai.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::monster::ai {

inline constexpr float kPickThreshold = 0.6f;

// The thinker of a monster: labelled "<name>-<id>"; first choice cast, second chase.
engine::ai::ThinkerBuilder monster_thinker(const std::string& name, uint64_t monster_id);

// The Attack score of a target at `distance`, seen or not, against the monster's spellbook: with
// a ready spell that reaches, 0.8 + 0.2 × distance / range of the best one; without, 0.7 within
// arm's reach; 0.1 out of sight; 0 otherwise.
float attack_score(bool in_sight, float distance, const common::Spellbook& spellbook,
                   const spell::SpellDefinitions& definitions);

// Before each frame's update: rates every PlayerInRange scorer of a monster. 0 in Learn, for a
// scorer whose actor is no monster (with an error) and while the monster's decision pause runs;
// 1 while it casts. Aggro: 1 when its target is a living player of its map, else 0.
void player_in_range_scorer(
    RoundStateRes round, engine::Query<const engine::ai::Actor&, engine::ai::Score&, const PlayerInRange&> scorers,
    engine::Query<const MonsterAI&, const common::Spellbook&, const map::MapMarker&, const engine::Transform&,
                  const MonsterState&, const MonsterTarget*, const common::Casting*, engine::With<Monster>,
                  engine::Without<player::Player>>
        monsters,
    LivingPlayers players, engine::Res<WallsByMap> walls, engine::Res<spell::SpellDefinitions> definitions);

}  // namespace mechanics_core::monster::ai
