/*
 * Keeps a waypoint list for each monster and walks chasing monsters along it. The planning pass
 * measures how far the monster moved, waits out a cooldown, then keeps, drops or searches a route
 * by its state and the player it chases. The walking pass only reads the list and its index, and
 * moves the transform towards the current waypoint. Progress returns to the planner through the
 * position alone, which tells it whether a waypoint was reached or the monster is stuck.
 */
#include "core/monster/pathing/planning.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::monster::pathing {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::pathing"};

// The timer is dereferenced unchecked, so pass only durations it accepts; the callers here use the
// two fixed cooldowns, 0.5 and 0.2.
engine::Timer once(float seconds) { return *engine::Timer::from_seconds(seconds, engine::TimerMode::Once); }

void set_path(MonsterPath& path, std::vector<engine::Vec2> points, engine::Vec2 pos) {
  path.path = std::move(points);
  path.current_target_idx = 0;
  path.last_position = pos;
}

void clear_path(MonsterPath& path) {
  path.path.clear();
  path.current_target_idx = 0;
  path.stuck_time = 0.0f;
}

// An index equal to the path's size means the route is used up: the points stay stored, but there
// is nothing left to walk to.
bool walking(const MonsterPath& path) { return !path.path.empty() && path.current_target_idx < path.path.size(); }

// Step 7: at most one waypoint passed per run.
void advance_waypoint(MonsterPath& path, engine::Vec2 pos, float reach) {
  if (walking(path) && pos.distance(path.path[path.current_target_idx]) < reach) {
    ++path.current_target_idx;
    path.stuck_time = 0.0f;
  }
}

// The cleared search gives nothing when the monster's own cell touches a wall, so the plain one
// gets a second try. When both fail the old path is dropped rather than followed to an outdated
// goal.
void search(const PathfindingSystem& pathfinding, uint64_t id, const std::string& map_name, engine::Vec2 pos,
            engine::Vec2 goal, MonsterPath& path) {
  std::optional<std::vector<engine::Vec2>> padded = pathfinding.find_path_with_padding_in_map(map_name, pos, goal, 0.0f);
  if (padded && !padded->empty()) {
    logger.debug("Monster {} found padded path with {} points in map '{}'", id, padded->size(), map_name);
    set_path(path, std::move(*padded), pos);
    return;
  }
  std::optional<std::vector<engine::Vec2>> plain = pathfinding.find_path_in_map(map_name, pos, goal);
  if (!plain) {
    clear_path(path);
    logger.debug("Monster {} couldn't find any path in map '{}'", id, map_name);
  } else if (plain->empty()) {
    clear_path(path);
    logger.debug("Monster {} found empty path in map '{}'", id, map_name);
  } else {
    logger.debug("Monster {} found fallback path with {} points in map '{}'", id, plain->size(), map_name);
    set_path(path, std::move(*plain), pos);
  }
}

}  // namespace

// With radius 20 and half length 20 the reach is 40 - 16 = 24; a sum of 24 or less, or no size,
// gives 8.
float waypoint_reach(const MonsterSize* size) {
  if (!size) return kWaypointReached;
  return engine::max(kWaypointReached, size->value.first + size->value.second - 16.0f);
}

void update_monster_paths(engine::Res<engine::Time<engine::Fixed>> time, engine::Res<PathfindingSystem> pathfinding,
                          engine::Query<const player::Player&, const engine::Transform&, const map::MapMarker&> players,
                          engine::Query<const Monster&, const MonsterAI&, const engine::Transform&, const MonsterState&,
                                        MonsterPath&, const map::MapMarker&, const MonsterSize*>
                              monsters) {
  const float dt = time->delta_secs();
  for (auto [monster, ai, transform, state, path_mut, marker, size] : monsters) {
    const float reach = waypoint_reach(size);
    MonsterPath& path = path_mut.get_mut();
    const uint64_t id = monster.value;
    const engine::Vec2 pos = transform.translation.truncate();

    // 1. Stuck bookkeeping.
    bool stuck = false;
    if (pos.distance(path.last_position) < kStuckMovement && walking(path)) {
      path.stuck_time += dt;
      if (path.stuck_time > path.stuck_threshold) {
        path.stuck_time = 0.0f;
        logger.debug("Monster {} on map '{}' is stuck! Recalculating path...", id, marker.value);
        stuck = true;
      } else {
        // The reference point moves on each step, so slow progress is judged per step and does not
        // add up over several.
        path.last_position = pos;
      }
    } else {
      path.stuck_time = 0.0f;
      path.last_position = pos;
    }

    // 2. The cooldown between searches.
    path.path_cooldown.tick(time->delta());
    // Being stuck skips the wait. Otherwise everything below is held back until the cooldown ends,
    // passing waypoints included.
    if (!stuck && !path.path_cooldown.finished()) continue;

    // 3. By state.
    if (state == MonsterState::Attacking) {
      advance_waypoint(path, pos, reach);
      continue;
    }
    if (state != MonsterState::Chasing) {
      clear_path(path);
      advance_waypoint(path, pos, reach);
      continue;
    }

    // 4. The chased player.
    if (!ai.target_id) {
      advance_waypoint(path, pos, reach);
      continue;
    }
    std::optional<std::pair<engine::Vec2, const std::string*>> target;
    for (auto [player, player_transform, player_marker] : players) {
      if (player.value == *ai.target_id) {
        target.emplace(player_transform.translation.truncate(), &player_marker.value);
        break;
      }
    }
    // A player who is not found leaves the path in place to be walked on; one on another map drops
    // it.
    if (!target) {
      advance_waypoint(path, pos, reach);
      continue;
    }
    if (*target->second != marker.value) {
      logger.debug("Monster {} on map '{}' cannot chase player {} on map '{}'", id, marker.value, *ai.target_id,
                   *target->second);
      clear_path(path);
      continue;
    }
    const engine::Vec2 goal = target->first;

    // 5. Keep a path whose end is still near the player, unless stuck.
    if (stuck) {
      logger.debug("Monster {} is stuck, finding new path", id);
    } else if (!path.path.empty() && path.current_target_idx + 1 < path.path.size() &&
               path.path.back().distance(goal) <= kPathEndGood) {
      advance_waypoint(path, pos, reach);
      continue;
    } else {
      logger.debug("Monster {} finding path to player {}", id, *ai.target_id);
    }

    // 6. Search.
    search(*pathfinding, id, marker.value, pos, goal, path);
    // Set even when the search failed, so an unreachable player does not cost two searches every
    // step.
    path.path_cooldown = once(stuck ? kStuckPathCooldown : kPathCooldown);

    // 7.
    advance_waypoint(path, pos, reach);
  }
}

void follow_path(engine::Res<engine::Time<engine::Fixed>> time,
                 engine::Query<const Monster&, engine::Transform&, common::Angle&, const common::Stats&,
                               const MonsterState&, const MonsterPath&, MonsterAI&>
                     monsters) {
  const float dt = time->delta_secs();
  for (auto [monster, transform, angle, stats, state, path, ai] : monsters) {
    if (state != MonsterState::Chasing || !walking(path)) continue;
    const engine::Vec2 waypoint = path.path[path.current_target_idx];
    const engine::Vec2 d = waypoint - transform.get().translation.truncate();
    // A zero offset has no direction, and dividing by its length below would give not a number.
    if (std::isnan(d.x) || std::isnan(d.y) || d == engine::Vec2::zero()) continue;
    angle->value = engine::f32::atan2(d.y, d.x);

    const float speed = engine::to_f32(stats.speed);
    // For d = (30, 40), speed 100 and dt 0.02, the length is 50 and the move (1.2, 1.6), 2 units
    // long.
    const engine::Vec2 m = ((d * speed) / d.length()) * dt;
    if (std::isnan(m.x) || std::isnan(m.y) || m == engine::Vec2::zero()) continue;
    transform->translation.x += m.x;
    transform->translation.y += m.y;
    ai->last_moved_position = transform.get().translation.truncate();

    // Limits the log to ids divisible by 10, on the first step of each 5 seconds: with dt 0.02, a
    // remainder of 0.01 logs and 0.03 does not.
    if (monster.value % 10 == 0 && dt > std::fmod(time->elapsed_secs(), 5.0f)) {
      logger.debug("Monster {} following path, movement: ({:.2}, {:.2}), speed: {}, delta: {:.3}", monster.value,
                   engine::display(m.x), engine::display(m.y), stats.speed, engine::display(dt));
    }
  }
}

}  // namespace mechanics_core::monster::pathing
