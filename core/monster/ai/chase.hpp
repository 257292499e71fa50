#pragma once
// The chase action: the monster turns towards its target and closes in to 70 units, then hands
// over to its melee swing (Attacking). While the path planner has a path for it, the planner
// moves it; without one (or when it makes no progress) it steps straight at the target. Without a
// valid target the chase fails and the monster's decisions pause for a second.

#include "core/common/character.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/ai/targets.hpp"
#include "core/monster/components.hpp"
#include "engine/ai/ai.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::ai {

inline constexpr float kChaseProgress = 1.0f;     // world units that count as progress
inline constexpr float kChaseStuckSeconds = 2.0f;  // without progress before an extra straight step
inline constexpr float kFailedChasePause = 1.0f;   // seconds of decision pause after a failed chase

// Before each frame's update, with the frame time.
void chase_player_action(
    engine::Res<engine::Time<>> time, RoundStateRes round, LivingPlayers players,
    engine::Query<const Monster&, engine::Transform&, common::Angle&, const common::Stats&, MonsterState&,
                  const MonsterPath&, MonsterAI&, const map::MapMarker&, const MonsterTarget*,
                  const common::Casting*, engine::Without<player::Player>>
        monsters,
    engine::Query<const engine::ai::Actor&, engine::ai::ActionState&, const ChasePlayer&> actions);

}  // namespace mechanics_core::monster::ai
