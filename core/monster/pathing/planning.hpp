#pragma once
// Path planning and following: a chasing monster searches a grid path to the player it chases
// (MonsterAI::target_id) at most once per path cooldown, or sooner when it is stuck, and walks it
// waypoint by waypoint.

#include "core/common/character.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/monster/pathing/grid.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::pathing {

inline constexpr float kWaypointReached = 8.0f;  // strictly closer than this
// A waypoint is a cell centre at least 24 units from any wall face (the cleared search keeps one
// free cell round the route); a collision capsule that reaches farther than that from its centre is
// held off it by walls and would never come within 8 of it. Such a monster passes its waypoints
// within 8 of the closest point it can reach: its reach (radius + half length) less 16.
float waypoint_reach(const MonsterSize* size);
inline constexpr float kPathEndGood = 50.0f;     // the last waypoint at most this far from the player
inline constexpr float kStuckMovement = 1.0f;    // less than this per step accumulates stuck time
inline constexpr float kPathCooldown = 0.5f;
inline constexpr float kStuckPathCooldown = 0.2f;

// Per monster: the stuck bookkeeping, the path cooldown, then (when due, or when stuck) by state:
// Attacking keeps its path, Idle and Casting drop it, Chasing keeps a path whose end is still
// near the player or searches a new one (cleared search first, the plain one as fallback); then
// at most one waypoint is passed.
void update_monster_paths(engine::Res<engine::Time<engine::Fixed>> time, engine::Res<PathfindingSystem> pathfinding,
                          engine::Query<const player::Player&, const engine::Transform&, const map::MapMarker&> players,
                          engine::Query<const Monster&, const MonsterAI&, const engine::Transform&, const MonsterState&,
                                        MonsterPath&, const map::MapMarker&, const MonsterSize*>
                              monsters);

// Moves every chasing monster with a path one step of its speed towards its current waypoint,
// facing it.
void follow_path(engine::Res<engine::Time<engine::Fixed>> time,
                 engine::Query<const Monster&, engine::Transform&, common::Angle&, const common::Stats&,
                               const MonsterState&, const MonsterPath&, MonsterAI&>
                     monsters);

}  // namespace mechanics_core::monster::pathing
